/*
 * Exercises locking, unlocking, print history and the check-out list of a version-2 client,
 * looking at both ends of each call. The fixture signs in and keeps the token; after a call,
 * documentState reads what the server stored and lastRequestTo reads what the client sent. The
 * parameterized suites plant a fault rule before the call, so the row's reply takes the place of
 * the server's own and the test can pin how status and body become a result.
 */
#include "RestV2TestSupport.h"

#include <QJsonDocument>

using namespace RestV2TestSupport;

namespace {

class RestV2Actions : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        token = signIn();
    }

    // The server's view of a document: lock and check-out holders, history.
    QJsonObject documentState(const QString& id) const
    {
        // Tests pass the id without a version here, LIB!1234, although the client calls name
        // LIB!1234.2.
        return server.control("GET", "/_test/documents/" + id).value("data").toObject();
    }

    // The last request the client sent to a path ending in `suffix`.
    QJsonObject lastRequestTo(const QString& suffix) const
    {
        const QList<QJsonObject> entries = requests();
        // Searches from the newest entry back, because lock and unlock share one path and a test
        // may send to it more than once.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->value("path").toString().endsWith(suffix))
                return *it;
        }
        // The fatal assertions of GoogleTest need a function returning void, so this records a
        // failure and lets the test go on with an empty object.
        ADD_FAILURE() << "no request to " << suffix.toStdString();
        return {};
    }

    // The names of the request's header fields in the order they were sent.
    static QStringList headerNames(const QJsonObject& entry)
    {
        QStringList names;
        // Each header field is an array with its name first. Lower-casing lets the order be
        // checked without regard to spelling.
        for (const QJsonValue& field : entry.value("headers").toArray())
            names.append(field.toArray().at(0).toString().toLower());
        return names;
    }

    // What signIn returned; requests must carry it in X-Auth-Token.
    QString token;
};

TEST_F(RestV2Actions, LockThenUnlockChangeTheServersLock)
{
    const StatusResult locked = call([&] { return client()->lockDocument("LIB!1234.2"); });
    EXPECT_EQ(locked.state, ApiReturnState::Success);
    EXPECT_TRUE(locked.status);
    EXPECT_EQ(documentState("LIB!1234").value("locked_by").toString(), "JDOE");
    // Has to be fetched before the unlock: both requests end in the same path, so afterwards this
    // lookup would return the DELETE.
    const QJsonObject lock = lastRequestTo("/documents/LIB!1234.2/lock");
    EXPECT_EQ(lock.value("method").toString(), "POST");

    const StatusResult unlocked = call([&] { return client()->unlockDocument("LIB!1234.2", true, "/tmp/Report.docx"); });
    EXPECT_EQ(unlocked.state, ApiReturnState::Success);
    EXPECT_TRUE(documentState("LIB!1234").value("locked_by").toString().isEmpty());
    const QJsonObject unlock = lastRequestTo("/documents/LIB!1234.2/lock");
    EXPECT_EQ(unlock.value("method").toString(), "DELETE");

    // Apart from the method the two requests must look alike: even the DELETE carries the body
    // "{}" and a JSON content type, and the token goes in its own field instead of a cookie.
    for (const QJsonObject& entry : {lock, unlock}) {
        EXPECT_EQ(entry.value("path").toString(), libraryPath("documents/LIB!1234.2/lock"));
        EXPECT_EQ(entry.value("body").toString(), "{}");
        EXPECT_EQ(header(entry, "X-Auth-Token"), token);
        EXPECT_EQ(header(entry, "Accept"), "application/json");
        EXPECT_EQ(header(entry, "Content-Type"), "application/json");
        EXPECT_FALSE(header(entry, "Set-Cookie"));
    }
}

TEST_F(RestV2Actions, UnlockSendsTheSameRequestWhateverItsOtherArguments)
{
    call([&] { return client()->unlockDocument("LIB!4711.1", false, ""); });
    const QJsonObject first = lastRequestTo("/lock");
    call([&] { return client()->unlockDocument("LIB!4711.1", true, "/home/jdoe/Budget.xlsx"); });
    const QJsonObject second = lastRequestTo("/lock");
    // The headers are compared as a whole array, so a change in their order between the two
    // unlocks would fail as well.
    for (const char* member : {"method", "path", "body", "headers"})
        EXPECT_EQ(first.value(member), second.value(member)) << member;
}

