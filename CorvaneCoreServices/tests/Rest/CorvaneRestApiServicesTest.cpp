/*
 * Drives the REST facade with a recorder in place of its client and checks what a call forwards,
 * what it returns and which of the facade's fields it changes. The fixture installs the recorder
 * before a test body; a test scripts states and values in it, calls the facade, then reads back
 * the recorded operations and the number of clients made. The session data in Global is shared by
 * the whole process, so a test sets what it depends on. The FacadeGet tests go round the recorder:
 * they give the facade a session with a fixed answer and look at what reaches the completion.
 */
#include "Rest/CorvaneRestApiServices.h"

#include "Doubles/MockURLSession.h"
#include "Doubles/RecordingRestClient.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"


#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;

// The three fields every record carries, as the facade handed them back.
struct Outcome {
    ApiReturnState state;
    QString errorCode;
    QString errorDescription;
};

// Reads the three fields by name, so records of unrelated types fit into one table; a record type
// that lacks one of them does not compile here.
template <typename Record>
Outcome outcomeOf(const Record& r)
{
    return {r.state, r.errorCode, r.errorDescription};
}

// GoogleTest runs TearDown after a failed assertion too, so neither the recorder nor a token set
// by one test reaches the next.
class FacadeTest : public testing::Test {
protected:
    void SetUp() override { RestCallRecorder::install(recorder); }
    void TearDown() override
    {
        RestCallRecorder::uninstall();
        Global::setSAMLToken(QString());
    }

    // GoogleTest builds a new fixture for each test, so the recorded calls, the scripted states
    // and the client count start afresh. The fixture keeps its own share and can still read and
    // script the recorder after handing it over.
    std::shared_ptr<RestCallRecorder> recorder = std::make_shared<RestCallRecorder>();
    MockURLSession session;
};

// One row of the forwarding table: the call runs a facade operation and cuts its record down to an
// Outcome, and the other fields say what the recorder must have seen.
struct ForwardCase {
    const char* name;
    std::function<Outcome(CorvaneRestApiServices&)> call;
    QString operation;
    // The recorder keeps arguments as text: a bool as "true" or "false", a profile as its key,
    // mail data as its subject.
    QStringList arguments;
};

// One key is enough, because the expected argument lists show this profile as just "docname"; the
// value under it is not compared.
DocumentProfile sampleProfile() { return {{QStringLiteral("docname"), QJsonObject{{"v", 1}}}}; }

// Sets only the subject, which is the one part of the mail data that the expected UploadEML
// arguments show.
EmailMetaData sampleMetaData()
{
    EmailMetaData metaData;
    metaData.Subject = QStringLiteral("Quarterly figures");
    return metaData;
}

