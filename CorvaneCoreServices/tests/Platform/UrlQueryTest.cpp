#include "Platform/UrlQuery.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const char* name;
    QString value;
    QString encoded;
};

void PrintTo(const EncodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class UrlQueryEncoding : public testing::TestWithParam<EncodingCase> {};

// Every window's dialog query is read back by the server: what it sends must
// decode to the value, whichever way the reader treats a "+".
TEST_P(UrlQueryEncoding, KeepsTheQueryCharactersAndEncodesTheRest)
{
    EXPECT_EQ(UrlQuery::encode({{"key", GetParam().value}}), "key=" + GetParam().encoded);
    const QUrl url("https://h/p?" + UrlQuery::encode({{"key", GetParam().value}}));
    EXPECT_EQ(UrlQuery::parameters(url).value("key"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UrlQueryEncoding,
    testing::Values(
        EncodingCase{"BlankAndComma", "document, document_shortcut", "document,%20document_shortcut"},
        EncodingCase{"FilterEntry", "Word Documents(*.docx)@1|WORDX$Text", "Word%20Documents(*.docx)@1%7CWORDX$Text"},
        EncodingCase{"Delimiters", "a&b=c#d+e%f", "a%26b%3Dc%23d%2Be%25f"},
        EncodingCase{"Json", R"({"comment":""})", "%7B%22comment%22:%22%22%7D"},
        EncodingCase{"KeptAsTheyAre", "-._~!$'()*,;:@/?", "-._~!$'()*,;:@/?"},
        EncodingCase{"NonAscii", QString::fromUtf8("Bericht ü"), "Bericht%20%C3%BC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlQuery, ComposesItemsInTheirOrder)
{
    EXPECT_EQ(UrlQuery::compose("https://h/d/index.html", {{"b", "2"}, {"a", "1"}, {"b", ""}}),
              "https://h/d/index.html?b=2&a=1&b=");
}

}  // namespace
