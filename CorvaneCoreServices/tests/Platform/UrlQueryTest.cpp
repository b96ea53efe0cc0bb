/*
 * Checks the building, reading and logging of URL queries, mainly with tables of cases that run as
 * parameterised tests. Encoded text is fed back through the parser in both of its readings of "+",
 * as a literal plus and as a blank. A second table gives the expected items for whole URLs, and
 * the remaining tests cover item order and the address form meant for logs.
 */
#include "Platform/UrlQuery.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One value and its expected encoded form. The name becomes part of the test's name, so it must be
// unique in the table and consist of letters and digits.
struct EncodingCase {
    const char* name;
    QString value;
    QString encoded;
};

// GoogleTest finds this overload through the namespace of the row's type; without it a failing row
// would be printed as raw bytes.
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
    // Both readings must give the same value, which works because the encoder leaves no bare "+":
    // a plus becomes %2B and a blank becomes %20. "d+e" is sent as "d%2Be" and reads as "d+e"
    // either way.
    for (const UrlQuery::PlusSign plusSign : {UrlQuery::PlusSign::Literal, UrlQuery::PlusSign::Blank})
        EXPECT_EQ(UrlQuery::parameters(url, plusSign).value("key"), GetParam().value);
}

// The rows fix both sides of the rule: "&", "=", "#", "+" and "%" would change how the query is
// split or decoded and are escaped, while characters such as ":", "," and "/" stay readable.
// Non-ASCII text is escaped byte by byte as UTF-8, so "ü" gives %C3%BC.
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
    // The name "b" occurs twice and must appear twice, in the given place, so the items cannot
    // pass through a map. An empty value keeps its "=", which the parser tells apart from a bare
    // name.
    EXPECT_EQ(UrlQuery::compose("https://h/d/index.html", {{"b", "2"}, {"a", "1"}, {"b", ""}}),
              "https://h/d/index.html?b=2&a=1&b=");
}

}  // namespace

namespace {

// The expected items are a map, so a row with a repeated name states what is left after the last
// item has been applied.
struct SplitCase {
    const char* name;
    QString url;
    QMap<QString, QString> items;
    // Read as form data, where they differ.
    std::optional<QMap<QString, QString>> formItems = std::nullopt;
};

void PrintTo(const SplitCase& row, std::ostream* out)
{
    *out << row.name;
}

class UrlQuerySplitting : public testing::TestWithParam<SplitCase> {};

// The agent and the watcher read their requests through this splitter: a later
// item replaces an earlier one, and a bare name takes its name away.
TEST_P(UrlQuerySplitting, ReadsTheItemsInTheirOrder)
{
    EXPECT_EQ(UrlQuery::parameters(QUrl(GetParam().url), UrlQuery::PlusSign::Literal), GetParam().items);
    // Rows without form items expect the same result in both readings, so they also show that the
    // plus setting changes nothing else.
    EXPECT_EQ(UrlQuery::parameters(QUrl(GetParam().url), UrlQuery::PlusSign::Blank),
              GetParam().formItems.value_or(GetParam().items));
}

// In "a+b%2Bc%20d" the form reading gives "a b+c d": a plus turns into a blank before the escapes
// are decoded, or the %2B would be lost as well. Likewise "state=a=b&x=%26" is split at "&" and at
// the first "=" before decoding, so x keeps its "&".
INSTANTIATE_TEST_SUITE_P(
    Rows, UrlQuerySplitting,
    testing::Values(
        SplitCase{"NoQuery", "corvApp://com.corvane.vellagent", {}},
        SplitCase{"EmptyQuery", "corvApp://com.corvane.vellagent?", {}},
        SplitCase{"Invalid", "corvApp://[bad", {}},
        SplitCase{"LaterItemWins", "corvApp://a?login=saml&login=other", {{"login", "other"}}},
        // Qt's own item list gives "login" and "login=" alike as an empty value.
        SplitCase{"BareNameRemoves", "corvApp://a?login=saml&login", {}},
        SplitCase{"EmptyValueStays", "corvApp://a?login=saml&login=", {{"login", ""}}},
        SplitCase{"BareNameBeforeAValue", "corvApp://a?login&login=saml", {{"login", "saml"}}},
        SplitCase{"NamesAreCaseSensitive", "corvApp://a?Login=saml&login=SAML", {{"Login", "saml"}, {"login", "SAML"}}},
        SplitCase{"PlusStaysPlusUnlessFormData", "vfmApp://cb?code=a+b%2Bc%20d", {{"code", "a+b+c d"}},
                  QMap<QString, QString>{{"code", "a b+c d"}}},
        // An OAuth2 refusal as a server that writes form data sends it.
        SplitCase{"FormEncodedDescription",
                  "http://127.0.0.1:17871/callback?error=access_denied&error_description=The+user+denied+access",
                  {{"error", "access_denied"}, {"error_description", "The+user+denied+access"}},
                  QMap<QString, QString>{{"error", "access_denied"}, {"error_description", "The user denied access"}}},
        SplitCase{"PlusInAName", "vfmApp://cb?a+b=1", {{"a+b", "1"}}, QMap<QString, QString>{{"a b", "1"}}},
        SplitCase{"FirstEqualsSplits", "vfmApp://cb?state=a=b&x=%26", {{"state", "a=b"}, {"x", "&"}}},
        SplitCase{"FragmentIsNoQuery", "vfmApp://cb#access_token=A", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlQuery, ALoggableAddressLeavesTheFragmentAndTheSecretValuesOut)
{
    // User name, password and fragment disappear, and the values of the listed names are masked.
    // The other item keeps its escape, the bare "code" has no value to hide, and QUrl itself
    // lowers the case of the scheme.
    EXPECT_EQ(UrlQuery::loggable(QUrl("vfmApp://u:pw@cb?code=C1&state=S1&x=a%20b&code#access_token=A"),
                                 {"code", "state"}),
              "vfmapp://cb?code=********&state=********&x=a%20b&code");
    // This address has no "?", so "menuAction=Open" belongs to the path and is kept; only the
    // fragment goes.
    EXPECT_EQ(UrlQuery::loggable(QUrl("cvlmenu:menuAction=Open#x"), {"code"}), "cvlmenu:menuAction=Open");
}

}  // namespace