// A new facade operation needs a row here to be covered. Where a call passes "ignored-token", the
// expected arguments leave it out: the facade accepts that parameter but does not forward it. The
// last two rows name the same client operation, since GetLoggedInUserProfile and getUser both end
// in getCurrentUserInformation.
const std::vector<ForwardCase>& forwardCases()
{
    using S = CorvaneRestApiServices;
    // Static, so the table is built once, on the first call, and the returned reference stays
    // valid.
    static const std::vector<ForwardCase> cases = {
        {"NetworkLogin", [](S& s) { return outcomeOf(s.NetworkLogin()); }, "networkLogin", {}},
        {"LogOut", [](S& s) { return outcomeOf(s.LogOut()); }, "logOut", {}},
        {"GetFolderID", [](S& s) { return outcomeOf(s.GetFolderID("LIB!12.1")); }, "getFolderID", {"LIB!12.1"}},
        {"GetFolderPath", [](S& s) { return outcomeOf(s.GetFolderPath("LIB!7")); }, "getFolderPath", {"LIB!7"}},
        {"GetDocumentProfile", [](S& s) { return outcomeOf(s.GetDocumentProfile("LIB!3.2")); }, "getDocumentProfile",
         {"LIB!3.2"}},
        {"GetEmailAttachments", [](S& s) { return outcomeOf(s.GetEmailAttachments("LIB!4.1")); },
         "getEmailAttachments", {"LIB!4.1"}},
        {"downloadConfig", [](S& s) { return outcomeOf(s.downloadConfig()); }, "downloadConfig", {}},
        {"GetDocumentEditDateAndSize",
         [](S& s) { return outcomeOf(s.GetDocumentEditDateAndSize("LIB!5.1", "ignored-token")); },
         "getDocumentEditDateAndSize", {"LIB!5.1"}},
        {"downloadAttachment",
         [](S& s) { return outcomeOf(s.downloadAttachment("att-9", "LIB!6.1", "/tmp/dl", "Brief", "pdf")); },
         "downloadAttachment", {"att-9", "LIB!6.1", "/tmp/dl", "Brief", "pdf"}},
        {"downloadDocumentToSpecificPath",
         [](S& s) { return outcomeOf(s.downloadDocumentToSpecificPath("LIB!6.2", "/tmp/x", "Plan", "docx")); },
         "downloadDocumentToSpecificPath", {"LIB!6.2", "/tmp/x", "Plan", "docx"}},
        {"DownloadDocument", [](S& s) { return outcomeOf(s.DownloadDocument("LIB!6.3", "Memo", "txt")); },
         "downloadDocument", {"LIB!6.3", "Memo", "txt"}},
        {"DownloadDLKFile", [](S& s) { return outcomeOf(s.DownloadDLKFile("LIB!6.4", "docs.example")); },
         "downloadDLKFile", {"LIB!6.4", "docs.example"}},
        {"GetDocument",
         [](S& s) { return outcomeOf(s.GetDocument("LIB!8.1", true, "Contract", "pdf", "op1", "au1")); },
         "getDocument", {"LIB!8.1", "true", "Contract", "pdf", "op1", "au1"}},
        {"getCurrentUserName", [](S& s) { return outcomeOf(s.getCurrentUserName("bob")); }, "getCurrentUserName",
         {"bob"}},
        {"LockDocument", [](S& s) { return outcomeOf(s.LockDocument("LIB!9.1")); }, "lockDocument", {"LIB!9.1"}},
        {"GetAllCheckoutdocumentsforUser",
         [](S& s) { return outcomeOf(s.GetAllCheckoutdocumentsforUser("ignored-token")); },
         "getAllCheckoutdocumentsforUser", {}},
        {"CheckoutDocument",
         [](S& s) { return outcomeOf(s.CheckoutDocument("LIB!10.1", "Offer", "xlsx", "op2", "au2")); },
         "checkoutDocument", {"LIB!10.1", "Offer", "xlsx", "op2", "au2"}},
        {"getLatestVersion", [](S& s) { return outcomeOf(s.getLatestVersion("LIB!11.1")); }, "getLatestVersion",
         {"LIB!11.1"}},
        {"IsDocumentCheckedOut", [](S& s) { return outcomeOf(s.IsDocumentCheckedOut("LIB!12.3")); },
         "isDocumentCheckedOut", {"LIB!12.3"}},
        {"GetDatabases", [](S& s) { return outcomeOf(s.GetDatabases()); }, "getDatabases", {}},
        {"GetACLAndDefaultSecurity", [](S& s) { return outcomeOf(s.GetACLAndDefaultSecurity("LIB!13.1")); },
         "getACLAndDefaultSecurity", {"LIB!13.1"}},
        {"IsNewVersionAllowed", [](S& s) { return outcomeOf(s.IsNewVersionAllowed("LIB!14.1")); },
         "isNewVersionAllowed", {"LIB!14.1"}},
        {"IsUnLockAllowed", [](S& s) { return outcomeOf(s.IsUnLockAllowed("LIB!15.1")); }, "isUnLockAllowed",
         {"LIB!15.1"}},
        {"AddContentOperationAllowed",
         [](S& s) { return outcomeOf(s.AddContentOperationAllowed("LIB!16", "ignored-token")); },
         "addContentOperationAllowed", {"LIB!16"}},
        {"ReplaceOriginal",
         [](S& s) {
             // The bool and the profile come back as "true" and "docname" in the expected list, in
             // the order of the parameters.
             return outcomeOf(s.ReplaceOriginal("LIB!17.1", "/tmp/a.doc", "2024-01-02", true, sampleProfile(), "d"));
         },
         "replaceOriginal", {"LIB!17.1", "/tmp/a.doc", "2024-01-02", "true", "docname", "d"}},
        {"UploadEML",
         [](S& s) { return outcomeOf(s.UploadEML("LIB!18", "/tmp/m.eml", "2024-02-03", "mail", sampleMetaData())); },
         "uploadEML", {"LIB!18", "/tmp/m.eml", "2024-02-03", "mail", "Quarterly figures"}},
        {"UploadAsNewDocument",
         [](S& s) {
             // The two bools differ, so swapping them on the way to the client would show in the
             // recorded arguments.
             return outcomeOf(s.UploadAsNewDocument("LIB!19", "LIB!19.1", "/tmp/n.doc", "2024-03-04", true, "new",
                                                    sampleProfile(), false));
         },
         "uploadAsNewDocument", {"LIB!19", "LIB!19.1", "/tmp/n.doc", "2024-03-04", "true", "new", "docname", "false"}},
        {"UploadDocumentAsNewVersion",
         [](S& s) {
             // The bools are the reverse of those in the row above, false first and then true.
             return outcomeOf(s.UploadDocumentAsNewVersion("LIB!20.1", "/tmp/v.doc", "2024-04-05", false, "ver",
                                                           sampleProfile(), true));
         },
         "uploadDocumentAsNewVersion", {"LIB!20.1", "/tmp/v.doc", "2024-04-05", "false", "ver", "docname", "true"}},
        {"UnlockDocument", [](S& s) { return outcomeOf(s.UnlockDocument("LIB!21.1", true, "/tmp/u.doc")); },
         "unlockDocument", {"LIB!21.1", "true", "/tmp/u.doc"}},
        {"addPrintHistory", [](S& s) { return outcomeOf(s.addPrintHistory("LIB!22.1")); }, "addPrintHistory",
         {"LIB!22.1"}},
        {"GetLoggedInUserProfile", [](S& s) { return outcomeOf(s.GetLoggedInUserProfile()); },
         "getCurrentUserInformation", {}},
        {"getUser", [](S& s) { return outcomeOf(s.getUser()); }, "getCurrentUserInformation", {}},
    };
    return cases;
}

