/*
 * Runs the queries through the facade against a live test server and checks both the results and
 * the requests that reach it. The fixture signs in, keeps the token and builds the facade; tests
 * then read the returned values or the server's own log, with discovery filtered out by
 * queriesSent. A table of routes lets two tests go through the same calls, one to compare address
 * and token form and one to see that nothing is sent after a failed discovery. The closing tests
 * send ids of unusual shape.
 */
#include "RestV2TestSupport.h"

#include "Foundation/Constants.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"

#include <functional>

using namespace RestV2TestSupport;

namespace {

// The queries through the facade, signed in as JDOE, against the server's default data set.
class RestV2QueryServer : public RestV2ServerTest {
protected:
    // The order matters: the base class sets up the server, signing in gives the session its
    // token, and only then is the facade made that sends queries with it.
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        token = signIn();
        facade = std::make_unique<CorvaneRestApiServices>(URLSession::shared());
    }

    // Checks the document out on the server as another user, with that user's own token.
    void checkOutAs(const QString& user, const QString& document)
    {
        // The request is built by hand rather than sent through the facade, so that it carries the
        // other user's token and leaves the session of JDOE alone.
        URLRequest request(QUrl(server.baseUrl() + libraryPath("documents/" + document + "/checkout")), "POST");
        request.headers.add("X-Auth-Token", server.issueToken(user));
        request.headers.add("Content-Type", "application/json");
        request.body = R"({"comments":"Editing"})";
        // Stays empty if no response arrives. The comparison with 200 below then fails as it would
        // for a wrong status.
        std::optional<int> status;
        // The callback writes to a local variable by reference, which is sound because the call
        // waits for the exchange to end.
        RestExchange::sendAndWait(URLSession::shared(), request,
                                  [&](std::optional<QByteArray>, std::optional<HTTPURLResponse> response,
                                      std::optional<URLError>) {
                                      if (response)
                                          status = response->statusCode;
                                  });
        // A failed ASSERT leaves only this helper; the calling test goes on and fails again at its
        // own checks.
        ASSERT_EQ(status, 200);
    }

    // The requests the server logged, discovery left out.
    QList<QJsonObject> queriesSent() const
    {
        // The log keeps its order, which lets a test match entries with the calls it made.
        QList<QJsonObject> sent;
        for (const QJsonObject& entry : requests()) {
            if (entry.value("path").toString() != "/api")
                sent.append(entry);
        }
        return sent;
    }

    // Compared with the token found in the logged requests, and passed to the facade calls that
    // take one.
    QString token;
    std::unique_ptr<CorvaneRestApiServices> facade;
};

TEST_F(RestV2QueryServer, CheckOutStateOfAFreeDocument)
{
    const CheckedOutResult state = call([&] { return facade->IsDocumentCheckedOut("LIB!1234.2"); });

    EXPECT_EQ(state.state, ApiReturnState::Success);
    EXPECT_FALSE(state.isCheckedOut);
    EXPECT_FALSE(state.IsInUse);
    EXPECT_EQ(state.InUseBy, "");
    // The full access level here and the read and write level of LIB!4711.1 in a later test show
    // that the text is mapped and not just set to one value.
    EXPECT_EQ(state.access, Access_Level::fullAccess);
    EXPECT_EQ(state.fullFileName, "Report");
    EXPECT_EQ(state.fileExt, "docx");
    EXPECT_EQ(state.author, "JDOE");
    EXPECT_EQ(state.operatorName, "JDOE");
    EXPECT_EQ(state.docProfile.value("comment").toString(), "Reviewed");
    EXPECT_EQ(state.docProfile.value("custom1_description").toString(), "Smith");
    EXPECT_EQ(state.docProfile.value("id").toString(), "LIB!1234.2");
    // The same record the profile query hands over, member for member.
    const DocumentProfileResult profile = call([&] { return facade->GetDocumentProfile("LIB!1234.2"); });
    EXPECT_EQ(profile.state, ApiReturnState::Success);
    // Compares the whole objects, so a member added to or lost from either query's record fails
    // here.
    EXPECT_EQ(state.docProfile, profile.docProfile);
}

TEST_F(RestV2QueryServer, CheckOutStateOfADocumentAnotherUserHolds)
{
    // The check-out names the document without a version, while the query below asks for version 2
    // and must still see it as held.
    checkOutAs("RROE", "LIB!1234");

    const CheckedOutResult state = call([&] { return facade->IsDocumentCheckedOut("LIB!1234.2"); });

    EXPECT_EQ(state.state, ApiReturnState::Success);
    EXPECT_TRUE(state.isCheckedOut);
    EXPECT_TRUE(state.IsInUse);
    EXPECT_EQ(state.InUseBy, "RROE");
    EXPECT_EQ(state.InUseByDescription, "Richard Roe");
}

