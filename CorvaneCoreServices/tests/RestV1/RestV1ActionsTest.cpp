/*
 * Runs the version-1 client's lock, unlock, print-history and check-out-list calls against a test
 * server and compares the returned result, the recorded request and the server's own document
 * state. The fixture signs in first and keeps the token, which the recorded headers must repeat. A
 * parameterized suite then puts made-up replies in front of the three actions to fix how a status
 * and body become a result state and error code.
 */
#include "RestV1ServerTest.h"

#include <QJsonDocument>

namespace {

class RestV1Actions : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        RestV1ServerTest::SetUp();
        token = signIn();
    }

    // Reads the document through the server's test route instead of the client, so a wrong reading
    // by the client cannot hide a missing change on the server.
    QJsonObject documentState(const QString& id) const
    {
        return server.control("GET", "/_test/documents/" + id).value("data").toObject();
    }

    QString token;
};

TEST_F(RestV1Actions, LockAndUnlockSendAnEmptyObjectAndChangeTheServersLock)
{
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    const StatusResult locked = call([&] { return client->lockDocument("LIB!1234.2"); });
    EXPECT_EQ(locked.state, ApiReturnState::Success);
    EXPECT_TRUE(locked.status);
    EXPECT_EQ(documentState("LIB!1234").value("locked_by").toString(), "JDOE");

    // The path names a file that need not exist: the unlock has to succeed on the server's answer
    // alone.
    const StatusResult unlocked = call([&] { return client->unlockDocument("LIB!1234.2", false, "/nowhere/Report.docx"); });
    EXPECT_EQ(unlocked.state, ApiReturnState::Success);
    EXPECT_TRUE(documentState("LIB!1234").value("locked_by").toString().isEmpty());

    // Lock and unlock share one route and differ in the method, POST against DELETE, so the log is
    // searched by both method and path.
    const QList<QJsonObject> locks = requestsTo("POST", "/api/v1/documents/LIB!1234.2/lock");
    const QList<QJsonObject> unlocks = requestsTo("DELETE", "/api/v1/documents/LIB!1234.2/lock");
    ASSERT_EQ(locks.size(), 1);
    ASSERT_EQ(unlocks.size(), 1);
    for (const QJsonObject& request : {locks[0], unlocks[0]}) {
        EXPECT_EQ(request.value("body").toString(), "{}");
        EXPECT_EQ(headerOf(request, "X-Auth-Token"), token);
        EXPECT_EQ(headerOf(request, "Accept"), "application/json");
        EXPECT_EQ(headerOf(request, "Content-Type"), "application/json");
        EXPECT_FALSE(headerOf(request, "Set-Cookie"));
    }
}

TEST_F(RestV1Actions, PrintHistoryRecordsTheAuditOfTheRunningProgram)
{
    // The name set here has to come back as application_name in the audit object, so it must be
    // set before the call.
    Global::setApplicationName("Corvane Application Integration");
    EXPECT_EQ(call([&] { return discoveredClient()->addPrintHistory("LIB!1234.2"); }).state, ApiReturnState::Success);

    const QJsonArray history = documentState("LIB!1234").value("history").toArray();
    ASSERT_EQ(history.size(), 1);
    const QList<QJsonObject> requests = requestsTo("POST", "/api/v1/documents/LIB!1234.2/history");
    ASSERT_EQ(requests.size(), 1);
    const QString body = requests[0].value("body").toString();
    const QJsonObject audit = QJsonDocument::fromJson(body.toUtf8()).object().value("audit").toObject();
    EXPECT_EQ(audit, (QJsonObject{{"activity", "print"}, {"activity_code", 10},
                                  {"application_name", "Corvane Application Integration"}}));
    // Parsing drops white space, so the raw text is checked as well: a key inside "audit" lies two
    // levels deep, which at four spaces a level gives the eight spaces expected here.
    EXPECT_TRUE(body.contains("\n        \"activity_code\": 10")) << body.toStdString();
    EXPECT_EQ(history.at(0).toObject().value("activity_code"), QJsonValue(10));
}

// One made-up reply and the result that an action must make of it. The fault holds no path; the
// test adds it.
struct ActionCase {
    const char* name;
    QJsonObject fault;
    ApiReturnState state;
    QString errorCode;  // "{any}": some text
};

// GoogleTest finds this overload through the argument's type and prints the row's name in failure
// messages instead of a dump of its bytes.
void PrintTo(const ActionCase& row, std::ostream* out) { *out << row.name; }

const QString kErrorText = R"({"error":{"code":"E409","message":"Busy"}})";