// Each operation reaches its client operation once, on a client of its own,
// with its arguments, and hands the client's record back as it came.
TEST_F(FacadeTest, EveryOperationForwardsToAFreshClientAndReturnsItsRecord)
{
    // One facade serves the whole table, which is what makes the client count telling: if it kept
    // its first client, the count would still be 1 after the second row, where 2 is expected.
    CorvaneRestApiServices services(session);
    int clients = 0;
    for (const ForwardCase& c : forwardCases()) {
        SCOPED_TRACE(c.name);
        // Cancelled is scripted for this one operation, so a facade that filled in a state of its
        // own, such as Success, would be caught.
        recorder->states[c.operation] = ApiReturnState::Cancelled;
        const size_t before = recorder->calls().size();

        const Outcome outcome = c.call(services);

        const auto calls = recorder->calls();
        // Fatal, because back() below needs a list that is not empty. It also catches a facade
        // that calls the client twice.
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().operation, c.operation);
        EXPECT_EQ(calls.back().arguments, c.arguments);
        EXPECT_EQ(recorder->clientsMade(), ++clients);
        EXPECT_EQ(outcome.state, ApiReturnState::Cancelled);
        // The recorder builds its texts from the operation name, such as "code:getFolderID", so
        // they show which operation's record came back.
        EXPECT_EQ(outcome.errorCode, "code:" + c.operation);
        EXPECT_EQ(outcome.errorDescription, "description:" + c.operation);
        // Dropped so that no later row can pass on a state scripted for an earlier one; the last
        // two rows share an operation.
        recorder->states.remove(c.operation);
    }
}

// With the recorder gone before the facade is made, the call has no client to reach and must still
// return a record, in the Error state and with a description. TearDown uninstalls once more, so
// uninstall has to bear being called twice.
TEST_F(FacadeTest, WithoutAClientForTheVersionTheRecordReportsAnError)
{
    RestCallRecorder::uninstall();
    CorvaneRestApiServices services(session);
    const FolderIDResult result = services.GetFolderID("LIB!1.1");
    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_FALSE(result.errorDescription.isEmpty());
}