TEST_F(RestV2QueryServer, VersionsAndPermittedOperations)
{
    EXPECT_TRUE(call([&] { return facade->isLatestVersion("LIB!1234.2"); }).isLatest);
    const CorvaneRestApiServices::IsLatestVersionResult older = call([&] { return facade->isLatestVersion("LIB!1234.1"); });
    EXPECT_EQ(older.state, ApiReturnState::Success);
    EXPECT_FALSE(older.isLatest);
    // The answer for an older version also names the newest one, so a caller can go on from
    // version 1 to LIB!1234.2 without another query.
    EXPECT_EQ(older.latestVersionDocId, "LIB!1234.2");

    const AllowedResult newVersion = call([&] { return facade->IsNewVersionAllowed("LIB!1234.2"); });
    EXPECT_EQ(newVersion.state, ApiReturnState::Success);
    EXPECT_TRUE(newVersion.allowed);
    // A refusal is a successful answer: the state is Success and only the flag is false. Both
    // parts are checked, since a failed query would leave the flag false too.
    const AllowedResult signedContract = call([&] { return facade->IsNewVersionAllowed("LIB!4800.1"); });
    EXPECT_EQ(signedContract.state, ApiReturnState::Success);
    EXPECT_FALSE(signedContract.allowed);
    const AllowedResult unlock = call([&] { return facade->IsUnLockAllowed("LIB!4800.1"); });
    EXPECT_EQ(unlock.state, ApiReturnState::Success);
    EXPECT_FALSE(unlock.allowed);

    // One closed and one open folder are asked, so a query that gives a fixed answer fails on one
    // of them.
    const AllowedWithMessageResult closed = call([&] { return facade->AddContentOperationAllowed("LIB!79", token); });
    EXPECT_EQ(closed.state, ApiReturnState::Success);
    EXPECT_FALSE(closed.allowed);
    const AllowedWithMessageResult open = call([&] { return facade->AddContentOperationAllowed("LIB!77", token); });
    EXPECT_EQ(open.state, ApiReturnState::Success);
    EXPECT_TRUE(open.allowed);
}

TEST_F(RestV2QueryServer, FolderOfADocumentAndItsPath)
{
    const FolderIDResult folder = call([&] { return facade->GetFolderID("LIB!4711.1"); });
    EXPECT_EQ(folder.state, ApiReturnState::Success);
    EXPECT_TRUE(folder.status);
    EXPECT_EQ(folder.folderID, "LIB!78");

    // Uses the id the first query returned, so the two are tested as a chain: document LIB!4711.1
    // lies in LIB!78, whose path names the workspace Smith.
    const FolderPathResult path = call([&] { return facade->GetFolderPath(folder.folderID); });
    EXPECT_EQ(path.state, ApiReturnState::Success);
    EXPECT_EQ(path.folderPath, "//Smith/.../Correspondence");
}

TEST_F(RestV2QueryServer, EditDateSizeAndAttachments)
{
    const EditDateAndSizeResult edited =
        call([&] { return facade->GetDocumentEditDateAndSize("LIB!1234.2", token); });
    EXPECT_EQ(edited.state, ApiReturnState::Success);
    EXPECT_EQ(edited.originalDocSize, 17u);
    // QDateTime compares instants, so the check holds whatever time zone the returned date is
    // expressed in.
    EXPECT_EQ(edited.editDate, QDateTime(QDate(2023, 5, 2), QTime(11, 30), Qt::UTC));

    const AttachmentListResult email = call([&] { return facade->GetEmailAttachments("LIB!5001.1"); });
    EXPECT_EQ(email.state, ApiReturnState::Success);
    // The extra parentheses keep the macro from taking the commas inside the braces as separate
    // arguments.
    EXPECT_EQ(email.attachmentList.value("attachments").toArray(),
              (QJsonArray{QJsonObject{{"id", "1"}, {"name", "scan.pdf"}}}));
}

