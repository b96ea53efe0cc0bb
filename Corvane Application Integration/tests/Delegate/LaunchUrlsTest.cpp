/*
 * Checks two functions of LaunchUrls on fixed inputs, with no session or server: a table covers
 * percent decoding, where a row expects either a text or a failure, and a single test covers
 * turning the query of a URL into a map.
 */
#include "Delegate/LaunchUrls.h"

#include <gtest/gtest.h>

namespace {

struct DecodingCase {
    const char* name;
    QString text;
    // No value stands for a failed decoding, which is not the same as the empty text that empty
    // input gives.
    std::optional<QString> expected;
};

void PrintTo(const DecodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class PercentDecodingTable : public testing::TestWithParam<DecodingCase> {};

TEST_P(PercentDecodingTable, DecodesOrFails)
{
    EXPECT_EQ(LaunchUrls::removingPercentEncoding(GetParam().text), GetParam().expected);
}

// One bad escape fails the whole text: "%zz" is not hexadecimal, "%4" lacks its second digit, and
// "%FF" is a proper escape for a byte that UTF-8 does not allow. "%C3%9C" is two bytes that form
// one letter. A plus is not turned into a space.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppLaunchUrls, PercentDecodingTable,
    testing::Values(
        DecodingCase{"Plain", "cvl:dms=a&&lib=LIB", QString("cvl:dms=a&&lib=LIB")},
        DecodingCase{"Escapes", "cvl:dms%3D127.0.0.1%26%26num%3D1%20x", QString("cvl:dms=127.0.0.1&&num=1 x")},
        DecodingCase{"Utf8", "file:///d/%C3%9Cber.dlk", QString::fromUtf8("file:///d/\xC3\x9C" "ber.dlk")},
        DecodingCase{"PlusStays", "a+b", QString("a+b")},
        DecodingCase{"BadHex", "cvl:dms=%zz", std::nullopt},
        DecodingCase{"CutShort", "cvl:dms=%4", std::nullopt},
        DecodingCase{"TrailingPercent", "cvl:%", std::nullopt},
        DecodingCase{"NotUtf8", "file:///d/%FF.dlk", std::nullopt},
        DecodingCase{"Empty", "", QString("")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntegrationAppLaunchUrls, QueryParametersKeepTheLastValueAndDropBareNames)
{
    using Map = QMap<QString, QString>;
    EXPECT_EQ(LaunchUrls::getOutputQueryParameters(QUrl("cvl://x?param1=a&param1=b")), (Map{{"param1", "b"}}));
    // The bare name at the end also removes the value given earlier, so only "other" is left. With
    // an equals sign, as in the next line, the name stays with an empty value.
    EXPECT_EQ(LaunchUrls::getOutputQueryParameters(QUrl("cvl://x?param1=a&other=1&param1")), (Map{{"other", "1"}}));
    EXPECT_EQ(LaunchUrls::getOutputQueryParameters(QUrl("cvl://x?param1=")), (Map{{"param1", ""}}));
    EXPECT_EQ(LaunchUrls::getOutputQueryParameters(QUrl("cvl://x?name=a%20b")), (Map{{"name", "a b"}}));
    EXPECT_TRUE(LaunchUrls::getOutputQueryParameters(QUrl("cvl://x/path")).isEmpty());
}

}  // namespace