// The application name changes between the two calls, and each history entry must show the one in
// force when it was added.
TEST_F(RestV2Actions, PrintHistoryAppendsTheAuditOfTheRunningProgram)
{
    Global::setApplicationName("Corvane Application Integration");
    EXPECT_EQ(call([&] { return client()->addPrintHistory("LIB!1234.2"); }).state, ApiReturnState::Success);
    Global::setApplicationName("Corvane Agent (Mac)");
    EXPECT_EQ(call([&] { return client()->addPrintHistory("LIB!1234.2"); }).state, ApiReturnState::Success);

    const QJsonArray history = documentState("LIB!1234").value("history").toArray();
    // Fatal, because the entries at 0 and 1 are read below.
    ASSERT_EQ(history.size(), 2);
    const QJsonObject audit = history.at(0).toObject();
    EXPECT_EQ(audit.value("activity").toString(), "print");
    // The code must arrive as a JSON number; isDouble is false for the text "10".
    EXPECT_TRUE(audit.value("activity_code").isDouble());
    EXPECT_EQ(audit.value("activity_code").toInt(), 10);
    EXPECT_EQ(audit.value("application_name").toString(), "Corvane Application Integration");
    EXPECT_EQ(history.at(1).toObject().value("application_name").toString(), "Corvane Agent (Mac)");

    const QJsonObject request = lastRequestTo("/documents/LIB!1234.2/history");
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(header(request, "X-Auth-Token"), token);
    const QStringList names = headerNames(request);
    // indexOf gives -1 for an absent name, which would also pass this comparison, so the check of
    // Accept's value below is needed too.
    EXPECT_LT(names.indexOf("accept"), names.indexOf("content-type"));
    EXPECT_EQ(header(request, "Accept"), "application/json");
    // Pretty-printed: one member per line.
    EXPECT_TRUE(request.value("body").toString().contains("\n        \"activity_code\": 10"));
}

// ---- Statuses of lock, unlock and print history, from the server's fault rules ----

using Action = StatusResult (*)(RestApiProtocol&);

// One scripted reply and the result it must lead to. The fault has no path yet; the test adds that
// of the action under test.
struct ActionCase {
    const char* name;
    QJsonObject fault;  // status, body, content_type, close
    ApiReturnState state;
    QString errorCode;         // "{parse}": the code of a JSON parse error
    QString errorDescription;  // "{any}": some text
};

// GoogleTest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const ActionCase& row, std::ostream* out) { *out << row.name; }

const QJsonObject kErrorBody{{"error", QJsonObject{{"code", "E409"}, {"message", "Busy"}}}};
// Built from kErrorBody and used by the table below. Initialization within a file follows
// declaration order, so these three must stay in this sequence.
const QString kErrorText = QJsonDocument(kErrorBody).toJson(QJsonDocument::Compact);

// Status 200 is a success whatever the body, even HTML or nothing. For other statuses the body is
// parsed: a readable error object supplies code and message, with UnAuthorized for 401 and Failure
// otherwise, so 201 with E409 is a Failure. A body that does not parse gives Error, so an empty
// 201 does too. A closed connection leaves the code empty but still gives a description.
const ActionCase kActionCases[] = {
    {"OkWithHtml", {{"status", 200}, {"body", "<html>done</html>"}, {"content_type", "text/html"}},
     ApiReturnState::Success, "", ""},
    {"OkEmpty", {{"status", 200}, {"body", ""}}, ApiReturnState::Success, "", ""},
    {"CreatedWithJson", {{"status", 201}, {"body", kErrorText}}, ApiReturnState::Failure, "E409", "Busy"},
    {"CreatedEmpty", {{"status", 201}, {"body", ""}}, ApiReturnState::Error, "{parse}", "{any}"},
    {"NoContent", {{"status", 204}, {"body", ""}}, ApiReturnState::Error, "{parse}", "{any}"},
    {"UnauthorizedWithJson", {{"status", 401}, {"body", kErrorText}}, ApiReturnState::UnAuthorized, "E409", "Busy"},
    {"UnauthorizedInHtml", {{"status", 401}, {"body", "<html>login</html>"}, {"content_type", "text/html"}},
     ApiReturnState::Error, "{parse}", "{any}"},
    {"ForbiddenWithJson", {{"status", 403}, {"body", kErrorText}}, ApiReturnState::Failure, "E409", "Busy"},
    {"ConnectionClosed", {{"close", true}}, ApiReturnState::Error, "", "{any}"},
};

// Pairs a protocol call with the path pattern of its request. The lambdas capture nothing, which
// lets them convert to the plain function pointer Action.
struct NamedAction {
    const char* name;
    Action action;
    const char* path;
};

void PrintTo(const NamedAction& action, std::ostream* out) { *out << action.name; }

const NamedAction kActions[] = {
    {"Lock", [](RestApiProtocol& c) { return c.lockDocument("LIB!1234.2"); }, "/lock$"},
    {"Unlock", [](RestApiProtocol& c) { return c.unlockDocument("LIB!1234.2", true, ""); }, "/lock$"},
    {"PrintHistory", [](RestApiProtocol& c) { return c.addPrintHistory("LIB!1234.2"); }, "/history$"},
};

