// The profile the uploads send, on a scripted session: names, carried-over members, trustees, dates.
#include "RestV2TestSupport.h"

#include "Doubles/MockURLSession.h"
#include "Rest/UploadProfile.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <ctime>

using namespace RestV2TestSupport;

namespace {

// A client whose permission questions all answer yes, so that the uploads go on to their request.
class PermittedClient : public RestApiVersion2 {
public:
    using RestApiVersion2::RestApiVersion2;
    // Both answers are given without a request. This keeps the session at one discovery and one
    // upload per client, the count that uploadOf checks.
    AllowedResult isNewVersionAllowed(const QString&) override { return {ApiReturnState::Success, true, {}, {}}; }
    AllowedWithMessageResult addContentOperationAllowed(const QString&) override
    {
        return {ApiReturnState::Success, true, {}, {}, {}};
    }
};

// What an upload request carried: the profile JSON and the announced file name.
struct SentUpload {
    QJsonObject body;
    QString fileName;
};

// Reads the multipart body by position: the profile JSON must be its first part, running from the
// first blank line to the next line break followed by two hyphens.
SentUpload sentUpload(const URLRequest& request)
{
    const QByteArray bytes = MockURLSession::bodyOf(request).value_or(QByteArray());
    // Skips the four bytes of the blank line itself, so that the slice starts at the JSON.
    const qsizetype profileStart = bytes.indexOf("\r\n\r\n") + 4;
    const qsizetype profileEnd = bytes.indexOf("\r\n--", profileStart);
    // The first match in the body counts and ends at the next quote; without a match the captured
    // name is empty.
    const QRegularExpressionMatch name =
        QRegularExpression(R"re(filename="([^"]*)")re").match(QString::fromUtf8(bytes));
    return {QJsonDocument::fromJson(bytes.mid(profileStart, profileEnd - profileStart)).object(), name.captured(1)};
}

// Gives the path of a file in the test home. Writing the same name again replaces the earlier
// content, and the file is closed on return, so its bytes are on disk before an upload opens it.
QString writeFile(const QString& name, const QByteArray& bytes = "content")
{
    const QString folder = CorvaneTest::currentHome().home() + "/files";
    QDir().mkpath(folder);
    QFile file(folder + '/' + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

const QByteArray kCreated = R"({"data":{"id":"LIB!5000.1"}})";

// Runs real upload methods against queued replies and looks at the request they sent, not at the
// result they return.
class RestV2UploadProfile : public ScriptedClientTest {
protected:
    // The profile and file name of the one upload `call` makes on a fresh client.
    template <typename Call>
    SentUpload uploadOf(Call call)
    {
        // The session lives as long as the test and keeps the requests of earlier uploads, so the
        // check below counts from here. In a loop, the second upload starts at 2 and must end at
        // 4.
        const size_t before = session.requests().size();
        auto client = makeClient<PermittedClient>();
        // Queued after makeClient has used up the discovery reply, so this one is left for the
        // upload.
        session.enqueue(ScriptedURLSession::Reply::json(201, kCreated));
        // The upload methods return different result types; the lambda drops the result and
        // returns a plain 0, so that one helper serves them all.
        completesWithin(30s, [&] {
            call(*client);
            return 0;
        });
        const std::vector<URLRequest> sent = session.requests();
        EXPECT_EQ(sent.size(), before + 2) << "one discovery and one upload";
        // With a wrong count the last request may not be the upload, so an empty SentUpload is
        // returned and the caller's checks fail on empty values.
        return sent.size() == before + 2 ? sentUpload(sent.back()) : SentUpload{};
    }

    // A missing doc_profile or name gives an empty string, which fails a comparison with an
    // expected name.
    static QString sentName(const SentUpload& upload)
    {
        return upload.body.value("doc_profile").toObject().value("name").toString();
    }
};

// ---- Names from the file's path ----

struct NameCase {
    const char* file;
    // Empty when the caller gives no description; otherwise the name comes from it and not from
    // the file.
    const char* fileDescr;
    const char* newUploadName;  // new version and new document
    const char* replaceName;    // replace and e-mail: a cut at any "("
};

// A new upload drops a closing bracket such as "(123.v2)", and the "(2)" of a description, but
// keeps "(final)". Replace cuts at the bracket whatever it holds, so "Minutes (final).docx" gives
// "Minutes". A cut that would leave nothing is not made, so "(final)" stays whole. Only the last
// extension goes, as in "report.final", and a leading dot alone does not start one, as in
// ".profile". Of a description with folders, the last part counts.
const NameCase kNameCases[] = {
    {"Budget (123.v2).docx", "", "Budget", "Budget"},
    {"Minutes (final).docx", "", "Minutes (final)", "Minutes"},
    {".corvCopy_Budget (123.v2).docx", "", "Budget", "Budget"},
    {".corvCopy_Budget.docx", "", "Budget", "Budget"},
    // The integration application's copies: the prefix, the copy's number, the name.
    {".corvCopy__754885453_Meeting notes.docx", "", "Meeting notes", "Meeting notes"},
    {".corvCopy__1234567_Budget (123.v2).docx", "", "Budget", "Budget"},
    // A copy whose name would be nothing but the number keeps it.
    {".corvCopy__2024_.docx", "", "_2024_", "_2024_"},
    {"(final).docx", "", "(final)", "(final)"},
    {".profile", "", ".profile", ".profile"},
    {"report.final.docx", "", "report.final", "report.final"},
    {"README", "", "README", "README"},
    {"Report.docx", "Plan (2).xlsx", "Plan", "Plan"},
    {"Report.docx", "Plan.xlsx", "Plan", "Plan"},
    {"Report.docx", "Q3/Plan.docx", "Plan", "Plan"},
};

TEST_F(RestV2UploadProfile, NamesComeFromThePathByEachUploadsRule)
{
    for (const NameCase& row : kNameCases) {
        SCOPED_TRACE(std::string(row.file) + " / " + row.fileDescr);
        // One file serves the row's three uploads, so the first two must leave it in place
        // although they succeed.
        const QString path = writeFile(QString::fromUtf8(row.file));
        const QString fileDescr = QString::fromUtf8(row.fileDescr);

        const SentUpload version = uploadOf([&](RestApiVersion2& client) {
            return client.uploadDocumentAsNewVersion("LIB!1234.2", path, {}, false, fileDescr, {}, true);
        });
        EXPECT_EQ(sentName(version), row.newUploadName);
        EXPECT_EQ(version.fileName, QString::fromUtf8(row.file)) << "the file keeps its own name, prefix included";

        const SentUpload document = uploadOf([&](RestApiVersion2& client) {
            return client.uploadAsNewDocument("LIB!77", {}, path, {}, false, fileDescr, {}, true);
        });
        EXPECT_EQ(sentName(document), row.newUploadName);

        // Here the description is the last argument, while the two uploads above take it before
        // the profile.
        const SentUpload replaced = uploadOf([&](RestApiVersion2& client) {
            return client.replaceOriginal("LIB!1234.2", path, {}, true, {}, fileDescr);
        });
        EXPECT_EQ(sentName(replaced), row.replaceName);
    }
}

// For replace, a description changes both the profile's name and the announced file name. Without
// one, the file name keeps its prefix and bracket, while the profile's name loses them.
TEST_F(RestV2UploadProfile, ReplaceNamesTheFileAfterItsDescriptionWhenGiven)
{
    const QString path = writeFile(".corvCopy_Report (2).docx");
    const SentUpload plain = uploadOf([&](RestApiVersion2& client) {
        return client.replaceOriginal("LIB!1234.2", path, {}, true, {}, {});
    });
    EXPECT_EQ(sentName(plain), "Report");
    EXPECT_EQ(plain.fileName, ".corvCopy_Report (2).docx");

    const SentUpload described = uploadOf([&](RestApiVersion2& client) {
        return client.replaceOriginal("LIB!1234.2", path, {}, true, {}, "Quarterly Report.docx");
    });
    EXPECT_EQ(sentName(described), "Quarterly Report");
    EXPECT_EQ(described.fileName, "Quarterly Report.docx");
}

TEST_F(RestV2UploadProfile, AnEmailIsNamedAfterItsSubjectThenItsDescriptionThenItsFile)
{
    // The subject wins over the description, and the description over the file. The bracket rule
    // differs by source: the file "Mail (3).eml" is cut to "Mail", while the description "Notes
    // (1).txt" loses just its extension.
    const struct {
        const char* subject;
        const char* fileDescr;
        const char* name;
    } cases[] = {{"", "", "Mail"}, {"", "Notes (1).txt", "Notes (1)"}, {"Hello", "Notes.txt", "Hello"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EmailMetaData mail;
        mail.Subject = QString::fromUtf8(row.subject);
        // A filed e-mail leaves for the Trash: each row files a fresh one.
        const QString path = writeFile("Mail (3).eml");
        const SentUpload sent = uploadOf([&](RestApiVersion2& client) {
            return client.uploadEML("LIB!77", path, {}, QString::fromUtf8(row.fileDescr), mail);
        });
        EXPECT_EQ(sentName(sent), row.name);
    }
}

// ---- Name length ----

TEST(RestV2UploadNameLength, CountsUserPerceivedCharacters)
{
    // One visible character made of two code points, or four UTF-16 units. 252 of them are 1008
    // units and must still pass uncut, so counting QString's size would fail here.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up with a skin tone
    // Three UTF-16 units for one visible letter; a cut between them would lose a mark.
    const QString combined = QString::fromUtf8("e\xCC\x81\xCC\xA3");              // e with two combining marks
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"252 stay", QString(252, 'a'), QString(252, 'a')},
        {"253 are cut", QString(253, 'a'), QString(248, 'a') + '~'},
        {"300 are cut", QString(300, 'a'), QString(248, 'a') + '~'},
        {"252 emoji stay", emoji.repeated(252), emoji.repeated(252)},
        {"253 emoji are cut whole", emoji.repeated(253), emoji.repeated(248) + '~'},
        {"252 marked letters stay", combined.repeated(252), combined.repeated(252)},
        {"253 marked letters keep their marks", combined.repeated(253), combined.repeated(248) + '~'},
        {"empty", QString(), QString()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UploadProfile::limitstringLength(row.text, "REST:V2"), row.expected);
    }
}

TEST(RestV2UploadNameLength, ACutNameLogsItsNewLength)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    // Logging has to be directed to the folder before the first call, or neither check would have
    // a log to read.
    CorvaneTest::logEverythingTo(logs);
    // The name that fits comes first: the log keeps its lines, so after a cut the check for no
    // message could not hold.
    UploadProfile::limitstringLength(QString(252, 'b'), "REST:V2");
    EXPECT_FALSE(CorvaneTest::loggedContent(logs).contains("**File name length"));
    UploadProfile::limitstringLength(QString(300, 'b'), "REST:V2");
    // The logged number is the length after the cut, 248 letters and the "~", not the 300 that
    // came in.
    EXPECT_TRUE(CorvaneTest::loggedContent(logs).contains("**File name length 249"));
}

// ---- Members carried over from a received profile ----

TEST_F(RestV2UploadProfile, FormProfileDataCarriesTheListedMembersOver)
{
    auto client = makeClient();
    // The upload's own values, over which the received profile is laid. A listed member that was
    // received replaces the own one, even with null; one that was not received leaves it alone.
    // The received size of 99 is not carried over, so 7 stays.
    const QJsonObject own{{"name", "Contract (2)"}, {"class", "DOC"}, {"size", 7}};
    const struct {
        const char* name;
        QJsonObject received;
        QJsonObject expected;
    } cases[] = {
        {"a null is copied as null", {{"custom29", QJsonValue::Null}},
         {{"name", "Contract (2)"}, {"class", "DOC"}, {"size", 7}, {"custom29", QJsonValue::Null}}},
        {"the received name wins", {{"name", "Contract"}}, {{"name", "Contract"}, {"class", "DOC"}, {"size", 7}}},
        {"a missing class keeps the own one", {{"comment", "c"}},
         {{"name", "Contract (2)"}, {"class", "DOC"}, {"size", 7}, {"comment", "c"}}},
        {"unlisted members stay behind",
         {{"file_edit_date", "x"}, {"author", "RICHARD"}, {"size", 99}, {"custom13_description", "x"}},
         own},
        {"empty", {}, own},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(client->formProfileData(row.received, own),
                  (QJsonObject{{"doc_profile", row.expected}, {"warnings_for_required_and_disabled_fields", true}}));
    }
}

TEST_F(RestV2UploadProfile, TrusteesGoOnlyWhenTheCarriedProfileHoldsThem)
{
    const QString path = writeFile("Report.docx");
    // In the carried profile this list sits one level down, in an object under the same key. The
    // request has the bare list at the top level, beside doc_profile. An object without the inner
    // list, or with another key, adds no member.
    const QJsonArray users{QJsonObject{{"id", "RICHARD"}, {"rights", 255}}};
    const struct {
        const char* name;
        DocumentProfile docProfile;
        bool userTrustees;
        bool groupTrustees;
    } cases[] = {
        {"none", {}, false, false},
        {"user trustees", {{"user_trustees", QJsonObject{{"user_trustees", users}}}}, true, false},
        {"an entry without its list", {{"user_trustees", QJsonObject{}}, {"group_trustees", QJsonObject{{"x", 1}}}},
         false, false},
        {"group trustees", {{"group_trustees", QJsonObject{{"group_trustees", users}}}}, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const SentUpload sent = uploadOf([&](RestApiVersion2& client) {
            return client.uploadDocumentAsNewVersion("LIB!1234.2", path, {}, false, {}, row.docProfile, true);
        });
        EXPECT_EQ(sent.body.contains("user_trustees"), row.userTrustees);
        EXPECT_EQ(sent.body.contains("group_trustees"), row.groupTrustees);
        if (row.userTrustees) {
            EXPECT_EQ(sent.body.value("user_trustees"), users);
        }
        // Trustees must not disturb the rest: the name still comes from the file, and the warnings
        // flag is sent in each case.
        EXPECT_EQ(sentName(sent), "Report");
        EXPECT_EQ(sent.body.value("warnings_for_required_and_disabled_fields"), true);
    }
}

// ---- File dates ----

void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

TEST_F(RestV2UploadProfile, TheEditDateIsTheFilesTimeInTheLocalZone)
{
    const QString path = writeFile("Report.docx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 1, 15), QTime(13, 7, 9), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    // Closed before the client looks at the file, so nothing written later can move the time just
    // set.
    file.close();
    // One client serves both rows, so the zone must be looked up at each call and not kept from
    // the client's making.
    auto client = makeClient();
    const struct {
        const char* zone;
        // The same instant in both rows. UTC is written with "Z", and Berlin in January is one
        // hour ahead, so 13:07:09 becomes 14:07:09+01:00.
        const char* expected;
    } cases[] = {{"UTC", "2026-01-15T13:07:09Z"}, {"Europe/Berlin", "2026-01-15T14:07:09+01:00"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.zone);
        setTimeZone(row.zone);
        QJsonObject body{{"doc_profile", QJsonObject{{"name", "Report"}}}};
        client->updateFileDates(path, body);
        EXPECT_EQ(body.value("doc_profile").toObject().value("file_edit_date").toString(), row.expected);
        // The date is added to the profile that is there; the members already in it stay.
        EXPECT_EQ(body.value("doc_profile").toObject().value("name").toString(), "Report");

        // The e-mail variant puts the file's modification time under file_create_date as well,
        // which is why the expected text is the same.
        client->updateFileDates_email(path, body);
        EXPECT_EQ(body.value("doc_profile").toObject().value("file_create_date").toString(), row.expected);
    }
    // The zone belongs to the whole process and would otherwise stay at Berlin for the tests that
    // follow.
    setTimeZone("UTC");
}

TEST_F(RestV2UploadProfile, NoDateForAMissingFileAndNothingInAnEmptyBody)
{
    auto client = makeClient();
    QJsonObject empty;
    // The file exists here, so it is the lack of a doc_profile that keeps the body empty; none is
    // created for the date.
    client->updateFileDates(writeFile("Report.docx"), empty);
    EXPECT_TRUE(empty.isEmpty());

    QJsonObject body{{"doc_profile", QJsonObject{{"name", "x"}}}};
    // The reverse case: there is a profile but no file, and the body must stay unchanged, without
    // even an empty date.
    client->updateFileDates(CorvaneTest::currentHome().home() + "/missing.docx", body);
    EXPECT_EQ(body, (QJsonObject{{"doc_profile", QJsonObject{{"name", "x"}}}}));
}

}  // namespace
