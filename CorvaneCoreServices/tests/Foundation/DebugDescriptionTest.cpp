/*
 * Fixes the written form of values in debug texts, where debugDescription() quotes and escapes
 * strings and plainDescription() leaves a string as it is. One parameterised test runs over the
 * escapes of a single string, and two plain tests cover optionals, bytes, maps, lists and numbers.
 */
#include "Foundation/DebugDescription.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    QString text;
    QString written;
};

// GoogleTest finds this through the namespace of EscapeCase and uses it to name the failing case
// by its expected form.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.written.toStdString(); }

class TextDebugForm : public testing::TestWithParam<EscapeCase> {};

}  // namespace

TEST_P(TextDebugForm, QuotesAndEscapes)
{
    EXPECT_EQ(debugDescription(GetParam().text), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Escapes, TextDebugForm,
    testing::Values(
        EscapeCase{"", R"("")"},
        EscapeCase{"plain text", R"("plain text")"},
        EscapeCase{"say \"hi\"", R"("say \"hi\"")"},
        EscapeCase{"it's", R"("it\'s")"},
        EscapeCase{"C:\\dir", R"("C:\\dir")"},
        EscapeCase{"a\nb\rc\td", R"("a\nb\rc\td")"},
        EscapeCase{QString(QChar(0)) + "x", R"("\0x")"},
        EscapeCase{"\x1b[0m", R"("\u{1B}[0m")"},
        EscapeCase{"\x01\x7f", R"("\u{01}\u{7F}")"},
        EscapeCase{QString::fromUtf8("Grüße – 文書 \u00a0"), QString::fromUtf8("\"Grüße – 文書 \u00a0\"")}));

TEST(DebugForm, OtherKindsOfValues)
{
    EXPECT_EQ(debugDescription(std::optional<QString>()), "nil");
    EXPECT_EQ(debugDescription(std::optional<QString>("a\"b")), R"(Optional("a\"b"))");
    // Bytes are given by their number alone, so their content does not get into the text.
    EXPECT_EQ(debugDescription(QByteArray(12, 'x')), "12 bytes");
    EXPECT_EQ(debugDescription(QVariantMap()), "[:]");
    EXPECT_EQ(debugDescription(QVariantMap{{"code", 3}, {"name", "x"}, {"ok", true}}),
              R"(["code": 3, "name": "x", "ok": true])");
    // Both kinds of map are written in the order of their keys, so "gone" comes before "id"
    // although it was inserted second. The list of pairs below keeps its own order.
    EXPECT_EQ(debugDescription(QJsonObject{{"id", "7"}, {"gone", QJsonValue::Null}}), R"(["gone": <null>, "id": "7"])");
    EXPECT_EQ(debugDescription(QList<std::pair<QString, QString>>{{"k", "v"}, {"a", "b"}}),
              R"([(key: "k", value: "v"), (key: "a", value: "b")])");
    EXPECT_EQ(debugDescription(QStringList{"a", "b"}), R"(["a", "b"])");
    EXPECT_EQ(debugDescription(42), "42");
}

TEST(DebugForm, PlainFormLeavesTextUnquoted)
{
    EXPECT_EQ(plainDescription(QString("abc")), "abc");
    EXPECT_EQ(plainDescription(std::optional<QString>()), "nil");
    // Only a string at the top is left unquoted, a key inside a map keeps its quotes.
    EXPECT_EQ(plainDescription(QVariantMap{{"a", 1}}), R"(["a": 1])");
}

