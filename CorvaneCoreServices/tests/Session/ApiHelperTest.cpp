/*
 * Checks the parts of ApiHelper that turn server data into values: document and folder ids, date
 * stamps, and error replies. Each test feeds literal input to a fresh helper and compares the
 * result, with no ports or shared fixture. The one piece of process-wide state touched is the
 * default locale, which the date test restores.
 */
#include "Session/ApiHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or is no array, comes back as an empty object, so a mistyped literal
// would look like the "{}" reply.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

TEST(ApiHelperIdentifiers, DocumentAndFolderIdsSplitOnlyIntoTheirExactPieces)
{
    ApiHelper helper;
    EXPECT_EQ(helper.getLibraryId("ACTIVE!12345.3"), "ACTIVE");
    EXPECT_EQ(helper.getLibraryId("ACTIVE!12345"), "");
    // A dot inside the library name gives one piece too many, so the whole id is refused rather
    // than cut at the wrong place.
    EXPECT_EQ(helper.getLibraryId("MY.LIB!12.1"), "");
    EXPECT_EQ(helper.getLibId("ACTIVE!987"), "ACTIVE");
    EXPECT_EQ(helper.getLibId("ACTIVE"), "");
    EXPECT_EQ(helper.getLibId("ACTIVE!987!1"), "");

    // The starting values show whether getDocumentInfo() wrote anything: a refused id must leave
    // all three as they were.
    QString library = "L", number = "N", version = "V";
    helper.getDocumentInfo("MY.LIB!12.1", library, number, version);
    EXPECT_EQ((QStringList{library, number, version}), (QStringList{"L", "N", "V"}));
    // An empty piece still counts as a piece, so this id splits and the number becomes empty.
    helper.getDocumentInfo("ACTIVE!!3", library, number, version);
    EXPECT_EQ((QStringList{library, number, version}), (QStringList{"ACTIVE", "", "3"}));
}

TEST(ApiHelperDates, ServerStampsParseWhateverTheLocale)
{
    const QLocale saved;
    // A parser that followed the default locale could expect other digits or names than the server
    // sends.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    ApiHelper helper;
    const auto date = helper.convertDate("2020-01-02T03:04:05-0800");
    // Restored before the first ASSERT, which could otherwise leave the test with the locale still
    // changed.
    QLocale::setDefault(saved);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->toUTC(), QDateTime(QDate(2020, 1, 2), QTime(11, 4, 5), QTimeZone::utc()));
    // An offset ahead of UTC is subtracted: 03:04:05 less 5:30 is 21:34:05 on the day before.
    EXPECT_EQ(helper.convertDate("2020-01-02T03:04:05+05:30")->toUTC(),
              QDateTime(QDate(2020, 1, 1), QTime(21, 34, 5), QTimeZone::utc()));
    EXPECT_EQ(helper.convertDate("2020-01-02T03:04:05Z")->toUTC(),
              QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    // In order: no offset, a space in place of the T, a day that does not exist, a zone by name,
    // and nothing at all.
    for (const char* bad : {"2020-01-02T03:04:05", "2020-01-02 03:04:05-0800", "2020-02-30T03:04:05-0800",
                            "2020-01-02T03:04:05 PST", ""})
        EXPECT_FALSE(helper.convertDate(bad).has_value()) << bad;
}

struct ErrorCase {
    const char* reply;
    const char* code;
    const char* description;
};

class ApiHelperErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ApiHelperErrors, CodeAndTextComeFromTheErrorObjectOrTheTopLevel)
{
    const ErrorCase& c = GetParam();
    ApiHelper helper;
    EXPECT_EQ(helper.getErrorInfo(json(c.reply)), (ApiHelper::ErrorInfo{c.code, c.description})) << c.reply;
}

// The error object is used when "error" is an object; otherwise the top level is read. A code that
// is a number counts as empty, and an empty detailed message gives way to "message", so the
// seventh reply yields "" and "M".
INSTANTIATE_TEST_SUITE_P(
    Replies, ApiHelperErrors,
    testing::Values(ErrorCase{R"({"error":{"code":"C1","message":"M"}})", "C1", "M"},
                    ErrorCase{R"({"code":"C1","code_message":"CM"})", "C1", "CM"},
                    ErrorCase{R"({"error":"plain","code":"C","message":"M"})", "C", "M"},
                    ErrorCase{R"({"error":"plain"})", "", ""}, ErrorCase{R"([1,2])", "", ""},
                    ErrorCase{R"({})", "", ""},
                    ErrorCase{R"({"error":{"code":7,"detailed_error_message":"","message":"M"}})", "", "M"},
                    ErrorCase{R"({"error":{"detailed_error_message":"D","message":"M"}})", "", "D"}));

TEST(ApiHelperErrorDescription, NamesTheDocumentAndReadsOnlyTheTopLevel)
{
    ApiHelper helper;
    EXPECT_EQ(helper.getErrorDescription("ACTIVE!12345.3", "Report", json(R"({"message":"M"})")),
              (ApiHelper::ErrorDescription{"#12345.v3 | ACTIVE | Report", "M"}));
    // An id that does not split leaves its pieces empty but keeps the punctuation, and a message
    // nested under "error" is not looked up here.
    EXPECT_EQ(helper.getErrorDescription("X", "Report", json(R"({"error":{"message":"M"}})")),
              (ApiHelper::ErrorDescription{"#.v |  | Report", ""}));
}

TEST(ApiHelperConstruction, HoldsTheCheckoutFolderAndDrawsFreshIdentifiers)
{
    ApiHelper helper;
    EXPECT_TRUE(helper.DOWNLOAD_PATH.endsWith('/'));
    EXPECT_NE(helper.notificationIdentifer(), helper.notificationIdentifer());
}

}  // namespace
