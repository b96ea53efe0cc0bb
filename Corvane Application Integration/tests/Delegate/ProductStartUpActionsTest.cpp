/*
 * Checks how ProductStartUpActions takes a link apart into its verb and its document ids. Each row
 * feeds one link to both readers, which must agree on whether it is a link at all.
 */
#include "Delegate/ProductStartUpActions.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase {
    const char* name;
    QString link;
    // Text that is no link gives nullopt, while a link without a verb gives an empty text. The ids
    // join lib, num and ver, so LIB, 4711 and 1 become "LIB!4711.1".
    std::optional<QString> verb;
    QStringList ids;
};

void PrintTo(const LinkCase& row, std::ostream* out)
{
    *out << row.name;
}

class ProductLinkReading : public testing::TestWithParam<LinkCase> {};

TEST_P(ProductLinkReading, GivesTheVerbAndIdsOfTheLink)
{
    const ProductStartUpActions actions;
    EXPECT_EQ(actions.verbOf(GetParam().link), GetParam().verb);
    EXPECT_EQ(actions.documentIDsOf(GetParam().link), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    IntegrationAppStartUpActions, ProductLinkReading,
    testing::Values(
        LinkCase{"CheckOut",
                 "cvl:dms=127.0.0.1:8443&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd",
                 QStringLiteral("Corvane.cvCommands.WFileCheckoutCmd"),
                 {"LIB!1234.2"}},
        LinkCase{"NoVerb", "cvl://dms=host&&lib=LIB&&num=4711&&ver=1", QString(), {"LIB!4711.1"}},
        LinkCase{"NotALink", "https://host/LIB/1234", std::nullopt, {}},
        LinkCase{"Empty", "", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
