// The four uploads of the version-1 client against a server that offers only version 1.
#include "RestV1UploadSupport.h"

#include "Rest/CorvaneRestApiServices.h"
#include "Rest/UploadProfile.h"
#include "Session/ApiHelper.h"

#include <semaphore>

#include <ctime>

using namespace RestV1UploadSupport;

namespace {

// A local copy with its prefix and version mark. The document is named "Report" after it, while
// the file part of the body keeps this full name.
const QString kCopyName = QStringLiteral(".corvCopy_Report (1234.v2).docx");

// The profile a caller received for the document: the members an upload
// carries over, and some it never does.
DocumentProfile receivedProfile()
{
    // Comment, custom1 with its description, the null custom29 and sub_class are carried over.
    // Author, custom13_description and type are not, so "RROE", "never" and "WORDX" must not turn
    // up in the upload.
    const QJsonObject received{{"comment", "Reviewed"},      {"custom1", "SMITH"}, {"custom1_description", "Smith"},
                               {"custom29", QJsonValue::Null}, {"sub_class", "A"},   {"author", "RROE"},
                               {"custom13_description", "never"}, {"type", "WORDX"}};
    return DocumentProfile{{"doc_profile", received}};
}

// A value for TZ and the edit date expected under it for one and the same moment.
struct ZoneCase {
    const char* zone;
    const char* editDate;
};

void PrintTo(const ZoneCase& zone, std::ostream* out) { *out << zone.zone; }

// Runs the upload in several time zones, as the edit date is sent in local time with its offset.
class RestV1UploadNewVersion : public RestV1UploadTest, public testing::WithParamInterface<ZoneCase> {
protected:
    void SetUp() override
    {
        // The zone belongs to the whole process and tzset() makes the C library read it again.
        // Both come before the base SetUp, so that whatever it starts already sees the new zone.
        qputenv("TZ", GetParam().zone);
        tzset();
        RestV1UploadTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the fixture ends while its zone still holds, then the variable is
        // removed so that it does not reach later tests in the process.
        RestV1UploadTest::TearDown();
        qunsetenv("TZ");
        tzset();
    }

    // A file modified on 1 March 2024 at 09:20:30 UTC.
    static QString fileOfFirstMarch(const QString& path, const QByteArray& bytes)
    {
        writeFile(path, bytes);
        // The time is set after the content, since writing would change it again. ReadWrite is
        // used because opening with WriteOnly alone would empty the file.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // Given in UTC so that it is the same moment in each zone: 09:20:30Z is 10:20:30+01:00 in
        // Berlin, where summer time has not begun on 1 March.
        EXPECT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(9, 20, 30), Qt::UTC),
                                     QFileDevice::FileModificationTime));
        return path;
    }

    // The latest version of the document as the version-2 interface tells it.
    QString latestOverVersion2(const QString& documentID)
    {
        URLRequest request(QUrl(server.baseUrl() + libraryPath("documents/" + documentID + "/versions/latest")));
        request.headers.set(QStringLiteral("X-Auth-Token"), token);
        // Starts at zero, so acquire() waits until the handler has stored the body and released
        // it. The wait also keeps the locals alive that the handler captures by reference.
        std::binary_semaphore done(0);
        QByteArray body;
        URLSession::shared()
            .dataTask(request, [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse>, std::optional<URLError>) {
                // A request that fails gives an empty body and in the end an empty id, which the
                // caller's comparison reports.
                body = data.value_or(QByteArray());
                done.release();
            })
            ->resume();
        done.acquire();
        return QJsonDocument::fromJson(body).object().value("data").toObject().value("id").toString();
    }
};

