// The four uploads against the test server, through the client and through the facade.
#include "RestV2UploadSupport.h"

#include "Rest/CorvaneRestApiServices.h"
#include "Support/LogCapture.h"

#include <QJsonDocument>

#include <functional>

using namespace RestV2UploadSupport;

namespace {

class RestV2Upload : public RestV2UploadServerTest {};

TEST_F(RestV2Upload, ANewVersionTakesTheFilesBytesNameAndSizeInOneRequest)
{
    // The content is 25 bytes long, which is what the size check below compares with the stored
    // version.
    const QByteArray content = "Report version 3, edited\n";
    const QString path = writeFile(homePath(".corvCopy_Report (1234.v2).docx"), content);
    // The login manager learns the server's interface version once per process, before any client.
    call([] { return LoginManager::shared()->API_Version(); });
    // Empties the request log, so that sign-in and the version query above are not counted. The
    // indexes log[0] to log[2] below depend on this.
    server.control("DELETE", "/_test/requests");

    // Goes through the facade with deleteTempFile set, the fourth argument. The facade must reach
    // the same upload as the client does, and also clear the file away afterwards.
    const NewVersionResult result = call([&] {
        CorvaneRestApiServices facade(URLSession::shared());
        return facade.UploadDocumentAsNewVersion("LIB!1234.2", path, {}, true, {}, {}, true);
    });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.newVersionDocID, "LIB!1234.3");
    EXPECT_EQ(result.message, "#1234.v3 | LIB | Report");
    const QList<QJsonObject> log = requests();
    // An assertion that ends the test, because the lines below index the list directly.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].value("method").toString() + ' ' + log[0].value("path").toString(), "GET /api");
    // The permission query has to come before the upload, and exactly one POST may follow it. The
    // POST names the version the edit was based on, 2, and the server files the result as version
    // 3.
    EXPECT_EQ(log[1].value("method").toString() + ' ' + log[1].value("target").toString(),
              "GET " + libraryPath("documents/LIB!1234.2/operations"));
    EXPECT_EQ(log[2].value("method").toString() + ' ' + log[2].value("target").toString(),
              "POST " + libraryPath("documents/LIB!1234.2/versions"));

    // Reads the server's own record, so the check does not rest on the returned result alone. The
    // name is "Report": the ".corvCopy_" prefix, the "(1234.v2)" tag and the extension have all
    // been cut from the file name.
    const QJsonObject stored = version("LIB!1234", 3);
    EXPECT_EQ(contentOf(stored), content);
    EXPECT_EQ(stored.value("name").toString(), "Report");
    EXPECT_EQ(stored.value("size").toInteger(), content.size());
    EXPECT_EQ(stored.value("profile").toObject().value("author").toString(), "JDOE");
    EXPECT_EQ(stored.value("profile").toObject().value("operator").toString(), "JDOE");
    // Absence alone would also hold for a file deleted outright. The second check shows that the
    // temporary file was moved to the Trash and can still be recovered.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(inTrash(".corvCopy_Report (1234.v2).docx"));
}

TEST_F(RestV2Upload, TheUploadRequestCarriesItsHeadersInOrderWithALengthAndNoCookie)
{
    expectNewVersionRequestHeaders();
}

TEST_F(RestV2Upload, ReplaceRewritesTheVersionAndRemovesTheFileUnlessSavedAndSynced)
{
    // The helper calls this once with Save and Sync and once without, so both ways must address
    // the version's own "/file" resource. It has cleared the log before each pass, so the request
    // seen is from the current one.
    expectReplacedBothWays([this](const QJsonObject& upload) {
        EXPECT_EQ(upload.value("target").toString(), libraryPath("documents/LIB!1234.2/file"));
    });
}