// Combines each of the three actions with each of the nine replies, giving 27 tests, since all
// three must read replies alike.
class RestV2ActionsStatuses : public RestV2Actions,
                              public testing::WithParamInterface<std::tuple<NamedAction, ActionCase>> {};

TEST_P(RestV2ActionsStatuses, OnlyOkSucceeds)
{
    const auto& [action, row] = GetParam();
    // A copy, because the row is const and serves all three actions, each with its own path.
    QJsonObject fault = row.fault;
    fault.insert("path", action.path);
    ASSERT_TRUE(server.addFault(fault));

    const StatusResult result = call([&] { return action.action(*client()); });

    EXPECT_EQ(result.state, row.state);
    EXPECT_EQ(result.status, row.state == ApiReturnState::Success);
    // A marker asks only for some text, so the tests do not depend on the parser's exact code or
    // wording.
    if (row.errorCode == "{parse}")
        EXPECT_FALSE(result.errorCode.isEmpty());
    else
        EXPECT_EQ(result.errorCode, row.errorCode);
    if (row.errorDescription == "{any}")
        EXPECT_FALSE(result.errorDescription.isEmpty());
    else
        EXPECT_EQ(result.errorDescription, row.errorDescription);
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV2ActionsStatuses,
                         testing::Combine(testing::ValuesIn(kActions), testing::ValuesIn(kActionCases)),
                         [](const auto& info) {
                             // Joins both names, as in "LockOkEmpty", because test names must be
                             // unique within the suite.
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// ---- The user's check-out list ----

TEST_F(RestV2Actions, CheckOutListNamesEachDocumentOfTheUser)
{
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});
    server.control("POST", "/_test/documents/LIB!4711", {{"checked_out_by", "JDOE"}});
    // Held by another user, so it must be missing from the list.
    server.control("POST", "/_test/documents/LIB!4800", {{"checked_out_by", "RROE"}});

    const DocumentListResult result = call([&] { return client()->getAllCheckoutdocumentsforUser(); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    // An entry is name, dot and extension, two spaces, "#" with the number, then "v" with the
    // version.
    EXPECT_EQ(result.documents, (QStringList{"Report.docx  #1234 v2", "Budget.xlsx  #4711 v1"}));
    const QJsonObject request = lastRequestTo("/documents/checkout");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("path").toString(), libraryPath("documents/checkout"));
    // The user travels in the body, although the request is a GET.
    EXPECT_EQ(request.value("body").toString(), R"({"user":"JDOE"})");
    EXPECT_EQ(header(request, "X-Auth-Token"), token);
}

// An empty list is also what a failure returns, so the state alone tells the two apart.
TEST_F(RestV2Actions, CheckOutListWithoutDocumentsIsAnEmptySuccess)
{
    const DocumentListResult result = call([&] { return client()->getAllCheckoutdocumentsforUser(); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.documents.isEmpty());
}

struct ListShapeCase {
    const char* name;
    const char* body;
};

void PrintTo(const ListShapeCase& row, std::ostream* out) { *out << row.name; }

// Each body is valid JSON that departs from the expected shape in one way. In "NumberAsText" the
// first element is well formed and only the second has its number as text, yet no entry may be
// returned: one bad element rejects the whole list. A version of 2.5 is refused, not rounded.
const ListShapeCase kListShapes[] = {
    {"NumberAsText",
     R"({"data":[{"name":"Report","extension":"docx","document_number":1234,"version":2},)"
     R"({"name":"Budget","extension":"xlsx","document_number":"4711","version":1}]})"},
    {"FractionalVersion", R"({"data":[{"name":"Report","extension":"docx","document_number":1234,"version":2.5}]})"},
    {"MissingExtension", R"({"data":[{"name":"Report","document_number":1234,"version":2}]})"},
    {"ElementNoObject", R"({"data":["Report.docx"]})"},
    {"DataNoArray", R"({"data":{"name":"Report"}})"},
    {"NoData", R"({"items":[]})"},
};

class RestV2ActionsListShapes : public RestV2Actions, public testing::WithParamInterface<ListShapeCase> {};

TEST_P(RestV2ActionsListShapes, AnyOtherShapeIsAFailureWithoutEntries)
{
    // Status 200 keeps the HTTP layer out of the result, so the Failure can come only from the
    // body's shape.
    ASSERT_TRUE(server.addFault({{"path", "/documents/checkout$"}, {"status", 200}, {"body", GetParam().body}}));
    const DocumentListResult result = call([&] { return client()->getAllCheckoutdocumentsforUser(); });
    EXPECT_EQ(result.state, ApiReturnState::Failure);
    EXPECT_TRUE(result.documents.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Bodies, RestV2ActionsListShapes, testing::ValuesIn(kListShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