TEST_P(RestV1UploadNewVersion, ACheckedOutCopyBecomesTheNextVersionWithItsProfileAndDate)
{
    // The length is given because the bytes contain a zero, where a plain C string would end. The
    // line break with two dashes resembles a multipart boundary, so a body handled as text or
    // split carelessly would not survive.
    const QByteArray content("PK\x03\x04 edited \x00\xff\r\n--end", 22);
    const QString path = fileOfFirstMarch(Global::getDownloadDirectory() + kCopyName, content);
    // Settles the version question before the log is emptied, so that its requests are not among
    // those of the upload.
    call([] { return LoginManager::shared()->API_Version(); });
    server.control("DELETE", "/_test/requests");

    const NewVersionResult result = call([&] {
        // Goes through the facade the application calls, so the choice of the version-1 client is
        // tested along with the upload.
        CorvaneRestApiServices facade(URLSession::shared());
        return facade.UploadDocumentAsNewVersion("LIB!1234.2", path, {}, true, {}, receivedProfile(), true);
    });

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.newVersionDocID, "LIB!1234.3");
    // Names the new version from the reply, 1234.v3, not the 1234.v2 that was passed in.
    EXPECT_EQ(result.message, "#1234.v3 | LIB | Report");

    const QJsonObject upload = onlyUpload("POST", v1Path("documents/LIB!1234.2/versions"));
    // onlyUpload() matches the end of the target; this comparison rules out anything in front of
    // it.
    EXPECT_EQ(upload.value("target").toString(), v1Path("documents/LIB!1234.2/versions"));
    const QJsonObject profileObject = profileObjectOf(upload);
    EXPECT_EQ(profileObject.value("warnings_for_required_and_disabled_fields"), QJsonValue(true));
    EXPECT_FALSE(profileObject.contains("user_trustees"));
    const QJsonObject sent = profileObject.value("doc_profile").toObject();
    // The first eight members are built by the client, the others come from the received profile.
    // Comparing the whole object also catches a member that should have stayed behind.
    const QJsonObject expected{{"name", "Report"},
                               {"author", "JDOE"},
                               {"operator", "JDOE"},
                               {"class", Global::getDocumentClassType(kCopyName).documentClass},
                               {"database", "LIB"},
                               {"extension", Global::getExtension(kCopyName)},
                               {"size", content.size()},
                               {"file_edit_date", GetParam().editDate},
                               {"comment", "Reviewed"},
                               {"custom1", "SMITH"},
                               {"custom1_description", "Smith"},
                               {"custom29", QJsonValue::Null},
                               {"sub_class", "A"}};
    EXPECT_EQ(sent, expected) << QJsonDocument(sent).toJson().constData();

    // The body is the one the helper frames, with the file's exact bytes under its prefixed name.
    ApiHelper helper;
    const QByteArray profileData = profileText(bodyOf(upload));
    // Parsing the text and writing it again must give the same bytes, which pins the indented
    // format the profile is sent in.
    EXPECT_EQ(profileData, QJsonDocument(profileObject).toJson(QJsonDocument::Indented));
    // The boundary is read from the request itself, so the expected body can be framed with it and
    // compared byte for byte.
    EXPECT_EQ(bodyOf(upload), helper.createBody({}, boundaryOf(upload), profileData, content, kCopyName));

    // A copy that was checked in is removed from the disk; the next line makes sure that the
    // server has its bytes.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(contentOf(version("LIB!1234", 3)), content);
    // Asked with the old id, the version-2 interface has to answer with the version just made
    // through version 1.
    EXPECT_EQ(latestOverVersion2("LIB!1234.2"), "LIB!1234.3");
}

// The test name is chosen by the first letter, because the slash in "Europe/Berlin" is not allowed
// there. Another zone would also be called "Berlin" and needs a branch of its own.
INSTANTIATE_TEST_SUITE_P(Zones, RestV1UploadNewVersion,
                         testing::Values(ZoneCase{"UTC", "2024-03-01T09:20:30Z"},
                                         ZoneCase{"Europe/Berlin", "2024-03-01T10:20:30+01:00"}),
                         [](const auto& info) { return info.param.zone[0] == 'U' ? "Utc" : "Berlin"; });

class RestV1Upload : public RestV1UploadTest {
protected:
    // The new document's number from its id "LIB!<number>.1".
    static QString numberOf(const QString& id) { return id.section('!', 1).section('.', 0, 0); }
};

