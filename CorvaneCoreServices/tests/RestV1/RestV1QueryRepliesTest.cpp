/*
 * Feeds prepared replies to the version-1 queries and checks which state and texts each shape
 * turns into. A row of kReplyCases names a query, a reply and the expected Outcome. The
 * parameterized test signs in, makes a client, plants the reply as a server fault and sends the
 * query through run(), which reduces the different result types to one Outcome. Several rows give
 * the same reply to different queries, because the queries do not treat it alike.
 */
#include "RestV1ServerTest.h"

#include "Foundation/Constants.h"

namespace {

// What every query's result says, whatever its other members.
struct Outcome {
    ApiReturnState state;
    QString errorCode;
    QString errorDescription;
    QString message;
};

// A value added here needs its case in run(); without one its rows would be compared with an empty
// Outcome.
enum class Query {
    LatestVersion, CheckedOut, UnlockAllowed, NewVersionAllowed, AddContent, FolderID, FolderPath, Profile,
    EditDateAndSize, Databases, CheckOutList
};

// The fixed ids matter to the rows: the reference text in kReference is built from LIB!123.4.
Outcome run(RestApiProtocol& client, Query query)
{
    // Generic lambdas, since the result types share member names. This one leaves message empty,
    // so a row for its queries has to expect "" there; withMessage copies the member as well.
    const auto outcome = [](const auto& r) { return Outcome{r.state, r.errorCode, r.errorDescription, {}}; };
    const auto withMessage = [](const auto& r) { return Outcome{r.state, r.errorCode, r.errorDescription, r.message}; };
    switch (query) {
    case Query::LatestVersion:
        return outcome(client.getLatestVersion("LIB!123.4"));
    case Query::CheckedOut:
        return withMessage(client.isDocumentCheckedOut("LIB!123.4"));
    case Query::UnlockAllowed:
        return outcome(client.isUnLockAllowed("LIB!123.4"));
    case Query::NewVersionAllowed:
        return outcome(client.isNewVersionAllowed("LIB!123.4"));
    case Query::AddContent:
        return withMessage(client.addContentOperationAllowed("LIB!79"));
    case Query::FolderID:
        return withMessage(client.getFolderID("LIB!123.4"));
    case Query::FolderPath:
        return withMessage(client.getFolderPath("LIB!77"));
    case Query::Profile:
        return outcome(client.getDocumentProfile("LIB!123.4"));
    case Query::EditDateAndSize:
        return withMessage(client.getDocumentEditDateAndSize("LIB!123.4"));
    case Query::Databases:
        return outcome(client.getDatabases());
    case Query::CheckOutList:
        return outcome(client.getAllCheckoutdocumentsforUser());
    }
    // Not reached by the enumerators above, each of which returns from its case.
    return {};
}

// Rows fill the members by position, so contentType stands last with a default, and the rows with
// an HTML body are the ones that name it.
struct ReplyCase {
    const char* name;
    Query query;
    int status;  // 0: the server closes the connection
    const char* body;
    Outcome expected;  // "{parse}" / "{any}": some text
    const char* contentType = "application/json";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplyCase. Without it a failure would print the row as raw bytes.
void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

// The code and message reach errorCode and errorDescription as E1 and No rights, save for a 404 on
// isDocumentCheckedOut().
constexpr const char* kErrorObject = R"({"error":{"code":"E1","message":"No rights"}})";
// A message outside an error object brings no code; the queries that get this body put a reference
// to the document in message.
constexpr const char* kTopLevelMessage = R"({"message":"Locked"})";
// A body that is not JSON outweighs the status: with it a 401 ends as Error, not as UnAuthorized.
constexpr const char* kHtml = "<html><body>Sign in</body></html>";
// Made from LIB!123.4: number 123, version 4, library LIB, and nothing after the last bar. This
// string and the next must stay above the table, because objects at namespace scope are
// initialized in the order of the file and the rows copy both.
const QString kReference = QStringLiteral("#123.v4 | LIB | ");
// Replaces the server's code and message when isDocumentCheckedOut() gets a 404;
// getLatestVersion() passes E1 and No rights through for the same reply.
const QString kNotFound = Constants::DocumentNotFoundError();

// None stands for a 200 whose JSON lacks the expected shape, and comes without texts. One member
// can be enough: "unlock":true under data is a success by itself, but "total":1 beside data turns
// it into None. The checkout list instead reports Failure with a text for a number it cannot use,
// such as 4.7e40 or version -3. For the folder id an empty list is a Failure, a path without a
// folder None. On addContentOperationAllowed() a 403 repeats the error text in message, while a
// 401 leaves message empty.
const ReplyCase kReplyCases[] = {
    {"MemberBesideDataNotAnObject", Query::UnlockAllowed, 200, R"({"data":{"unlock":true},"total":1})",
     {ApiReturnState::None, "", "", ""}},
    {"PathMemberBesideDataNotAnObject", Query::FolderPath, 200,
     R"({"data":{"name":"Matters","workspace_name":"","database":"LIB"},"count":1})", {ApiReturnState::None, "", "", ""}},
    {"IdAsNumber", Query::LatestVersion, 200, R"({"data":{"id":5}})", {ApiReturnState::None, "", "", ""}},
    {"SizeAsText", Query::EditDateAndSize, 200, R"({"data":{"size":"12","edit_date":"2024-01-02T03:04:05+0000"}})",
     {ApiReturnState::None, "", "", ""}},
    {"NegativeSize", Query::EditDateAndSize, 200, R"({"data":{"size":-1,"edit_date":"2024-01-02T03:04:05+0000"}})",
     {ApiReturnState::None, "", "", ""}},
    {"FlagAsText", Query::NewVersionAllowed, 200, R"({"data":{"create_new_version":"true"}})",
     {ApiReturnState::None, "", "", ""}},
    {"DocumentNumberAsText", Query::CheckOutList, 200,
     R"({"data":[{"name":"Report","extension":"docx","document_number":"1234","version":2}]})",
     {ApiReturnState::Failure, "", "{any}", ""}},
    {"DocumentNumberPastTheIntegers", Query::CheckOutList, 200,
     R"({"data":[{"name":"Report","extension":"docx","document_number":4.7e40,"version":2}]})",
     {ApiReturnState::Failure, "", "{any}", ""}},
    {"DocumentNumberAtTheLowestInteger", Query::CheckOutList, 200,
     R"({"data":[{"name":"Report","extension":"docx","document_number":-9223372036854775808,"version":2}]})",
     {ApiReturnState::Failure, "", "{any}", ""}},
    {"NegativeVersion", Query::CheckOutList, 200,
     R"({"data":[{"name":"Report","extension":"docx","document_number":1234,"version":-3}]})",
     {ApiReturnState::Failure, "", "{any}", ""}},
    {"IsInUseAlone", Query::CheckedOut, 200,
     R"({"data":{"is_checked_out":true,"name":"Report","is_in_use":true,"extension":"docx","access":"read",)"
     R"("operator":"JDOE","author":"JDOE"}})",
     {ApiReturnState::None, "", "", ""}},
    {"EmptyFolderPath", Query::FolderID, 200, R"({"data":[]})", {ApiReturnState::Failure, "", "", ""}},
    {"NoFolderOnThePath", Query::FolderID, 200, R"({"data":[[{"id":"LIB!1","wstype":"workspace"}]]})",
     {ApiReturnState::None, "", "", ""}},
    {"NotFoundOnCheckedOut", Query::CheckedOut, 404, kErrorObject, {ApiReturnState::Failure, "", kNotFound, ""}},
    {"NotFoundOnLatestVersion", Query::LatestVersion, 404, kErrorObject, {ApiReturnState::Failure, "E1", "No rights", ""}},
    {"TopLevelMessageOnCheckedOut", Query::CheckedOut, 500, kTopLevelMessage,
     {ApiReturnState::Failure, "", "Locked", kReference}},
    {"TopLevelMessageOnFolderID", Query::FolderID, 500, kTopLevelMessage, {ApiReturnState::Failure, "", "Locked", kReference}},
    {"TopLevelMessageOnEditDate", Query::EditDateAndSize, 500, kTopLevelMessage,
     {ApiReturnState::Failure, "", "Locked", kReference}},
    {"ErrorObjectOnFolderID", Query::FolderID, 500, kErrorObject, {ApiReturnState::Failure, "E1", "No rights", ""}},
    {"ErrorObjectOnFolderPath", Query::FolderPath, 500, kErrorObject,
     {ApiReturnState::Failure, "E1", "No rights", "No rights"}},
    {"ForbiddenOnAddContent", Query::AddContent, 403, kErrorObject,
     {ApiReturnState::Failure, "E1", "No rights", "No rights"}},
    {"UnauthorizedOnAddContent", Query::AddContent, 401, kErrorObject,
     {ApiReturnState::UnAuthorized, "E1", "No rights", ""}},
    {"UnauthorizedOnCheckedOut", Query::CheckedOut, 401, kErrorObject,
     {ApiReturnState::UnAuthorized, "E1", "No rights", ""}},
    {"UnauthorizedOnCheckOutList", Query::CheckOutList, 401, kErrorObject,
     {ApiReturnState::UnAuthorized, "E1", "No rights", ""}},
    {"UnauthorizedHtmlOnProfile", Query::Profile, 401, kHtml, {ApiReturnState::Error, "{parse}", "{any}", ""}, "text/html"},
    {"UnauthorizedHtmlOnDatabases", Query::Databases, 401, kHtml, {ApiReturnState::Error, "{parse}", "{any}", ""},
     "text/html"},
    {"ConnectionClosedOnDatabases", Query::Databases, 0, "", {ApiReturnState::Error, "", "{any}", ""}},
    {"ConnectionClosedOnAddContent", Query::AddContent, 0, "", {ApiReturnState::Error, "", "{any}", ""}},
};

// Both placeholders ask just for a text that is not empty, for wording the rows do not fix. An
// expected "" is compared exactly and so demands that no text was set.
void expectText(const QString& actual, const QString& expected, const char* what)
{
    if (expected == "{parse}" || expected == "{any}")
        EXPECT_FALSE(actual.isEmpty()) << what;
    else
        EXPECT_EQ(actual, expected) << what;
}

// WithParamInterface adds the parameter to a fixture that is already a testing::Test;
// TestWithParam would bring in a second Test base. The server is a member of the fixture and so
// new for each row, which keeps a fault from reaching the next row.
class RestV1QueryReplies : public RestV1ServerTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(RestV1QueryReplies, GiveTheStateAndTextsOfTheirShape)
{
    const ReplyCase& row = GetParam();
    signIn();
    // The pattern is open at its end, so one fault serves whichever query the row sends.
    QJsonObject fault{{"path", "^/api/v1/(documents|folders|databases)"}};
    if (row.status == 0) {
        fault.insert("close", true);
    } else {
        fault.insert("status", row.status);
        fault.insert("body", row.body);
        fault.insert("content_type", row.contentType);
    }
    // Discovery has to be over before the fault is set, so that it meets a server without faults.
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    ASSERT_TRUE(server.addFault(fault));

    const Outcome outcome = call([&] { return run(*client, row.query); });

    EXPECT_EQ(outcome.state, row.expected.state);
    expectText(outcome.errorCode, row.expected.errorCode, "errorCode");
    expectText(outcome.errorDescription, row.expected.errorDescription, "errorDescription");
    // Compared directly, as no row has a placeholder for message.
    EXPECT_EQ(outcome.message, row.expected.message);
}

// The row's name ends the test's name, as in
// Shapes/RestV1QueryReplies.GiveTheStateAndTextsOfTheirShape/IdAsNumber, so names must be unique
// and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, RestV1QueryReplies, testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