TEST_F(RestV2Upload, WithoutPermissionNothingIsUploaded)
{
    // All three calls share this one file. That works only because a refused upload leaves it in
    // place, even where deleteTempFile is true.
    const QString path = writeFile(homePath("Contract (4800.v1).pdf"), "new contract");
    const auto client = this->client();

    const CheckInResult intoFolder =
        call([&] { return client->uploadAsNewDocument("LIB!79", {}, path, {}, true, {}, {}, true); });
    const NewVersionResult version =
        call([&] { return client->uploadDocumentAsNewVersion("LIB!4800.1", path, {}, true, {}, {}, true); });
    EmailMetaData mail;
    const CheckInResult email = call([&] { return client->uploadEML("LIB!79", path, {}, {}, mail); });

    // The results have different types, so the three fields they share are copied into tuples and
    // checked by one loop.
    for (const auto& [state, status, errorDescription] :
         {std::tuple{intoFolder.state, intoFolder.status, intoFolder.errorDescription},
          std::tuple{version.state, version.status, version.errorDescription},
          std::tuple{email.state, email.status, email.errorDescription}}) {
        // A refusal leaves the state at None, not Failure. A caller recognises it by the
        // description.
        EXPECT_EQ(state, ApiReturnState::None);
        EXPECT_FALSE(status);
        EXPECT_EQ(errorDescription, "No permission to import/create content");
    }
    // The suffix "/documents" also matches a POST below a folder, so this covers both the plain
    // new document and the email.
    EXPECT_TRUE(requestsTo("POST", "/documents").isEmpty());
    EXPECT_TRUE(requestsTo("POST", "/versions").isEmpty());
    EXPECT_EQ(document("LIB!4800").value("versions").toArray().size(), 1);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(RestV2Upload, AMissingOrEmptyPathSendsNoFile)
{
    // The entry points return three different result types. Reducing them to the common fields
    // lets one loop hold them all to the same rule.
    struct Outcome {
        ApiReturnState state;
        bool status;
        QString errorDescription;
    };
    // Each entry fixes valid ids and passes on only the path, so the path is the one thing that
    // can stop the call. The member `call` is separate from the fixture's `call`, which runs it in
    // the loop below.
    const struct {
        const char* name;
        std::function<Outcome(RestApiProtocol& client, const QString& path)> call;
    } entryPoints[] = {
        {"uploadDocumentAsNewVersion",
         [](RestApiProtocol& c, const QString& path) {
             const NewVersionResult r = c.uploadDocumentAsNewVersion("LIB!1234.2", path, {}, true, {}, {}, true);
             return Outcome{r.state, r.status, r.errorDescription};
         }},
        {"uploadAsNewDocument",
         [](RestApiProtocol& c, const QString& path) {
             const CheckInResult r = c.uploadAsNewDocument("LIB!77", {}, path, {}, true, {}, {}, true);
             return Outcome{r.state, r.status, r.errorDescription};
         }},
        {"uploadEML",
         [](RestApiProtocol& c, const QString& path) {
             const CheckInResult r = c.uploadEML("LIB!77", path, {}, {}, EmailMetaData{});
             return Outcome{r.state, r.status, r.errorDescription};
         }},
        {"replaceOriginal",
         [](RestApiProtocol& c, const QString& path) {
             const StatusMessageResult r = c.replaceOriginal("LIB!1234.2", path, {}, false, {}, {});
             return Outcome{r.state, r.status, r.errorDescription};
         }},
    };
    const auto client = this->client();
    for (const auto& entryPoint : entryPoints) {
        SCOPED_TRACE(entryPoint.name);
        // The log is not cleared between entry points, so the empty path is measured against a
        // count taken afresh in each round.
        const qsizetype before = requests().size();
        const Outcome empty = call([&] { return entryPoint.call(*client, QString()); });
        EXPECT_EQ(empty.state, ApiReturnState::None);
        EXPECT_FALSE(empty.status);
        EXPECT_EQ(requests().size(), before) << "an empty path asks the server nothing";

        // A file that cannot be opened leaves the result as it was made.
        const Outcome missing = call([&] { return entryPoint.call(*client, homePath("Missing (1234.v2).docx")); });
        // Unlike a refusal, a missing file gives no description. The number of requests is not
        // checked here, only that no file was sent, which the checks after the loop cover for all
        // entry points together.
        EXPECT_EQ(missing.state, ApiReturnState::None);
        EXPECT_FALSE(missing.status);
        EXPECT_TRUE(missing.errorDescription.isEmpty());
    }
    EXPECT_TRUE(requestsTo("POST", "/versions").isEmpty());
    EXPECT_TRUE(requestsTo("POST", "/documents").isEmpty());
    EXPECT_TRUE(requestsTo("PUT", "/file").isEmpty());
    EXPECT_EQ(document("LIB!1234").value("versions").toArray().size(), 2);
}

// A permission query that fails never reads as a missing right: a new version
// goes ahead and the server's answer to the upload decides; a new document
// stops with the query's own state and texts, so the caller can sign in again or retry.
TEST_F(RestV2Upload, AFailedPermissionQueryNeverReadsAsAMissingRight)
{
    const struct {
        const char* name;
        int status;
        ApiReturnState state;
        const char* code;
    } cases[] = {{"sign-in expired", 401, ApiReturnState::UnAuthorized, "E401"},
                 {"server busy", 503, ApiReturnState::Failure, "E503"}};
    const QString path = writeFile(homePath("Report (1234.v2).docx"), "bytes");
    const auto client = this->client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern ends in "/operations", so only the permission query fails. The upload
        // requests still reach the server and get its normal answer.
        ASSERT_TRUE(server.addFault(QJsonObject{
            {"path", "/operations$"},
            {"status", c.status},
            {"body", QStringLiteral(R"({"error":{"code":"%1","message":"Refused"}})").arg(c.code)}}));

        // deleteTempFile is false in both calls, because the same file is uploaded again in the
        // next round.
        const NewVersionResult version =
            call([&] { return client->uploadDocumentAsNewVersion("LIB!1234.2", path, {}, false, {}, {}, true); });
        const CheckInResult document =
            call([&] { return client->uploadAsNewDocument("LIB!77", {}, path, {}, false, {}, {}, true); });

        // The version is stored although the query failed, in both cases. The new document instead
        // reports the query's failure: for the 401 case, state UnAuthorized with code "E401".
        EXPECT_EQ(version.state, ApiReturnState::Success);
        EXPECT_TRUE(version.status);
        EXPECT_EQ(document.state, c.state);
        EXPECT_EQ(document.errorCode, c.code);
        EXPECT_NE(document.errorDescription, "No permission to import/create content");
        // Removes this round's fault, so that the 401 rule is no longer in force when the 503 case
        // adds its own.
        server.control("DELETE", "/_test/faults");
    }
    // Two cases with one version upload each make two POSTs. The new documents stopped before
    // sending anything.
    EXPECT_EQ(requestsTo("POST", "/versions").size(), 2);
    EXPECT_TRUE(requestsTo("POST", "/documents").isEmpty());
}