TEST_F(RestV1Upload, FiledDocumentsAreNamedByTheirOwnRules)
{
    const auto client = this->client();
    // From a file name only the prefix, the version mark and the extension are dropped, so
    // "(final)" stays. From a given description the bracket goes too: "Minutes (final).docx"
    // becomes "Minutes".
    const struct {
        const char* file;
        const char* fileDescr;
        const char* name;
    } cases[] = {{"Minutes (final).docx", "", "Minutes (final)"},
                 {".corvCopy_Budget (1234.v2).xlsx", "", "Budget"},
                 // The integration application's copy: the prefix, its number, the name.
                 {".corvCopy__754885453_Meeting notes.docx", "", "Meeting notes"},
                 {"Notes.docx", "Minutes (final).docx", "Minutes"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        const QString path = writeFile(homePath(row.file), "filed");
        const CheckInResult result = call(
            [&] { return client->uploadAsNewDocument("LIB!78", "LIB!1234.2", path, {}, true, row.fileDescr, {}, true); });
        ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
        // The name is checked twice, in the line returned to the caller and in what the server
        // stored.
        EXPECT_EQ(result.message, "#" + numberOf(result.checkInDocID) + ".v1 | LIB | " + row.name);
        EXPECT_EQ(version("LIB!" + numberOf(result.checkInDocID), 1).value("name").toString(), row.name);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(RestV1Upload, AnEmailIsNamedByItsSubjectAndSendsTheMailMembersOnly)
{
    // Subject, description and file name would each give a different name ("Re: Budget", "Other",
    // "Lunch"), so the result shows which one was used.
    const QString path = writeFile(homePath(".corvCopy_Lunch (2).eml"), "From: a\r\n\r\nbody\r\n");
    // The two times differ by a minute to keep them apart: the first, 08:11, is sent as custom22
    // and the second, 08:10, as custom21.
    const EmailMetaData mail{"Re: Budget", "Richard Roe", "Jane Doe", "cc@example.invalid", "bcc@example.invalid",
                             "<m-1@example.invalid>", true, "2024-02-01T08:11:00Z", "2024-02-01T08:10:00Z", {}};
    // Looked up while the file still exists, since a successful upload removes it.
    const Global::DocumentClassType classType = Global::getDocumentClassType(path);
    const auto client = this->client();

    const CheckInResult result = call([&] { return client->uploadEML("LIB!78", path, {}, "Other.eml", mail); });

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_TRUE(result.message.isEmpty());
    const QJsonObject upload = onlyUpload("POST", v1Path("folders/LIB!78/documents"));
    const QJsonObject sent = docProfileOf(upload);
    // The full sorted list of keys, which also shows that the extension and the edit date of the
    // file are not sent.
    EXPECT_EQ(sent.keys(), (QStringList{"author", "class", "custom13", "custom14", "custom15", "custom16", "custom21",
                                        "custom22", "database", "has_attachment", "name", "operator", "size", "type"}));
    EXPECT_EQ(sent.value("name").toString(), "Re: Budget");
    EXPECT_EQ(sent.value("type").toString(), classType.documentType);
    EXPECT_EQ(sent.value("class").toString(), classType.documentClass);
    EXPECT_EQ(sent.value("custom16").toString(), "bcc@example.invalid");
    EXPECT_EQ(sent.value("custom21").toString(), "2024-02-01T08:10:00Z");
    EXPECT_EQ(sent.value("custom22").toString(), "2024-02-01T08:11:00Z");
    EXPECT_EQ(sent.value("has_attachment"), QJsonValue(true));
    EXPECT_EQ(sent.value("database").toString(), "LIB");
    const QJsonObject stored = document("LIB!" + numberOf(result.checkInDocID));
    EXPECT_EQ(stored.value("folder").toString(), "LIB!78");
    EXPECT_EQ(version("LIB!" + numberOf(result.checkInDocID), 1).value("name").toString(), "Re: Budget");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RestV1Upload, AnEmailWithoutSubjectTakesTheGivenNameElseItsFileName)
{
    const auto client = this->client();
    const struct {
        const char* fileDescr;
        // A given name loses only its extension here and keeps "(final)", unlike in
        // uploadAsNewDocument. The file name loses its prefix, "(2)" and the extension, which
        // leaves "Lunch".
        const char* name;
    } cases[] = {{"Minutes (final).eml", "Minutes (final)"}, {"", "Lunch"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fileDescr);
        // Written again in each round, because the upload before it removed the file.
        const QString path = writeFile(homePath(".corvCopy_Lunch (2).eml"), "From: a\r\n\r\nbody\r\n");
        const CheckInResult result =
            call([&] { return client->uploadEML("LIB!78", path, {}, row.fileDescr, EmailMetaData{}); });
        ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
        EXPECT_EQ(version("LIB!" + numberOf(result.checkInDocID), 1).value("name").toString(), row.name);
    }
}

TEST_F(RestV1Upload, ReplaceRewritesTheVersionAndRemovesTheFileUnlessSavedAndSynced)
{
    // The shared helper makes the replacements and checks the file afterwards; the function passed
    // in adds what is particular to version 1, its target and profile.
    expectReplacedBothWays([](const QJsonObject& upload) {
        EXPECT_EQ(upload.value("target").toString(), v1Path("documents/LIB!1234.2/file"));
        EXPECT_EQ(docProfileOf(upload).value("extension").toString(), "docx");
        EXPECT_EQ(docProfileOf(upload).value("database").toString(), "LIB");
    });
}

TEST_F(RestV1Upload, TheRequestCarriesTheMultipartHeadersAndTheTokenOnly)
{
    // The shared helper makes the upload and checks its headers. The line after it makes sure that
    // this went to the version-1 path, and only once.
    expectNewVersionRequestHeaders();
    EXPECT_EQ(requestsTo("POST", v1Path("documents/LIB!1234.2/versions")).size(), 1);
}

}  // namespace