// The profile's title is copied to both fields without regard to the record's state. The fields
// start as "before", so the empty values afterwards prove that even a failed call with no title
// overwrote them.
TEST_F(FacadeTest, TheUserProfileBecomesAuthorAndOperatorWhateverItsState)
{
    CorvaneRestApiServices services(session);
    recorder->states["getCurrentUserInformation"] = ApiReturnState::Failure;
    // A null QString compares equal to "", so the checks below accept either form.
    recorder->userTitle = QString();
    services.AUTHOR = services.OPERATOR = "before";
    EXPECT_EQ(services.GetLoggedInUserProfile().state, ApiReturnState::Failure);
    EXPECT_EQ(services.AUTHOR, "");
    EXPECT_EQ(services.OPERATOR, "");

    recorder->userTitle = "Jane Roe";
    // Failure is still scripted here, so the new title reaches both fields although this call does
    // not succeed either.
    services.getUser();
    EXPECT_EQ(services.AUTHOR, "Jane Roe");
    EXPECT_EQ(services.OPERATOR, "Jane Roe");
}

// The user ID alone picks the operation: a backslash or an @ form goes to networkLogin, a bare
// "alice" to login. Both are reached through the same Login call.
TEST_F(FacadeTest, LoginChoosesTheNetworkLoginForDomainUsers)
{
    struct Case {
        QString userID;
        QString operation;
    } cases[] = {{"CORP\\alice", "networkLogin"}, {"alice@corp.example", "networkLogin"}, {"alice", "login"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userID.toStdString());
        CorvaneRestApiServices services(session);
        services.USERID = c.userID;
        recorder->states[c.operation] = ApiReturnState::Success;
        const LoginResult result = services.Login();
        EXPECT_EQ(result.state, ApiReturnState::Success);
        // The code carries the operation's name, so it shows that the record handed back is the
        // one of the chosen login.
        EXPECT_EQ(result.errorCode, "code:" + c.operation);
        // Looks at the last operation only, as the recorder is shared by the rows and still holds
        // the earlier logins.
        EXPECT_EQ(recorder->operations().back(), c.operation);
    }
}

// The server is left out in just one of the four combinations: a token is present and the program
// is not terminating. The facade then makes up a successful answer itself. With an empty token the
// request goes out whether or not the program ends.
TEST_F(FacadeTest, LogOutWhileTheProgramGoesOnKeepsTheSharedSession)
{
    struct Case {
        QString token;
        bool terminating;
        bool asksServer;
    } cases[] = {{"tok", false, false}, {"tok", true, true}, {"", false, true}, {"", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.toStdString() + (c.terminating ? " terminating" : " running"));
        // The recorder answers false, so a true status can only have been made by the facade.
        recorder->status = false;
        CorvaneRestApiServices services(session);
        // Made after the facade, whose construction loads the shared session.
        Global::setSAMLToken(c.token);
        // The recorder counts over all rows, so the row is judged by the difference: 1 if a client
        // was made for the logout, 0 if the facade answered alone.
        const int before = recorder->clientsMade();
        const StatusResult result = services.LogOut(c.terminating);
        EXPECT_EQ(recorder->clientsMade() - before, c.asksServer ? 1 : 0);
        if (c.asksServer) {
            EXPECT_EQ(result.errorCode, "code:logOut");
            EXPECT_FALSE(result.status);
        } else {
            // The local answer has empty texts, where a recorded one would read "code:logOut".
            EXPECT_EQ(result.state, ApiReturnState::Success);
            EXPECT_TRUE(result.status);
            EXPECT_EQ(result.errorCode, "");
            EXPECT_EQ(result.errorDescription, "");
        }
    }
}

// The two setters touch separate fields: SetUserID writes AUTHOR and OPERATOR and leaves USERID,
// while SetLoginID writes USERID and PASSWORD and leaves AUTHOR. Mixing them up would change the
// login when only the author was meant.
TEST_F(FacadeTest, SetUserIDAndSetLoginIDChangeTheirFieldsBeforeTheClient)
{
    CorvaneRestApiServices services(session);
    services.USERID = "kept";
    services.SetUserID("carol");
    EXPECT_EQ(services.AUTHOR, "carol");
    EXPECT_EQ(services.OPERATOR, "carol");
    EXPECT_EQ(services.USERID, "kept");

    services.SetLoginID("dave", "s3cret");
    EXPECT_EQ(services.USERID, "dave");
    EXPECT_EQ(services.PASSWORD, "s3cret");
    EXPECT_EQ(services.AUTHOR, "carol");
    // Both setters also pass their values on to the client, in the order they were called.
    const auto calls = recorder->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "setUserID");
    EXPECT_EQ(calls[0].arguments, QStringList{"carol"});
    EXPECT_EQ(calls[1].operation, "setLoginID");
    EXPECT_EQ(calls[1].arguments, (QStringList{"dave", "s3cret"}));
}