TEST_F(RestV2Upload, ANewDocumentLandsInItsFolder)
{
    const QString path = writeFile(homePath("Minutes (final).docx"), "minutes");
    const auto client = this->client();

    const CheckInResult result =
        call([&] { return client->uploadAsNewDocument("LIB!77", "LIB!1234.2", path, {}, true, {}, {}, true); });

    ASSERT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    // The server picks the number, so it is taken from the returned id: "LIB!5001.1" gives
    // "5001.1" after the '!', then "5001" before the '.'.
    const QString number = result.checkInDocID.section('!', 1).section('.', 0, 0);
    // "(final)" stays part of the name. Only a tag such as "(1234.v2)", as in the other tests, is
    // cut off.
    EXPECT_EQ(result.message, "#" + number + ".v1 | LIB | Minutes (final)");
    const QJsonObject stored = document("LIB!" + number);
    EXPECT_EQ(stored.value("folder").toString(), "LIB!77");
    EXPECT_EQ(contentOf(version("LIB!" + number, 1)), "minutes");
    EXPECT_EQ(version("LIB!" + number, 1).value("name").toString(), "Minutes (final)");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RestV2Upload, AnEmailSendsItsSeventeenMembers)
{
    // The mail is 17 bytes long: 7 for "From: a", 4 for the two line ends, 4 for "body" and 2 for
    // the last line end. The size member is checked against this; that the profile also has 17
    // members is a coincidence.
    const QString path = writeFile(homePath("Re Budget.eml"), "From: a\r\n\r\nbody\r\n");
    EmailMetaData mail{"Re: Budget", "Richard Roe", "Jane Doe", "cc@example.invalid", "", "<m-1@example.invalid>",
                       true, "2024-02-01T08:11:00Z", "2024-02-01T08:10:00Z", {}};
    const auto client = this->client();

    const CheckInResult result = call([&] { return client->uploadEML("LIB!78", path, {}, {}, mail); });

    ASSERT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    const QList<QJsonObject> uploads = requestsTo("POST", "/folders/LIB!78/documents");
    ASSERT_EQ(uploads.size(), 1);
    const QByteArray body = bodyOf(uploads.first());
    // The body is multipart. The first blank line ends the headers of the first part, so the
    // profile's JSON starts 4 bytes after its position and runs up to the line end before the next
    // boundary. The blank line inside the mail comes later and does not disturb the search.
    const qsizetype start = body.indexOf("\r\n\r\n") + 4;
    const QJsonObject profile =
        QJsonDocument::fromJson(body.mid(start, body.indexOf("\r\n--", start) - start)).object().value("doc_profile").toObject();
    // QJsonObject returns its keys sorted, so the expected list must be alphabetical. Comparing
    // whole lists catches a missing member as well as an extra one.
    EXPECT_EQ(profile.keys(), (QStringList{"author", "class", "custom13", "custom14", "custom15", "custom16",
                                           "custom21", "custom22", "extension", "file_create_date", "file_edit_date",
                                           "has_attachment", "msg_id", "name", "operator", "size", "type"}));
    EXPECT_EQ(profile.value("name").toString(), "Re: Budget");
    EXPECT_EQ(profile.value("custom13").toString(), "Richard Roe");
    // The two times change places: custom21 holds the second time given in `mail` and custom22 the
    // first. They differ by a minute so that a mix-up shows.
    EXPECT_EQ(profile.value("custom21").toString(), "2024-02-01T08:10:00Z");
    EXPECT_EQ(profile.value("custom22").toString(), "2024-02-01T08:11:00Z");
    EXPECT_EQ(profile.value("has_attachment").toBool(), true);
    // Two absent members would compare equal too, so the next line also requires a value.
    EXPECT_EQ(profile.value("file_edit_date"), profile.value("file_create_date"));
    EXPECT_FALSE(profile.value("file_edit_date").toString().isEmpty());
    EXPECT_EQ(profile.value("size").toInt(), 17);
    // After a successful upload the mail file is gone, whereas a refused one, as tested above, is
    // kept.
    EXPECT_FALSE(QFile::exists(path));
}