TEST_F(RestV2QueryServer, LibrariesAndAccessLevel)
{
    const DatabaseListResult libraries = call([&] { return facade->GetDatabases(); });
    EXPECT_EQ(libraries.state, ApiReturnState::Success);
    // The order of the libraries is part of the check, since string lists compare element by
    // element.
    EXPECT_EQ(libraries.databases, (QStringList{"LIB", "ARCHIVE"}));

    const ACLAndDefaultSecurityResult access = call([&] { return facade->GetACLAndDefaultSecurity("LIB!4711.1"); });
    EXPECT_EQ(access.state, ApiReturnState::Success);
    EXPECT_TRUE(access.status);
    EXPECT_EQ(access.accessLevel, Access_Level::readWrite);
    EXPECT_EQ(access.defaultSecurity, Default_Security::privateAccess);
}

// Header sends the token as X-Auth-Token. Cookie sends it in both a Set-Cookie and a Cookie header
// and leaves X-Auth-Token out.
enum class TokenForm { Header, Cookie };

// A query, the route it must reach and the form in which its token travels.
struct Route {
    const char* name;
    // The path as the server logs it, before any decoding of its segments.
    QString target;
    TokenForm form;
    // Gives the state and the error texts in one common form, so that queries with different
    // result types fit into one table.
    std::function<std::pair<ApiReturnState, QString>(CorvaneRestApiServices&)> call;
};

// Writes code and description as "code|description", for example "E500|Down - Try later".
template <typename Result>
std::pair<ApiReturnState, QString> outcome(const Result& r)
{
    return {r.state, r.errorCode + '|' + r.errorDescription};
}

// Header forms first: a cookie stored by a later query cannot reach them.
std::vector<Route> routes()
{
    using F = CorvaneRestApiServices;
    // Customer 42 and library LIB come from the sign-in and the ids. The list of libraries is the
    // one route that does not start with this prefix.
    const QString p = "/api/v2/customers/42/libraries/LIB/";
    // The check-out, profile and edit date queries all fetch documents/LIB!1234.2. The first
    // differs from the other two only in its token form, so the address alone would not tell which
    // one was sent.
    return {
        {"getFolderPath", p + "folders/LIB!78", TokenForm::Header, [](F& f) { return outcome(f.GetFolderPath("LIB!78")); }},
        {"getLatestVersion", p + "documents/LIB!1234.2/versions/latest", TokenForm::Header,
         [](F& f) { return outcome(f.getLatestVersion("LIB!1234.2")); }},
        {"isDocumentCheckedOut", p + "documents/LIB!1234.2", TokenForm::Header,
         [](F& f) { return outcome(f.IsDocumentCheckedOut("LIB!1234.2")); }},
        {"getDatabases", "/api/v2/customers/42/libraries", TokenForm::Header,
         [](F& f) { return outcome(f.GetDatabases()); }},
        {"getACLAndDefaultSecurity", p + "documents/LIB!4711.1/security", TokenForm::Header,
         [](F& f) { return outcome(f.GetACLAndDefaultSecurity("LIB!4711.1")); }},
        {"isNewVersionAllowed", p + "documents/LIB!1234.2/operations", TokenForm::Header,
         [](F& f) { return outcome(f.IsNewVersionAllowed("LIB!1234.2")); }},
        {"isUnLockAllowed", p + "documents/LIB!4800.1/operations", TokenForm::Header,
         [](F& f) { return outcome(f.IsUnLockAllowed("LIB!4800.1")); }},
        {"addContentOperationAllowed", p + "folders/LIB!77/operations", TokenForm::Header,
         [](F& f) { return outcome(f.AddContentOperationAllowed("LIB!77", QString())); }},
        {"getFolderID", p + "documents/LIB!4711.1/path", TokenForm::Cookie,
         [](F& f) { return outcome(f.GetFolderID("LIB!4711.1")); }},
        {"getDocumentProfile", p + "documents/LIB!1234.2", TokenForm::Cookie,
         [](F& f) { return outcome(f.GetDocumentProfile("LIB!1234.2")); }},
        {"getEmailAttachments", p + "email/LIB!5001.1", TokenForm::Cookie,
         [](F& f) { return outcome(f.GetEmailAttachments("LIB!5001.1")); }},
        {"getDocumentEditDateAndSize", p + "documents/LIB!1234.2", TokenForm::Cookie,
         [](F& f) { return outcome(f.GetDocumentEditDateAndSize("LIB!1234.2", QString())); }},
    };
}