// Status 200 succeeds even with an HTML body, while 201 is a Failure and 204 an Error. For 401 the
// body decides: JSON with an error object gives UnAuthorized and the code E409, HTML gives Error
// with some other text. A closed connection is an Error with an empty code.
const ActionCase kActionCases[] = {
    {"OkWithHtml", {{"status", 200}, {"body", "<html>done</html>"}, {"content_type", "text/html"}},
     ApiReturnState::Success, ""},
    {"CreatedWithJson", {{"status", 201}, {"body", kErrorText}}, ApiReturnState::Failure, "E409"},
    {"NoContent", {{"status", 204}, {"body", ""}}, ApiReturnState::Error, "{any}"},
    {"UnauthorizedWithJson", {{"status", 401}, {"body", kErrorText}}, ApiReturnState::UnAuthorized, "E409"},
    {"UnauthorizedInHtml", {{"status", 401}, {"body", "<html>login</html>"}, {"content_type", "text/html"}},
     ApiReturnState::Error, "{any}"},
    {"ConnectionClosed", {{"close", true}}, ApiReturnState::Error, ""},
};

using Action = StatusResult (*)(RestApiProtocol&);
// The lambdas in the table below capture nothing, so they convert to the plain function pointer
// held here.
struct NamedAction {
    const char* name;
    Action action;
};

void PrintTo(const NamedAction& action, std::ostream* out) { *out << action.name; }

const NamedAction kActions[] = {
    {"Lock", [](RestApiProtocol& c) { return c.lockDocument("LIB!1234.2"); }},
    {"Unlock", [](RestApiProtocol& c) { return c.unlockDocument("LIB!1234.2", true, ""); }},
    {"PrintHistory", [](RestApiProtocol& c) { return c.addPrintHistory("LIB!1234.2"); }},
};

// Combines three actions with six replies, which makes 18 tests.
class RestV1ActionStatuses : public RestV1Actions,
                             public testing::WithParamInterface<std::tuple<NamedAction, ActionCase>> {};

TEST_P(RestV1ActionStatuses, OnlyOkSucceeds)
{
    const auto& [action, row] = GetParam();
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // The table row is const and shared by the three actions, so the path goes into a copy.
    QJsonObject fault = row.fault;
    // The anchored pattern limits the fault to document routes and leaves the discovery request
    // alone.
    fault.insert("path", "^/api/v1/documents/");
    ASSERT_TRUE(server.addFault(fault));

    const StatusResult result = call([&] { return action.action(*client); });

    EXPECT_EQ(result.state, row.state);
    EXPECT_EQ(result.status, row.state == ApiReturnState::Success);
    if (row.errorCode == "{any}")
        EXPECT_FALSE(result.errorCode.isEmpty());
    else
        EXPECT_EQ(result.errorCode, row.errorCode);
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV1ActionStatuses,
                         testing::Combine(testing::ValuesIn(kActions), testing::ValuesIn(kActionCases)),
                         [](const auto& info) {
                             // GoogleTest needs unique suffixes of letters, digits and
                             // underscores; joining both names gives, for example, LockOkWithHtml.
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// LIB!4800 is checked out by another user and must be missing from the list. An entry joins name,
// extension, number and version, with two spaces before the number sign.
TEST_F(RestV1Actions, CheckOutListNamesEachDocumentOfTheUser)
{
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});
    server.control("POST", "/_test/documents/LIB!4711", {{"checked_out_by", "JDOE"}});
    server.control("POST", "/_test/documents/LIB!4800", {{"checked_out_by", "RROE"}});

    const DocumentListResult result = call([&] { return discoveredClient()->getAllCheckoutdocumentsforUser(); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.documents, (QStringList{"Report.docx  #1234 v2", "Budget.xlsx  #4711 v1"}));
    const QList<QJsonObject> requests = requestsTo("GET", "/api/v1/documents/checkout");
    ASSERT_EQ(requests.size(), 1);
    // The user travels in the body although the method is GET.
    EXPECT_EQ(requests[0].value("body").toString(), R"({"user":"JDOE"})");
    EXPECT_EQ(headerOf(requests[0], "X-Auth-Token"), token);
    EXPECT_FALSE(headerOf(requests[0], "Set-Cookie"));
}

TEST_F(RestV1Actions, CheckOutListWithoutDocumentsIsAnEmptySuccess)
{
    const DocumentListResult result = call([&] { return discoveredClient()->getAllCheckoutdocumentsforUser(); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.documents.isEmpty());
}

// The extension is appended without looking at the name, so "Budget.xlsx" with extension "xlsx" is
// listed as "Budget.xlsx.xlsx".
TEST_F(RestV1Actions, CheckOutListKeepsANameThatEndsInItsExtension)
{
    ASSERT_TRUE(server.addFault(
        {{"path", "^/api/v1/documents/checkout$"},
         {"status", 200},
         {"body", R"({"data":[{"name":"Budget.xlsx","extension":"xlsx","document_number":1234,"version":2}]})"}}));
    const DocumentListResult result = call([&] { return discoveredClient()->getAllCheckoutdocumentsforUser(); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.documents, QStringList{"Budget.xlsx.xlsx  #1234 v2"});
}

}  // namespace
