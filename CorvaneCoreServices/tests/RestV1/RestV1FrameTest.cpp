/*
 * Checks how the v1 client turns replies into results, with a scripted session in place of the
 * network. The tests of operations queue their replies first, run the operation through call(),
 * and then compare the result or the recorded requests. Two tables cover two ways of judging a
 * reply: login and logout need a body that parses as JSON before the status counts, while the
 * status-first frame looks at the status before the body. The remaining tests cover transport
 * errors, the contents of requests, the choice of the error message and what the setters leave
 * alone.
 */
#include "RestV1ScriptedTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using CorvaneTest::completesWithin;

namespace {

// ---- The reply table: statuses by bodies ----

struct Body {
    const char* name;
    QByteArray text;
    // Whether the text parses as JSON. If it does not, the expected state is Error whatever the
    // status, and the two texts below are not used.
    bool json;
    QString errorCode;
    QString errorDescription;
};

// ErrorObject has an empty detailed_error_message, so "Boom" is taken before "Code boom". In
// NumericCode the code 42 is no string and gives an empty error code, while its message is still
// read. Array parses and is therefore judged by its status, but it has no members to take texts
// from.
const Body kBodies[] = {
    {"ErrorObject", R"({"error":{"code":"E42","detailed_error_message":"","message":"Boom","code_message":"Code boom"}})",
     true, "E42", "Boom"},
    {"TopLevelMembers", R"({"code":"T1","code_message":"Top"})", true, "T1", "Top"},
    {"NumericCode", R"({"error":{"code":42,"message":"Num"}})", true, "", "Num"},
    {"Array", "[1,2]", true, "", ""},
    {"Html", "<html><body>Bad gateway</body></html>", false, "", ""},
    {"Empty", "", false, "", ""},
};

// The states expected for bodies that parse. A 404 with the Array body makes the login a Failure,
// while a 404 with the Html body makes it an Error.
struct Status {
    int code;
    ApiReturnState login;
    ApiReturnState logout;
};

// A 200 login without a token opened no session; a logout refused otherwise than by 401 decides nothing.
const Status kStatuses[] = {
    {200, ApiReturnState::Failure, ApiReturnState::Success},
    {401, ApiReturnState::UnAuthorized, ApiReturnState::UnAuthorized},
    {403, ApiReturnState::Failure, ApiReturnState::None},
    {404, ApiReturnState::Failure, ApiReturnState::None},
    {500, ApiReturnState::Failure, ApiReturnState::None},
    {204, ApiReturnState::Failure, ApiReturnState::None},
};

// Asks Qt for the parse error number instead of writing it down, so the expectation follows the Qt
// in use. The parsed document is dropped; a text that parses would give "0".
QString parseErrorCodeOf(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return QString::number(int(error.error));
}

// Runs with each pairing of the six statuses and six bodies, so the login test and the logout test
// have 36 cases each.
class RestV1FrameReplies : public ScriptedV1Test, public testing::WithParamInterface<std::tuple<Status, Body>> {
protected:
    const Status& status() const { return std::get<0>(GetParam()); }
    const Body& body() const { return std::get<1>(GetParam()); }
    ScriptedURLSession::Reply reply() const { return ScriptedURLSession::Reply::json(status().code, body().text); }

