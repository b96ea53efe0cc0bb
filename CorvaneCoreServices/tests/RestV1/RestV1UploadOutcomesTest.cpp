// One table of outcomes through the four upload entry points of the version-1 client.
#include "RestV1UploadSupport.h"

#include <functional>

using namespace RestV1UploadSupport;

namespace {

// The members that the three result types of the uploads have in common, so that one test body can
// check every entry point.
struct Outcome {
    ApiReturnState state;
    bool status;
    QString errorCode;
    QString errorDescription;
};

// A client that cuts the file down while its upload is under way: the name is
// shortened after the file was opened and its size announced.
class ShrinkingClient : public RestApiVersion1 {
public:
    using RestApiVersion1::RestApiVersion1;
    // The factory's maker builds the client, so the test hands over the path through this static
    // member. It has to be set before the upload starts.
    static inline QString shrinking;
    QString limitstringLength(const QString& orgString) override
    {
        // The name is shortened in the middle of an upload, which makes this override a hook at
        // the right moment: the file drops from 1048576 bytes to 1000 after its size was taken.
        // The base class still does the shortening, so the name sent is the usual one.
        QFile::resize(shrinking, 1000);
        return RestApiVersion1::limitstringLength(orgString);
    }
};

// One row of the table: how to make the call and where its upload is expected to arrive.
struct EntryPoint {
    const char* name;
    QByteArray method;
    // Names the permitted document or folder. The call with permitted set to false uses another
    // id, so its upload would not be found under this route.
    const char* route;  // the upload's path below /api/v1
    // Whether a permission query that fails stops the upload (new content into a
    // folder); a new version goes ahead and the server's answer to it decides.
    bool stopsOnAFailedQuery;
    // The document or folder the call names: with the right to upload, or without it.
    std::function<Outcome(RestApiProtocol& client, const QString& path, bool permitted)> call;
};

// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const EntryPoint& entryPoint, std::ostream* out) { *out << entryPoint.name; }

// The first three ask a permission before they upload; a replace asks none.

const EntryPoint kEntryPoints[] = {
    {"uploadDocumentAsNewVersion", "POST", "documents/LIB!1234.2/versions", false,
     [](RestApiProtocol& c, const QString& path, bool permitted) {
         const NewVersionResult r =
             c.uploadDocumentAsNewVersion(permitted ? "LIB!1234.2" : "LIB!4800.1", path, {}, true, {}, {}, true);
         return Outcome{r.state, r.status, r.errorCode, r.errorDescription};
     }},
    {"uploadAsNewDocument", "POST", "folders/LIB!77/documents", true,
     [](RestApiProtocol& c, const QString& path, bool permitted) {
         // Only the folder decides about the right here; the source document is the same in both
         // cases.
         const CheckInResult r =
             c.uploadAsNewDocument(permitted ? "LIB!77" : "LIB!79", "LIB!1234.2", path, {}, true, {}, {}, true);
         return Outcome{r.state, r.status, r.errorCode, r.errorDescription};
     }},
    {"uploadEML", "POST", "folders/LIB!77/documents", true,
     [](RestApiProtocol& c, const QString& path, bool permitted) {
         const CheckInResult r = c.uploadEML(permitted ? "LIB!77" : "LIB!79", path, {}, {}, EmailMetaData{});
         return Outcome{r.state, r.status, r.errorCode, r.errorDescription};
     }},
    {"replaceOriginal", "PUT", "documents/LIB!1234.2/file", false,
     [](RestApiProtocol& c, const QString& path, bool) {
         // The flag is unnamed because a replace asks no permission, so this row has no refused
         // case and must stay out of the permission tests.
         const StatusMessageResult r = c.replaceOriginal("LIB!1234.2", path, {}, false, {}, {});
         return Outcome{r.state, r.status, r.errorCode, r.errorDescription};
     }},
};

// The code and message reappear in errorCode and errorDescription of the results, so the
// expectations below repeat them word for word.
const char* const kExpired = R"({"error":{"code":"E401","message":"Expired"}})";

// Runs each of its tests once for each row it is instantiated with; GetParam() is the row.
class RestV1UploadOutcomes : public RestV1UploadTest, public testing::WithParamInterface<EntryPoint> {
protected:
    // A megabyte, so that nothing of it fits in one block of the transfer.
    const QByteArray content = QByteArray(1024 * 1024, 'u');

