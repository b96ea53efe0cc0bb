/*
 * Checks which document version a DocumentHyperlink points at and how it describes itself. One
 * complete entry is varied a key at a time, turned into a link by fromEntry and asked for its
 * target, with each row of the parameterised test naming its case. A second test compares the
 * description of a full entry with that of a sparse one.
 */
#include "Session/DocumentHyperlink.h"

#include <gtest/gtest.h>

namespace {

const QVariantMap kEntry{{"cvl", "cvl:dms=h&&lib=LIB&&num=123&&ver=2"},
                         {"id", "LIB!123.2"},
                         {"latest", "LIB!123.5"},
                         {"name", "Offer"},
                         {"extension", "docx"}};

// Taking the entry by value leaves kEntry unchanged for the other rows. An invalid QVariant,
// written as {} in the table, removes the key instead of setting it.
QVariantMap with(QVariantMap entry, const QString& key, const QVariant& value)
{
    if (value.isValid())
        entry.insert(key, value);
    else
        entry.remove(key);
    return entry;
}

struct TargetCase {
    const char* name;
    QVariantMap entry;
    bool latestVersion;
    DocumentHyperlink::Target target;
};

// GoogleTest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const TargetCase& row, std::ostream* out)
{
    *out << row.name;
}

class DocumentHyperlinkTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(DocumentHyperlinkTarget, PointsAtTheChosenOrTheLatestVersion)
{
    EXPECT_EQ(DocumentHyperlink::fromEntry(GetParam().entry).target(GetParam().latestVersion), GetParam().target);
}

// The address gains its two slashes in every row. For the latest version ver=2 is also replaced by
// ver=5, which needs a version in both ids; a latest value that is not text counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Entries, DocumentHyperlinkTarget,
    testing::Values(
        TargetCase{"LatestVersion", kEntry, true, {"123", "5", "cvl://dms=h&&lib=LIB&&num=123&&ver=5"}},
        TargetCase{"ThisVersion", kEntry, false, {"123", "2", "cvl://dms=h&&lib=LIB&&num=123&&ver=2"}},
        TargetCase{"NoLatestIsTheChosenOne", with(kEntry, "latest", {}), true,
                   {"123", "2", "cvl://dms=h&&lib=LIB&&num=123&&ver=2"}},
        TargetCase{"LatestNotText", with(kEntry, "latest", 5), true,
                   {"123", "2", "cvl://dms=h&&lib=LIB&&num=123&&ver=2"}},
        // Without the chosen version there is nothing to replace; the latest one is still handed on.
        TargetCase{"ChosenIdWithoutVersion", with(kEntry, "id", "LIB!123"), true,
                   {"", "5", "cvl://dms=h&&lib=LIB&&num=123&&ver=2"}},
        TargetCase{"LatestIdWithoutVersion", with(kEntry, "latest", "LIB!123"), true,
                   {"123", "", "cvl://dms=h&&lib=LIB&&num=123&&ver=2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentHyperlink, TakesOnlyTextsAndDescribesWhatItGot)
{
    const DocumentHyperlink full = DocumentHyperlink::fromEntry(kEntry);
    EXPECT_EQ(full.described(), R"([Optional("LIB!123.2") Optional("LIB!123.5") )"
                                R"(Optional("cvl://dms=h&&lib=LIB&&num=123&&ver=2") Optional("Offer").Optional("docx")])");

    // Without a latest id the chosen one stands in for it. The number 7 is not text, so the name
    // stays empty and is described as nil.
    const DocumentHyperlink sparse = DocumentHyperlink::fromEntry({{"id", "LIB!1.1"}, {"name", 7}});
    EXPECT_EQ(sparse.name, std::nullopt);
    EXPECT_EQ(sparse.latest, QString("LIB!1.1"));
    EXPECT_EQ(sparse.described(), R"([Optional("LIB!1.1") Optional("LIB!1.1") nil nil.nil])");
}

}  // namespace
