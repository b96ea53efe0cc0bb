/*
 * Asks the version-1 client about documents, folders and libraries over a real connection to a
 * test server, and holds the answers against the server's own data and request log. Clients come
 * from discoveredClient(), so discovery and the factory take part, and the queries run through
 * call(), which puts a deadline on them. The token from SetUp() is shared: the client finds it in
 * the session, while the tests compare it with logged headers and fetch raw documents with it. The
 * log keeps growing during a test, so the point at which it is read matters.
 */
#include "RestV1ServerTest.h"

#include "Foundation/Constants.h"

#include <QJsonDocument>

namespace {

class RestV1Queries : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        // The base has to come first: it points the session at the running server, and signIn()
        // asks that server for the token.
        RestV1ServerTest::SetUp();
        token = signIn();
    }

    // The document's "data" as the v1 tree serves it.
    QJsonObject servedDocument(const QString& id)
    {
        // Stays empty when the request fails or the reply has no object under "data", since
        // value_or() and the Qt JSON accessors fall back to empty values.
        QJsonObject served;
        URLRequest request(QUrl(server.baseUrl() + "/api/v1/documents/" + id));
        request.headers.set(QStringLiteral("X-Auth-Token"), token);
        // The handler writes to locals by reference, so the function must not return before the
        // handler has released the semaphore.
        std::binary_semaphore done(0);
        URLSession::shared()
            .dataTask(request, [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse>, std::optional<URLError>) {
                served = QJsonDocument::fromJson(data.value_or(QByteArray())).object().value("data").toObject();
                done.release();
            })
            ->resume();
        done.acquire();
        return served;
    }

    // Belongs to JDOE, the default user of signIn(). A test that acts as someone else takes a
    // further token from the server and leaves the session as it is.
    QString token;
};

TEST_F(RestV1Queries, DiscoveryOfAVersionOneServerGivesTheDocumentsState)
{
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();

    const CheckedOutResult free = call([&] { return client->isDocumentCheckedOut("LIB!1234.2"); });
    EXPECT_EQ(free.state, ApiReturnState::Success) << free.errorDescription.toStdString();
    EXPECT_FALSE(free.IsInUse);
    EXPECT_TRUE(free.InUseBy.isEmpty());
    const LatestVersionResult latest = call([&] { return client->getLatestVersion("LIB!1234.2"); });
    EXPECT_EQ(latest.state, ApiReturnState::Success);
    EXPECT_EQ(latest.latestVersion, "LIB!1234.2");
    const ACLAndDefaultSecurityResult acl = call([&] { return client->getACLAndDefaultSecurity("LIB!1234.2"); });
    EXPECT_EQ(acl.state, ApiReturnState::Success);
    EXPECT_TRUE(acl.status);
    EXPECT_EQ(acl.accessLevel, Access_Level::fullAccess);
    EXPECT_EQ(acl.defaultSecurity, Default_Security::privateAccess);
    const AllowedResult newVersion = call([&] { return client->isNewVersionAllowed("LIB!1234.2"); });
    EXPECT_EQ(newVersion.state, ApiReturnState::Success);
    EXPECT_TRUE(newVersion.allowed);

    // A refusal still counts as a successful query: state tells that the server answered, allowed
    // what it answered.
    const AllowedResult unlock = call([&] { return client->isUnLockAllowed("LIB!4800.1"); });
    EXPECT_EQ(unlock.state, ApiReturnState::Success);
    EXPECT_FALSE(unlock.allowed);
    const AllowedWithMessageResult addContent = call([&] { return client->addContentOperationAllowed("LIB!79"); });
    EXPECT_EQ(addContent.state, ApiReturnState::Success);
    EXPECT_FALSE(addContent.allowed);

    // headerOf() gives nullopt for a missing header, so a request without the token fails the
    // first comparison, and the last one demands that Set-Cookie is absent, not just empty.
    for (const QJsonValue& request : server.requestLog()) {
        const QJsonObject entry = request.toObject();
        if (entry.value("path").toString().startsWith("/api/v1/documents/") ||
            entry.value("path").toString().startsWith("/api/v1/folders/")) {
            EXPECT_EQ(headerOf(entry, "X-Auth-Token"), token);
            EXPECT_EQ(headerOf(entry, "Accept"), "*/*");
            EXPECT_FALSE(headerOf(entry, "Set-Cookie"));
        }
    }
}