    QString localFile() { return writeFile(Global::getDownloadDirectory() + "Report (1234.v2).docx", content); }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        // A missing file reads as empty, so comparing with the megabyte of content also fails if
        // the file was removed.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<QJsonObject> uploads() const { return requestsTo(GetParam().method, v1Path(GetParam().route)); }

    // Nothing reached the server's document: two versions, the second as it was.
    void expectServerUnchanged()
    {
        EXPECT_EQ(document("LIB!1234").value("versions").toArray().size(), 2);
        EXPECT_EQ(contentOf(version("LIB!1234", 2)), "Report version 2\n");
    }
};

TEST_P(RestV1UploadOutcomes, RefusedRepliesKeepTheFile)
{
    // An upload counts as done only with 201. A 200 is therefore a failure even though its body
    // carries a new id, and it brings no error code.
    const struct {
        const char* name;
        int status;
        const char* body;
        Outcome expected;
    } cases[] = {
        {"200", 200, R"({"data":{"id":"LIB!1234.3"}})", {ApiReturnState::Failure, false, {}, {}}},
        {"401", 401, kExpired, {ApiReturnState::UnAuthorized, false, "E401", "Expired"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The fault of the previous row matches the same path and would otherwise still be there
        // to answer.
        server.control("DELETE", "/_test/faults");
        // Takes the last segment of the route: "documents/LIB!1234.2/versions" gives the pattern
        // "/versions$". The permission query ends in "/operations", so it is not touched and the
        // call gets as far as the upload.
        ASSERT_TRUE(server.addFault(QJsonObject{{"path", "/" + QString(GetParam().route).section('/', -1) + "$"},
                                                {"method", QString(GetParam().method)},
                                                {"status", row.status},
                                                {"body", row.body}}));
        const QString path = localFile();
        // The local variable hides the member function of the same name from its own declaration
        // on, so "this->" is needed.
        const auto client = this->client();

        const Outcome outcome = call([&] { return GetParam().call(*client, path, true); });

        EXPECT_EQ(outcome.state, row.expected.state);
        EXPECT_EQ(outcome.status, row.expected.status);
        EXPECT_EQ(outcome.errorCode, row.expected.errorCode);
        // The row for 200 gives no text to expect, so its description is left unchecked.
        if (!row.expected.errorDescription.isEmpty()) {
            EXPECT_EQ(outcome.errorDescription, row.expected.errorDescription);
        }
        EXPECT_EQ(bytesOf(path), content);
    }
}

// GoogleTest ties parameters to a suite by its name, so the tests that need a permission query get
// a class of their own and can run on fewer rows.
class RestV1UploadPermission : public RestV1UploadOutcomes {};

TEST_P(RestV1UploadPermission, WithoutTheRightNothingIsUploaded)
{
    const QString path = localFile();
    const auto client = this->client();

    const Outcome refused = call([&] { return GetParam().call(*client, path, false); });

    // A missing right is neither a failure nor an expired sign-in: the state stays None and only
    // the description tells the reason.
    EXPECT_EQ(refused.state, ApiReturnState::None);
    EXPECT_FALSE(refused.status);
    EXPECT_EQ(refused.errorDescription, "No permission to import/create content");
    // uploads() would look under the permitted ids only, while the refused call names LIB!4800.1
    // or LIB!79. The bare endings find an upload to either.
    EXPECT_TRUE(requestsTo("POST", "/versions").isEmpty());
    EXPECT_TRUE(requestsTo("POST", "/documents").isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_P(RestV1UploadPermission, AnExpiredSignInAtThePermissionQueryNeverReadsAsAMissingRight)
{
    // Only the permission query is answered with 401. The upload itself would succeed, so where
    // nothing is uploaded it was the query that stopped it.
    ASSERT_TRUE(server.addFault(QJsonObject{{"path", "/operations$"}, {"status", 401}, {"body", kExpired}}));
    const QString path = localFile();
    const auto client = this->client();

    const Outcome outcome = call([&] { return GetParam().call(*client, path, true); });

    if (GetParam().stopsOnAFailedQuery) {
        EXPECT_EQ(outcome.state, ApiReturnState::UnAuthorized);
        EXPECT_EQ(outcome.errorCode, "E401");
        EXPECT_EQ(outcome.errorDescription, "Expired");
        EXPECT_TRUE(uploads().isEmpty());
        EXPECT_TRUE(QFile::exists(path));
    } else {
        EXPECT_EQ(outcome.state, ApiReturnState::Success);
        EXPECT_EQ(uploads().size(), 1);
    }
}

TEST_P(RestV1UploadOutcomes, AFileThatCannotBeOpenedIsAnErrorNamingItAndSendsNothing)
{
    // Nothing writes this file, so opening it has to fail.
    const QString path = Global::getDownloadDirectory() + "Missing (1234.v2).docx";
    const auto client = this->client();

    const Outcome outcome = call([&] { return GetParam().call(*client, path, true); });

    EXPECT_EQ(outcome.state, ApiReturnState::Error);
    EXPECT_FALSE(outcome.status);
    EXPECT_TRUE(outcome.errorDescription.contains(path)) << outcome.errorDescription.toStdString();
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_P(RestV1UploadOutcomes, AnEmptyPathAsksTheServerNothing)
{
    const auto client = this->client();
    // Counted after the client was made, so that requests from setting it up do not disturb the
    // comparison.
    const qsizetype before = requests().size();

    const Outcome outcome = call([&] { return GetParam().call(*client, QString(), true); });

    EXPECT_EQ(outcome.state, ApiReturnState::None);
    EXPECT_FALSE(outcome.status);
    EXPECT_TRUE(outcome.errorDescription.isEmpty());
    EXPECT_EQ(requests().size(), before) << "not even the permission query";
}

TEST_P(RestV1UploadOutcomes, AFileCutShortWhileItIsSentAbortsTheUpload)
{
    // Installed before client() is called, so that the client made there is the shrinking one.
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, [](SessionProtocol& session) {
        return std::make_unique<ShrinkingClient>(session);
    });
    const QString path = localFile();
    ShrinkingClient::shrinking = path;
    const auto client = this->client();

    const Outcome outcome = call([&] { return GetParam().call(*client, path, true); });

    EXPECT_EQ(outcome.state, ApiReturnState::Error);
    EXPECT_FALSE(outcome.status);
    EXPECT_FALSE(outcome.errorDescription.isEmpty());
    EXPECT_TRUE(uploads().isEmpty()) << "the server never saw a whole body";
    expectServerUnchanged();
    // The 1000 bytes also prove that the hook ran; an abort for another reason would leave the
    // full megabyte.
    EXPECT_EQ(QFileInfo(path).size(), 1000) << "the file stays";
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which holds for the names in the table.
const auto entryPointName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(EntryPoints, RestV1UploadOutcomes, testing::ValuesIn(kEntryPoints), entryPointName);
// Takes the first three rows by position, so an entry point that asks a permission has to stand
// before replaceOriginal in the table.
INSTANTIATE_TEST_SUITE_P(EntryPoints, RestV1UploadPermission,
                         testing::ValuesIn(std::begin(kEntryPoints), std::begin(kEntryPoints) + 3), entryPointName);

}  // namespace