    // The texts a result carries when its state comes from the error body.
    void expectTexts(const QString& code, const QString& description, bool fromBody) const
    {
        // Comes first because a body that does not parse decides the texts under any status. The
        // description's wording is left open; it only has to be there.
        if (!body().json) {
            EXPECT_EQ(code, parseErrorCodeOf(body().text));
            EXPECT_FALSE(description.isEmpty());
        } else if (fromBody) {
            EXPECT_EQ(code, body().errorCode);
            EXPECT_EQ(description, body().errorDescription);
        } else {
            // The reply parsed but its texts are withheld, as for a logout refused with 403. Qt
            // compares a null string equal to an empty one, so either passes.
            EXPECT_EQ(code, QString());
            EXPECT_EQ(description, QString());
        }
    }
};

TEST_P(RestV1FrameReplies, LoginGivesTheStateAndTexts)
{
    // Both kinds of login must judge a reply alike, so they share one set of expectations.
    for (const bool network : {false, true}) {
        session.enqueue(reply());
        const LoginResult result = call([&] { return network ? client->networkLogin() : client->login(); });
        EXPECT_EQ(result.state, body().json ? status().login : ApiReturnState::Error) << "network " << network;
        EXPECT_EQ(result.token, QString());
        EXPECT_FALSE(result.loginStatus);
        // A login takes its texts from the body under any status. Even a 200 with ErrorObject has
        // no token and gives Failure with "E42" and "Boom".
        expectTexts(result.errorCode, result.errorDescription, true);
    }
}

TEST_P(RestV1FrameReplies, LogoutGivesTheStateAndTexts)
{
    session.enqueue(reply());
    const StatusResult result = call([&] { return client->logOut(); });
    EXPECT_EQ(result.state, body().json ? status().logout : ApiReturnState::Error);
    // Needs both a 200 and a body that parses: a 204 or a 200 with HTML leaves the status false.
    EXPECT_EQ(result.status, body().json && status().code == 200);
    // Only a 401 passes the server's texts on. A 403 with ErrorObject gives the state None and two
    // empty texts.
    expectTexts(result.errorCode, result.errorDescription, status().code == 401);
}

INSTANTIATE_TEST_SUITE_P(StatusesAndBodies, RestV1FrameReplies,
                         testing::Combine(testing::ValuesIn(kStatuses), testing::ValuesIn(kBodies)),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; a 404 with Html becomes "Status404Html".
                             return "Status" + std::to_string(std::get<0>(info.param).code) + std::get<1>(info.param).name;
                         });

// ---- The status-first frame of the lock-style operations and downloads ----

// Runs one request through the status-first frame, as those operations will.
class StatusFirstProbe : public RestApiVersion1 {
public:
    using RestApiVersion1::RestApiVersion1;

    struct Outcome {
        StatusResult result;
        // What readStatusFirst returned: true when the operation may go on to read the body
        // itself. It stays false if the callback is not called.
        bool readsBody = false;
    };

    // `described` is what the operation's own lookup finds for a refusal.
    Outcome probe(const QString& described)
    {
        Outcome outcome;
        StatusFirst lines;
        // Captures the text by value and ignores the JSON it is given, so the row alone decides
        // what the lookup finds.
        lines.describeFailure = [described](const QJsonValue&) { return described; };
        const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), QStringLiteral("LIB!1234.2"), QStringLiteral("lock")});
        // The callback writes into the local outcome through a reference, so it has to run before
        // exchange returns.
        exchange(frameRequest(*url, "POST", TokenForm::Header), [&](const Reply& reply) {
            outcome.readsBody = readStatusFirst(RestReply::stateOf(outcome.result), reply, lines);
        });
        return outcome;
    }
};

struct StatusFirstCase {
    const char* name;
    ScriptedURLSession::Reply reply;
    QString described;
    bool readsBody;
    ApiReturnState state;
    // "{code}" stands for the parse error number of the row's own body; the description is then
    // not compared, since Qt words it.
    QString errorCode;
    QString errorDescription;
};

void PrintTo(const StatusFirstCase& c, std::ostream* out) { *out << c.name; }