// Being the latest takes both a Success state and an ID equal apart from letter case: "lib!11.1"
// matches "LIB!11.1", but the same ID with Failure does not count. The ID and the state are handed
// on in either case, so a caller can tell an older version from a failed query.
TEST_F(FacadeTest, IsLatestVersionComparesIdsWithoutLetterCaseAndNeedsSuccess)
{
    struct Case {
        QString latest;
        ApiReturnState state;
        bool isLatest;
    } cases[] = {
        {"lib!11.1", ApiReturnState::Success, true},
        {"LIB!11.1", ApiReturnState::Failure, false},
        {"LIB!11.2", ApiReturnState::Success, false},
        {"", ApiReturnState::Success, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest.toStdString());
        recorder->latestVersion = c.latest;
        recorder->states["getLatestVersion"] = c.state;
        CorvaneRestApiServices services(session);
        const auto result = services.isLatestVersion("LIB!11.1");
        EXPECT_EQ(result.isLatest, c.isLatest);
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.latestVersionDocId, c.latest);
        EXPECT_EQ(result.errorCode, "code:getLatestVersion");
    }
}

// With false as its second argument UnlockDocument does not unlock: it calls replaceOriginal and
// returns that call's state and status. Only the texts are lost, so a caller sees the failure
// without its reason.
TEST_F(FacadeTest, UnlockDisabledReplacesTheContentAndDropsTheErrorTexts)
{
    CorvaneRestApiServices services(session);
    recorder->states["replaceOriginal"] = ApiReturnState::Failure;
    recorder->status = false;
    const StatusResult result = services.UnlockDocument("LIB!21.1", false, "/tmp/edited.doc");
    EXPECT_EQ(result.state, ApiReturnState::Failure);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.errorCode, "");
    EXPECT_EQ(result.errorDescription, "");
    const auto calls = recorder->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "replaceOriginal");
    // After the ID and the path come an empty date, "false", an empty profile and an empty last
    // text, in the argument order of the ReplaceOriginal row in the forwarding table.
    EXPECT_EQ(calls[0].arguments, (QStringList{"LIB!21.1", "/tmp/edited.doc", "", "false", "", ""}));
}

// The backslash form gives the part after it as author and leaves the session's user alone. The @
// form trims both halves and also rewrites the session's user as domain\name: "corp.example" is
// shortened to "corp", while the three-part "eu.corp.example" stays whole. Two backslashes do not
// make a domain user, and the author is then the session's user.
TEST_F(FacadeTest, DomainUserForms)
{
    struct Case {
        QString userID;
        bool domain;
        QString author;
        QString sessionUser;  // Global::UserID afterwards
    } cases[] = {
        {"CORP\\alice", true, "alice", "session-user"},
        {" alice @ corp.example ", true, "alice", "corp\\alice"},
        {"alice@eu.corp.example", true, "alice", "eu.corp.example\\alice"},
        {"a\\b\\c", false, "session-user", "session-user"},
        {"plain", false, "session-user", "session-user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userID.toStdString());
        // Set anew for each row, before the facade is made: the @ rows change it, and the rows
        // without a domain expect it back as the author.
        Global::setUserID("session-user");
        CorvaneRestApiServices services(session);
        services.USERID = c.userID;
        EXPECT_EQ(services.domainUser(), c.domain);
        EXPECT_EQ(services.AUTHOR, c.author);
        EXPECT_EQ(services.OPERATOR, c.author);
        EXPECT_EQ(Global::UserID(), c.sessionUser);
    }
}

// Only the URL is lowered; ServerName() keeps the spelling that was set.
TEST_F(FacadeTest, BaseURLIsLowerCase)
{
    // Comes before the facade is made, whose BASE_URL is then read without any further call.
    Global::setServerURL("Docs.EXAMPLE.com");
    CorvaneRestApiServices services(session);
    EXPECT_EQ(services.BASE_URL, "https://docs.example.com/api/v1/");
    EXPECT_EQ(services.ServerName(), "Docs.EXAMPLE.com");
}

// A session that answers every request with one status and body.
class StatusSession : public SessionProtocol {
public:
    // Without a status the session delivers neither response nor body, only the error if one is
    // given.
    explicit StatusSession(std::optional<int> status, std::optional<URLError> error = std::nullopt)
        : m_status(status)
        , m_error(error)
    {
    }

    // Runs the completion before it returns the task, so the answer is there without anyone
    // resuming the task.
    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                      SessionCompletionHandler completion) override
    {
        std::optional<HTTPURLResponse> response;
        if (m_status)
            response = HTTPURLResponse{*m_status, request.url, {}};
        completion(m_status ? std::optional<QByteArray>("body") : std::nullopt, response, m_error);
        return std::make_shared<MockURLSessionDataTask>();
    }

private:
    std::optional<int> m_status;
    std::optional<URLError> m_error;
};