// ---- Ids that try to reach another resource ----

TEST_F(RestV2Upload, AnIdTravelsAsOnePathSegmentAndTouchesNoOtherDocument)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    const QString path = writeFile(homePath("Report.docx"), "intruder");
    const auto client = this->client();
    // The ids carry a query mark, a path that climbs to document 4711, a fragment mark and an
    // already encoded slash. Each would change the address if it were put into the path unencoded.
    for (const QString id : {"LIB!1234.2?x", "LIB!1234.2/../4711.1", "LIB!1234.2#x", "LIB!1234.2%2F"}) {
        SCOPED_TRACE(id.toStdString());
        server.control("DELETE", "/_test/requests");
        // Calls the request builder directly, past the permission query, so each id yields exactly
        // one request. The file is opened anew for each round, and 8 is the length of "intruder".
        // The cast to a reference throws if the client is not a version-2 one.
        const NewVersionResult result = call([&] {
            return dynamic_cast<RestApiVersion2&>(*client).createNewVersion(
                id, path, "LIB", "Report.docx", "Report", OpenedFile::open(path), false, "JDOE", "JDOE", {}, 8,
                "DOC", {}, "docx");
        });
        EXPECT_NE(result.state, ApiReturnState::Success);
        const QList<QJsonObject> log = requests();
        ASSERT_EQ(log.size(), 1);
        const QString target = log.first().value("target").toString();
        // A '%' directly after "1234.2" shows that the next character was encoded: '?' becomes
        // "%3F", and the '%' of "%2F" becomes "%25".
        EXPECT_TRUE(target.startsWith(libraryPath("documents/LIB!1234.2%"))) << target.toStdString();
        EXPECT_TRUE(target.endsWith("/versions"));
        // A path built with the plain id "x" gives the expected number of slashes. One more would
        // mean that the id had been split into two segments.
        EXPECT_EQ(target.count('/'), libraryPath("documents/x/versions").count('/'));
    }
    EXPECT_EQ(document("LIB!1234").value("versions").toArray().size(), 2);
    EXPECT_EQ(document("LIB!4711").value("versions").toArray().size(), 1);
    // Everything was logged during the uploads, and the sign-in token must still not appear in the
    // log files.
    EXPECT_FALSE(CorvaneTest::loggedContent(logs).contains(token.toUtf8()));
}