TEST_F(RestV1Queries, ACheckOutOverVersionTwoShowsAsInUseOverVersionOne)
{
    // RROE checks the document out past the client, with a token of his own, while the session
    // stays that of JDOE. The holder is therefore someone other than the user who asks.
    const QString richard = server.issueToken("RROE");
    ASSERT_EQ(statusWithToken("/api/v2/customers/42/libraries/LIB/documents/LIB!1234.2/checkout", richard, "POST",
                              R"({"comments":"","appname":"Corvane","due_date":"2030-01-01T00:00:00+00:00"})"),
              200);

    const CheckedOutResult result = call([&] { return discoveredClient()->isDocumentCheckedOut("LIB!1234.2"); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.IsInUse);
    EXPECT_EQ(result.InUseBy, "RROE");
    EXPECT_EQ(result.InUseByDescription, "Richard Roe");
    EXPECT_EQ(result.fullFileName, "Report");
    EXPECT_EQ(result.fileExt, "docx");
    EXPECT_EQ(result.access, Access_Level::fullAccess);
    // docProfile is the whole "data" object and not a selection of members. The plain GET comes
    // after the checkout, so both sides show the document in the same state.
    EXPECT_EQ(result.docProfile, servedDocument("LIB!1234.2"));
}

TEST_F(RestV1Queries, FolderAndProfileQueriesReadTheServersModel)
{
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    const FolderIDResult folder = call([&] { return client->getFolderID("LIB!1234.2"); });
    EXPECT_EQ(folder.state, ApiReturnState::Success);
    EXPECT_EQ(folder.folderID, "LIB!77");
    const FolderPathResult path = call([&] { return client->getFolderPath("LIB!77"); });
    EXPECT_EQ(path.state, ApiReturnState::Success);
    // The first part of the path is the workspace or, without one, the library, so just the two
    // ends are compared here.
    EXPECT_TRUE(path.folderPath.startsWith("//")) << path.folderPath.toStdString();
    EXPECT_TRUE(path.folderPath.endsWith("/.../Matters")) << path.folderPath.toStdString();
    const DocumentProfileResult profile = call([&] { return client->getDocumentProfile("LIB!1234.2"); });
    const EditDateAndSizeResult edited = call([&] { return client->getDocumentEditDateAndSize("LIB!1234.2"); });
    const AttachmentListResult mail = call([&] { return client->getEmailAttachments("LIB!5001.1"); });
    const DatabaseListResult libraries = call([&] { return client->getDatabases(); });
    // These queries carry the token in a Set-Cookie request header in place of X-Auth-Token. That
    // depends on the query and not on the address, as isDocumentCheckedOut() asks for the same
    // document address with X-Auth-Token. The loop has to run before servedDocument() below, whose
    // own GET of LIB!1234.2 sends X-Auth-Token and would fail the second expectation.
    for (const char* path : {"/api/v1/documents/LIB!1234.2/path", "/api/v1/documents/LIB!1234.2"}) {
        for (const QJsonObject& request : requestsTo("GET", path)) {
            EXPECT_EQ(headerOf(request, "Set-Cookie"), "X-Auth-Token=" + token + ";") << path;
            EXPECT_FALSE(headerOf(request, "X-Auth-Token")) << path;
        }
    }

    const QJsonObject served = servedDocument("LIB!1234.2");
    EXPECT_EQ(profile.state, ApiReturnState::Success);
    EXPECT_EQ(profile.docProfile, served);
    EXPECT_EQ(edited.state, ApiReturnState::Success);
    EXPECT_EQ(edited.originalDocSize, std::uint64_t(served.value("size").toInteger()));
    EXPECT_EQ(mail.state, ApiReturnState::Success);
    EXPECT_EQ(libraries.state, ApiReturnState::Success);
    EXPECT_EQ(libraries.databases, (QStringList{"LIB", "ARCHIVE"}));
}

// ---- Ids that would reach another resource ----

TEST_F(RestV1Queries, IdsTravelAsOnePathSegment)
{
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // Each id holds a character with a meaning of its own in a URL: a slash starts a new segment,
    // ? a query, # a fragment, and %41 reads as A. Encoded, LIB!12/34.1 travels as LIB!12%2F34.1
    // and LIB!1%41.1 as LIB!1%2541.1.
    for (const QString id : {"LIB!12/34.1", "LIB!1?x.1", "LIB!1#a.1", "LIB!1%41.1"}) {
        const CheckedOutResult result = call([&] { return client->isDocumentCheckedOut(id); });
        EXPECT_EQ(result.state, ApiReturnState::Failure) << id.toStdString();
        EXPECT_EQ(result.errorDescription, Constants::DocumentNotFoundError()) << id.toStdString();
        const QJsonObject last = server.requestLog().last().toObject();
        // path is the decoded form and has to give back the id unchanged; target is the encoded
        // form, in which ! stays as it is.
        EXPECT_EQ(last.value("path").toString(), "/api/v1/documents/" + id) << id.toStdString();
        EXPECT_EQ(last.value("target").toString(),
                  "/api/v1/documents/" + QString::fromUtf8(QUrl::toPercentEncoding(id, "!.")))
            << id.toStdString();
    }
    // An id with a space is turned down before anything is sent: the state is Error, not the
    // Failure of a server's reply, and the log keeps its length. The rule holds for lockDocument()
    // too, not just for a query.
    const qsizetype sent = server.requestLog().size();
    EXPECT_EQ(call([&] { return client->getLatestVersion("LIB!1 2.1"); }).state, ApiReturnState::Error);
    EXPECT_EQ(call([&] { return client->lockDocument("LIB!1 2.1"); }).state, ApiReturnState::Error);
    EXPECT_EQ(server.requestLog().size(), sent);
}

}  // namespace