// The count starts at 0 and tells a completion that never ran from one that ran twice; the other
// fields hold what the last run passed.
struct GetAnswer {
    int calls = 0;
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<ExtendedError> error;
};

// The completion writes to a local by reference, so this works only with sessions that complete
// before the function returns. A session that answers later would write to an object that is gone.
GetAnswer getThrough(SessionProtocol& session)
{
    CorvaneRestApiServices services(session);
    GetAnswer answer;
    URLRequest request;
    request.url = QUrl("https://docs.example.com/file");
    services.get(request, [&](auto data, auto response, auto error) {
        ++answer.calls;
        answer.data = data;
        answer.response = response;
        answer.error = error;
    });
    return answer;
}

// A success status other than 200 counts as success: the body is handed over as it came, with no
// error set.
TEST(FacadeGet, A204PassesTheBodyAndNoError)
{
    StatusSession session(204);
    const GetAnswer answer = getThrough(session);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.data, QByteArray("body"));
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->statusCode, 204);
    EXPECT_EQ(answer.error, std::nullopt);
}

// On an error status the page the server sent is withheld, so a caller cannot take it for the
// file. The response is still passed, and its status code tells what went wrong.
TEST(FacadeGet, A404GivesNetworkErrorAndNoBody)
{
    MockURLSession session;
    session.nextData = QByteArray("not found page");
    session.setHttpURLResponse(404);
    const GetAnswer answer = getThrough(session);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.data, std::nullopt);
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->statusCode, 404);
    EXPECT_EQ(answer.error, ExtendedError::NetworkError);
    // A URL session task does nothing until it is resumed, so get must start the one it creates.
    EXPECT_TRUE(session.nextDataTask->resumeWasCalled());
}

// The error outweighs the rest: although the status is 200 and some bytes arrived, the caller gets
// no data, since the body may be cut short.
TEST(FacadeGet, ATransportErrorBecomesNetworkError)
{
    MockURLSession session;
    session.nextData = QByteArray("partial");
    session.setHttpURLResponse(200);
    session.nextError = URLError{};
    const GetAnswer answer = getThrough(session);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.data, std::nullopt);
    EXPECT_EQ(answer.error, ExtendedError::NetworkError);
}

}  // namespace

// The two log lines are written from different source files, yet both must carry the class name,
// the public function's name and the line of the statement that wrote them.
TEST_F(FacadeTest, LinesNameTheFileFunctionAndLineThatLogged)
{
    CorvaneRestApiServices services(session);
    const QString logFolder = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    // One call writes both lines, the entry and the exit.
    services.GetLoggedInUserProfile();

    const QString content = QString::fromUtf8(CorvaneTest::loggedContent(logFolder));
    // Both under the class's main file; the entry line at the statement of the
    // shared frame that writes it.
    const struct {
        const char* text;
        const char* source;
        const char* statement;
    } lines[] = {
        {"\"Enter GetLoggedInUserProfile \"", "CorvaneRestApiServices.h", "log(enter, "},
        {"\"Exit GetLoggedInUserProfile \"", "CorvaneRestApiServicesOperations.cpp", "\"Exit GetLoggedInUserProfile \""},
    };
    for (const auto& line : lines) {
        const int number =
            CorvaneTest::sourceLineOf(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../Rest/") + line.source, line.statement);
        // Without a line number the text below could not be built, so a statement that cannot be
        // found ends the test and is named.
        ASSERT_GT(number, 0) << line.statement;
        const QString expected = QStringLiteral("<REST> CorvaneRestApiServices GetLoggedInUserProfile()[%1]: %2")
                                     .arg(number).arg(QLatin1String(line.text));
        EXPECT_TRUE(content.contains(expected)) << expected.toStdString() << "\n" << content.toStdString();
    }
}