// Sets the status and the body alone; the other fields of the reply keep their defaults.
ScriptedURLSession::Reply bytes(int status, const QByteArray& body)
{
    ScriptedURLSession::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

const QByteArray kRefusal = R"({"error":{"code":"E403","message":"Locked by RROE"}})";

// A 200 hands the body over unparsed, so "%PDF-1.4" is no error and the state stays None. On a 403
// a text from the operation's lookup replaces the body's message and leaves the code empty, while
// an empty lookup falls back to "E403" and its message. On a 401 the lookup has no say. A 204 does
// not count as success here: its empty body fails to parse and gives Error.
const StatusFirstCase kStatusFirstCases[] = {
    {"SuccessBodyIsNotParsed", bytes(200, "%PDF-1.4"), "", true, ApiReturnState::None, "", ""},
    {"EmptySuccess", bytes(200, ""), "", true, ApiReturnState::None, "", ""},
    {"Unauthorized", ScriptedURLSession::Reply::json(401, kRefusal), "ignored on 401", false, ApiReturnState::UnAuthorized,
     "E403", "Locked by RROE"},
    {"RefusalByTheErrorBody", ScriptedURLSession::Reply::json(403, kRefusal), "", false, ApiReturnState::Failure, "E403",
     "Locked by RROE"},
    {"RefusalByTheOperationsLookup", ScriptedURLSession::Reply::json(403, kRefusal), "#1234.v2 | LIB | Report", false,
     ApiReturnState::Failure, "", "#1234.v2 | LIB | Report"},
    {"RefusalInHtml", bytes(500, "<html></html>"), "", false, ApiReturnState::Error, "{code}", ""},
    {"NoContent", bytes(204, ""), "", false, ApiReturnState::Error, "{code}", ""},
    {"TransportError", ScriptedURLSession::Reply::transportError(), "", false, ApiReturnState::Error, "",
     "Could not connect to the server."},
};

class RestV1FrameStatusFirst : public ScriptedV1Test, public testing::WithParamInterface<StatusFirstCase> {};

TEST_P(RestV1FrameStatusFirst, DecidesByTheStatusBeforeTheBody)
{
    const StatusFirstCase& row = GetParam();
    // Shares the fixture's session, so the probe's request takes the reply queued below.
    StatusFirstProbe probe(session);
    session.enqueue(row.reply);
    const StatusFirstProbe::Outcome outcome = call([&] { return probe.probe(row.described); });
    EXPECT_EQ(outcome.readsBody, row.readsBody);
    EXPECT_EQ(outcome.result.state, row.state);
    // The body is dereferenced only for "{code}" rows, whose replies come from bytes(), which sets
    // one.
    EXPECT_EQ(outcome.result.errorCode, row.errorCode == "{code}" ? parseErrorCodeOf(*row.reply.body) : row.errorCode);
    if (row.errorCode != "{code}") {
        EXPECT_EQ(outcome.result.errorDescription, row.errorDescription);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV1FrameStatusFirst, testing::ValuesIn(kStatusFirstCases),
                         [](const auto& info) { return std::string(info.param.name); });

using RestV1FrameOutcomes = ScriptedV1Test;

TEST_F(RestV1FrameOutcomes, TransportErrorIsAnErrorWithItsDescription)
{
    // One reply for each of the two operations below; the login uses up the first.
    session.enqueue(ScriptedURLSession::Reply::transportError());
    session.enqueue(ScriptedURLSession::Reply::transportError());
    const LoginResult login = call([&] { return client->login(); });
    const StatusResult logout = call([&] { return client->logOut(); });
    // The two results have different types, so their common fields are put into tuples to pass
    // through the same checks.
    for (const auto& [state, code, description] :
         {std::tuple{login.state, login.errorCode, login.errorDescription},
          std::tuple{logout.state, logout.errorCode, logout.errorDescription}}) {
        EXPECT_EQ(state, ApiReturnState::Error);
        EXPECT_EQ(code, QString());
        EXPECT_EQ(description, "Could not connect to the server.");
    }
}

TEST_F(RestV1FrameOutcomes, LoginWithTokenSucceedsAndNamesTheServer)
{
    // Emptied first, so that the name found after a login was put there by it.
    Global::setServerName(QString());
    for (const bool network : {false, true}) {
        // The characters +, / and = would be changed by URL encoding; the token must come out
        // exactly as sent.
        session.enqueue(ScriptedURLSession::Reply::json(200, R"({"X-Auth-Token":"tok+/=1","user":"JDOE"})"));
        const LoginResult result = call([&] { return network ? client->networkLogin() : client->login(); });
        EXPECT_EQ(result.state, ApiReturnState::Success);
        EXPECT_EQ(result.token, "tok+/=1");
        EXPECT_FALSE(result.loginStatus);
        EXPECT_EQ(result.errorCode, QString());
        EXPECT_EQ(result.errorDescription, QString());
        EXPECT_EQ(client->SERVER_NAME, "127.0.0.1:1");
        EXPECT_EQ(Global::ServerName(), "127.0.0.1:1");
    }
}

TEST_F(RestV1FrameOutcomes, RequestsCarryWhatEachOperationSends)
{
    // The typed password is expected in the network login alone. The plain login still sends
    // "jane-secret", and neither of them sends "OTHER" as the user.
    client->setLoginID(QStringLiteral("OTHER"), QStringLiteral("typed-secret"));
    // The replies only let the operations finish. Their results are not looked at, as "{}" holds
    // no token and the logins do not succeed.
    for (int i = 0; i < 3; ++i)
        session.enqueue(ScriptedURLSession::Reply::json(200, "{}"));
    call([&] { return client->login(); });
    call([&] { return client->networkLogin(); });
    call([&] { return client->logOut(); });

    const std::vector<URLRequest> requests = session.requests();
    // Stops the test here, because the checks below index the list.
    ASSERT_EQ(requests.size(), 3u);
    const struct {
        QString url;
        QString password;
    } logins[] = {{"https://127.0.0.1:1/api/v1/session/login", "jane-secret"},
                  {"https://127.0.0.1:1/api/v1/session/network-login", "typed-secret"}};
    for (size_t i = 0; i < 2; ++i) {
        const URLRequest& request = requests[i];
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.url.toString(), logins[i].url);
        EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
        EXPECT_EQ(request.headers.value("Accept"), "application/json");
        // The client does hold a token, as the logout below sends it, but a login must not carry
        // it.
        EXPECT_FALSE(request.headers.contains("X-Auth-Token"));
        EXPECT_FALSE(request.headers.contains("Set-Cookie"));
        EXPECT_TRUE(request.redirectsStayInOrigin);
        // The bodies are compared byte for byte. QJsonObject keeps its keys sorted, so the order
        // in which the members are listed here does not matter.
        EXPECT_EQ(request.body, QJsonDocument(QJsonObject{{"user_id", "JDOE"},
                                                          {"password", logins[i].password},
                                                          {"application_name", Global::ApplicationName()}})
                                    .toJson(QJsonDocument::Compact));
    }
    EXPECT_EQ(requests[2].url.toString(), "https://127.0.0.1:1/api/v1/session/logout");
    EXPECT_EQ(requests[2].headers.value("X-Auth-Token"), "session-token");
    EXPECT_EQ(requests[2].body, "{}");
    EXPECT_TRUE(requests[2].redirectsStayInOrigin);
}

TEST_F(RestV1FrameOutcomes, ErrorBodyReadingTakesTheFirstMessageAndJoinsNothing)
{
    // All three messages are filled, so "Detail" shows that detailed_error_message comes first.
    // The same members are then read inside "error" and at the top level.
    const QJsonObject all{{"code", "E1"}, {"detailed_error_message", "Detail"}, {"message", "M"}, {"code_message", "CM"}};
    EXPECT_EQ(client->getErrorInfo(QJsonObject{{"error", all}}), (RestApiVersion1::ErrorInfo{"E1", "Detail"}));
    EXPECT_EQ(client->getErrorInfo(all), (RestApiVersion1::ErrorInfo{"E1", "Detail"}));
    // An "error" that is no object is passed over and the top level is read instead; there is no
    // code there, so the code is empty.
    EXPECT_EQ(client->getErrorInfo(QJsonObject{{"error", "text"}, {"message", "Top"}}), (RestApiVersion1::ErrorInfo{"", "Top"}));
    EXPECT_EQ(client->getErrorInfo(QJsonValue("text")), RestApiVersion1::ErrorInfo{});
    // A number and an empty string do not count as messages, so the search moves on to the last
    // member.
    EXPECT_EQ(client->getErrorMessage(QJsonObject{{"detailed_error_message", 3}, {"message", ""}, {"code_message", "CM"}}), "CM");
}

TEST_F(RestV1FrameOutcomes, SettersKeepTheirValuesOnTheClientOnly)
{
    client->setUserID(QStringLiteral("RROE"));
    // setUserID changes the author and the operator, while USERID and UserFullName keep the user
    // the client was made for.
    EXPECT_EQ(client->AUTHOR, "RROE");
    EXPECT_EQ(client->OPERATOR, "RROE");
    EXPECT_EQ(client->USERID, "JDOE");
    EXPECT_EQ(client->UserFullName, "JDOE");
    client->setServerName(QStringLiteral("elsewhere"));
    EXPECT_EQ(client->SERVER_NAME, "elsewhere");
    // The new name stays on the client; the session's server address is not touched.
    EXPECT_EQ(Global::ServerURL(), "127.0.0.1:1");
}

}  // namespace