// ---- A subclass answers for its overrides ----

class OwnNewVersion : public RestApiVersion2 {
public:
    using RestApiVersion2::RestApiVersion2;
    // Answers without sending a request or touching the file. The result echoes the id, the
    // description and the size, so a test can see both that this override ran and which values the
    // caller worked out for it.
    NewVersionResult createNewVersion(const QString& _documentID, const QString&, const QString&, const QString&,
                                      const QString& fileDescription, const std::shared_ptr<const OpenedFile>&, bool,
                                      const QString&, const QString&, const QString&, qint64 fileSize,
                                      const QString&, const QString&, const QString&, const QString&,
                                      const DocumentProfile&, bool) override
    {
        NewVersionResult result;
        result.state = ApiReturnState::Success;
        result.status = true;
        result.newVersionDocID = _documentID + "-own";
        result.message = fileDescription + ':' + QString::number(fileSize);
        return result;
    }
};

TEST_F(RestV2Upload, ASubclassesNewVersionBuilderAnswersThroughTheProtocolAndTheFacade)
{
    // Has to be installed before the client and the facade below are created, since both are
    // expected to get their version-2 client from this maker.
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, [](SessionProtocol& session) {
        return RestApiVersion2::make<OwnNewVersion>(session);
    });
    const QString path = writeFile(homePath("Report (1234.v2).docx"), "12345");

    const std::unique_ptr<RestApiProtocol> protocol = client();
    const NewVersionResult direct =
        call([&] { return protocol->uploadDocumentAsNewVersion("LIB!1234.2", path, {}, true, {}, {}, true); });
    const NewVersionResult throughFacade = call([&] {
        CorvaneRestApiServices facade(URLSession::shared());
        return facade.UploadDocumentAsNewVersion("LIB!1234.2", path, {}, true, {}, {}, true);
    });

    for (const NewVersionResult& result : {direct, throughFacade}) {
        EXPECT_EQ(result.state, ApiReturnState::Success);
        EXPECT_EQ(result.newVersionDocID, "LIB!1234.2-own");
        // "Report" is the file name without its tag and extension, and 5 is the length of "12345".
        // The base class therefore works these out before it calls the override.
        EXPECT_EQ(result.message, "Report:5");
    }
    EXPECT_TRUE(requestsTo("POST", "/versions").isEmpty());
    // The file is still there although deleteTempFile was true and the result was a success.
    // Removing it is thus part of the replaced builder's work, and an override has to see to it
    // itself.
    EXPECT_TRUE(QFile::exists(path));
}

}  // namespace