TEST_F(RestV2QueryServer, EachQuerySendsOneRequestInItsTokenForm)
{
    // Built once and used for both the calls and the comparison, because the log entries are
    // matched to the routes by position.
    const std::vector<Route> table = routes();
    for (const Route& route : table)
        EXPECT_EQ(call([&] { return route.call(*facade); }).first, ApiReturnState::Success) << route.name;

    const QList<QJsonObject> sent = queriesSent();
    // Has to stop the test on a mismatch: the loop indexes the table by log position, and an extra
    // request would run past its end.
    ASSERT_EQ(sent.size(), qsizetype(table.size()));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Route& route = table[std::size_t(i)];
        const QJsonObject& request = sent[i];
        EXPECT_EQ(request.value("method").toString(), "GET") << route.name;
        EXPECT_EQ(request.value("target").toString(), route.target) << route.name;
        EXPECT_EQ(header(request, "Content-Type"), "application/json") << route.name;
        EXPECT_EQ(header(request, "Accept"), "*/*") << route.name;
        if (route.form == TokenForm::Header) {
            EXPECT_EQ(header(request, "X-Auth-Token"), token) << route.name;
            EXPECT_EQ(header(request, "Set-Cookie"), std::nullopt) << route.name;
            // Fails if the cookie of an earlier query was stored and sent again, which is why the
            // order of the table counts.
            EXPECT_EQ(header(request, "Cookie"), std::nullopt) << route.name;
        } else {
            EXPECT_EQ(header(request, "X-Auth-Token"), std::nullopt) << route.name;
            // The two cookie texts differ by the closing semicolon, which only Set-Cookie has.
            EXPECT_EQ(header(request, "Set-Cookie"), "X-Auth-Token=" + token + ";") << route.name;
            EXPECT_EQ(header(request, "Cookie"), "X-Auth-Token=" + token) << route.name;
        }
    }
}

TEST_F(RestV2QueryServer, AfterAFailedDiscoveryNoQuerySendsARequest)
{
    // Made first, so the version it chose stands when the clients' discovery fails.
    LoginManager::shared();
    // The anchors limit the fault to discovery at exactly /api. Without them the queries under
    // /api/v2 would match as well, and their failures would hide whether the discovery stopped
    // them.
    ASSERT_TRUE(server.addFault({{"method", "GET"},
                                 {"path", "^/api$"},
                                 {"status", 500},
                                 {"body", R"({"error":{"code":"E500","detailed_error_message":"Down","code_message":"Try later"}})"}}));

    for (const Route& route : routes()) {
        const auto [state, texts] = call([&] { return route.call(*facade); });
        EXPECT_EQ(state, ApiReturnState::Error) << route.name;
        // Each query reports the discovery's error as its own, with the detailed text and the code
        // message joined by a dash.
        EXPECT_EQ(texts.toStdString(), "E500|Down - Try later") << route.name;
    }
    EXPECT_EQ(queriesSent().size(), 0);
}

// An unescaped slash would split the id into two path segments and reach a different route. It has
// to travel as %2F, so that the server answers for an unknown document, which the query reports
// with its own text and no code.
TEST_F(RestV2QueryServer, AnIdWithASlashStaysOneSegment)
{
    const CheckedOutResult state = call([&] { return facade->IsDocumentCheckedOut("LIB!12/34.1"); });

    EXPECT_EQ(state.state, ApiReturnState::Failure);
    EXPECT_EQ(state.errorCode, "");
    EXPECT_EQ(state.errorDescription, Constants::DocumentNotFoundError());
    const QList<QJsonObject> sent = queriesSent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("target").toString(), libraryPath("documents/LIB!12%2F34.1"));
    EXPECT_EQ(sent[0].value("status").toInt(), 404);
}

// Without a '!' there is no library to take from the id, so the segment stays empty and the
// address has two slashes in a row. The request is still sent, and the server's refusal becomes
// both description and message.
TEST_F(RestV2QueryServer, AnIdOfAnotherShapeGoesOutWithAnEmptyLibrary)
{
    const FolderPathResult path = call([&] { return facade->GetFolderPath("LIB78"); });

    EXPECT_EQ(path.state, ApiReturnState::Failure);
    EXPECT_FALSE(path.errorDescription.isEmpty());
    EXPECT_EQ(path.message, path.errorDescription);
    const QList<QJsonObject> sent = queriesSent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("target").toString(), "/api/v2/customers/42/libraries//folders/LIB78");
}

// The id is rejected before a request exists, so there is no server text to report. State Error
// with an empty description sets this apart from the Failure that an unknown document gives.
TEST_F(RestV2QueryServer, AnIdWithABlankSendsNothing)
{
    const CheckedOutResult state = call([&] { return facade->IsDocumentCheckedOut("LIB!1 2.1"); });

    EXPECT_EQ(state.state, ApiReturnState::Error);
    EXPECT_EQ(state.errorDescription, "");
    EXPECT_EQ(queriesSent().size(), 0);
}

}  // namespace
