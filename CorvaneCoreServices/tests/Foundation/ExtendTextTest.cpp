/*
 * Checks the text helpers for paths, Base64, JSON and dates against literal results. The path,
 * Base64 and JSON tests are plain calls. The date tests share one fixed UTC moment and change the
 * time zone and default locale of the whole process, so their fixture puts both back after each
 * test.
 */
#include "Foundation/ExtendDate.h"
#include "Foundation/ExtendDictionary.h"
#include "Foundation/ExtendString.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

TEST(ExtendString, FileNameAndExtension)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
    };
    // Only the last dot splits, so "x.tar.gz" gives "x.tar" and "gz". A leading dot, as in
    // ".profile", or a final dot starts no extension and stays in the name; a trailing slash is
    // ignored.
    const Case cases[] = {
        {"/a/b/report.final.docx", "report.final", "docx"},
        {"/tmp/x.tar.gz", "x.tar", "gz"},
        {"/tmp/x", "x", ""},
        {"x.txt", "x", "txt"},
        {"/tmp/folder.d/", "folder", "d"},
        {"/home/u/.profile", ".profile", ""},
        {"/tmp/trailing.", "trailing.", ""},
        {"", "", ""},
        {"/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtendString::fileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(ExtendString::fileExtension(c.path), c.extension) << c.path;
    }
}

TEST(ExtendString, Base64RoundTrip)
{
    for (const QString& text : {QString(), QString("a"), QString("ab"), QString("Grüße, 文書 📄")})
        EXPECT_EQ(ExtendString::fromBase64(ExtendString::toBase64(text)), text);
    // Seven bytes are two groups of three and one left over, hence the two padding signs.
    EXPECT_EQ(ExtendString::toBase64("Corvane"), "Q29ydmFuZQ==");
    EXPECT_EQ(ExtendString::fromBase64(""), QString());
}

TEST(ExtendString, Base64RefusesWhatIsNotStrictUtf8Base64)
{
    // In turn: characters outside the alphabet, missing padding, a space inside, a final line
    // break, and padding in the middle.
    for (const char* invalid : {"%%%", "Q29ydmFuZQ", "Q29y dmFuZQ==", "Q29ydmFuZQ==\n", "Q2==9ydm"})
        EXPECT_FALSE(ExtendString::fromBase64(invalid)) << invalid;
    // The Base64 is well formed here, but the decoded bytes FF FE are not UTF-8, so the text is
    // refused at that later step.
    EXPECT_FALSE(ExtendString::fromBase64(QString::fromLatin1(QByteArray("\xff\xfe").toBase64())));
}

TEST(ExtendDictionary, JsonOrTheInvalidText)
{
    EXPECT_EQ(ExtendDictionary::json({}), "{\n}");
    const QString text = ExtendDictionary::json({{"name", "a\"b"}, {"size", 3}, {"tags", QStringList{"x"}},
                                                 {"nested", QVariantMap{{"ok", true}}}});
    // QVariantMap sorts its keys, so "nested" comes before "size" whatever the order of insertion.
    EXPECT_EQ(text, "{\n    \"name\": \"a\\\"b\",\n    \"nested\": {\n        \"ok\": true\n    },\n"
                    "    \"size\": 3,\n    \"tags\": [\n        \"x\"\n    ]\n}");

    // One value that JSON cannot hold replaces the whole text, even when it is nested inside a
    // list and a map, as below.
    EXPECT_EQ(ExtendDictionary::json({{"when", QDateTime::currentDateTime()}}), ExtendDictionary::InvalidJson);
    EXPECT_EQ(ExtendDictionary::json({{"deep", QVariantList{QVariantMap{{"bytes", QByteArray("x")}}}}}),
              ExtendDictionary::InvalidJson);
    EXPECT_EQ(ExtendDictionary::json({{"n", std::numeric_limits<double>::quiet_NaN()}}),
              ExtendDictionary::InvalidJson);
}

namespace {

class ExtendDateTest : public testing::Test {
protected:
    // tzset makes the C library read TZ again; setting the variable alone may leave the old zone
    // in use.
    void useZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    void TearDown() override
    {
        qunsetenv("TZ");
        tzset();
        QLocale::setDefault(QLocale::c());
    }
    // Tuesday 5 March 2024, 13:07:09.045 UTC.
    const QDateTime moment = QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9, 45), QTimeZone::utc());
};

}  // namespace

TEST_F(ExtendDateTest, IsoPatternInTheLocalZone)
{
    const QString iso = "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
    useZone("Europe/Berlin");
    EXPECT_EQ(ExtendDate::toLocalStringWithFormat(moment, iso), "2024-03-05T14:07:09+01:00");
    useZone("UTC");
    // A zero offset is written as Z and not as +00:00.
    EXPECT_EQ(ExtendDate::toLocalStringWithFormat(moment, iso), "2024-03-05T13:07:09Z");
    useZone("America/St_Johns");
    // Covers an offset that is not a whole hour: 13:07 less 3:30 is 09:37.
    EXPECT_EQ(ExtendDate::toLocalStringWithFormat(moment, iso), "2024-03-05T09:37:09-03:30");
}

TEST_F(ExtendDateTest, DescriptionIsInUtcWhateverTheZone)
{
    useZone("Europe/Berlin");
    EXPECT_EQ(ExtendDate::description(moment), "2024-03-05 13:07:09 +0000");
    // The same instant held in local time must print the same, so the text depends on the instant
    // and not on how it is stored.
    EXPECT_EQ(ExtendDate::description(moment.toLocalTime()), "2024-03-05 13:07:09 +0000");
}

TEST_F(ExtendDateTest, PatternFieldsIgnoreTheUsersLocale)
{
    useZone("Europe/Berlin");
    // With German as the default, names taken from the user's locale would not be the English ones
    // expected below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // A doubled quote stands for one quote, both inside quoted text and outside it, as the last
    // row shows.
    const Case cases[] = {
        {"MM/dd/yyyy HH:mm:ss", "03/05/2024 14:07:09"},
        {"yyyy-MM-dd HH.mm.ss", "2024-03-05 14.07.09"},
        {"EEE, d MMM yy h:mm a", "Tue, 5 Mar 24 2:07 PM"},
        {"EEEE d MMMM", "Tuesday 5 March"},
        {"HH:mm:ss.SSS Z", "14:07:09.045 +0100"},
        {"ZZZZ xxx X", "GMT+01:00 +01:00 +01"},
        {"'o''clock' ''", "o'clock '"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtendDate::toLocalStringWithFormat(moment, c.pattern), c.expected) << c.pattern;
}
