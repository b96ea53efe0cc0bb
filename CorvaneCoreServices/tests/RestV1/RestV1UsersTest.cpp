/*
 * Checks how user queries treat the session that Global and the keychain hold, against a test
 * server. The parameterized test signs in, makes a client, plants one faulty reply and then asks,
 * comparing the returned state and what is left of the session with its table row. The other tests
 * let the server answer normally and check which Global values a reply overwrites.
 */
#include "RestV1ServerTest.h"

#include "Support/SessionEndCases.h"

namespace {

using namespace CorvaneTest::SessionEnd;

// The last column follows the HTTP status, not the returned state. A 401 with an HTML body gives
// Error and still ends the session, while a 502 with the same body gives Error and keeps it.
const Case kEndCases[] = {
    {"UnauthorizedJsonOnMe", Query::Me, userFault(Query::Me, 401, kErrorBody), ApiReturnState::UnAuthorized, true},
    {"UnauthorizedHtmlOnMe", Query::Me, userFault(Query::Me, 401, kHtml, "text/html"), ApiReturnState::Error, true},
    {"UnauthorizedOnUserName", Query::UserName, userFault(Query::UserName, 401, kErrorBody),
     ApiReturnState::UnAuthorized, true},
    {"NotFoundOnUserName", Query::UserName, userFault(Query::UserName, 404, kErrorBody), ApiReturnState::Failure, false},
    {"ServerErrorOnMe", Query::Me, userFault(Query::Me, 500, kErrorBody), ApiReturnState::Failure, false},
    {"BadGatewayHtmlOnMe", Query::Me, userFault(Query::Me, 502, kHtml, "text/html"), ApiReturnState::Error, false},
    {"MemberBesideDataOnMe", Query::Me, userFault(Query::Me, 200, R"({"data":{"user_id":"JDOE"},"total":1})"),
     ApiReturnState::None, false},
    {"ClosedConnectionOnMe", Query::Me, closedConnection(Query::Me), ApiReturnState::Error, false},
};

class RestV1SessionEnd : public RestV1ServerTest, public testing::WithParamInterface<Case> {};

TEST_P(RestV1SessionEnd, OnlyARejectedTokenEndsTheSession)
{
    const Case& row = GetParam();
    const QString token = signIn();
    // The client is discovered before the fault is planted, so its set-up requests cannot run into
    // it.
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    ASSERT_EQ(keychainToken(), token);
    ASSERT_TRUE(server.addFault(row.fault));

    const ApiReturnState state = call([&] { return ask(*client, row.query); });

    EXPECT_EQ(state, row.state);
    expectSessionAfter(row, token);
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV1SessionEnd, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RestV1Users : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        RestV1ServerTest::SetUp();
        signIn();
        // Differs from the full name the server holds, so a test can tell a written value from an
        // untouched one.
        Global::setFullUserName(QStringLiteral("Jane"));
    }
};

TEST_F(RestV1Users, CurrentUserPublishesItsIdAndFullName)
{
    const UserTitleResult result = call([&] { return discoveredClient()->getCurrentUserInformation(); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.userTitle, "JDOE");
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
    const QList<QJsonObject> requests = requestsTo("GET", "/api/v1/users/me");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(headerOf(requests[0], "Set-Cookie"), "X-Auth-Token=" + Global::SAMLToken() + ";");
}

TEST_F(RestV1Users, AnotherUsersNameChangesNoSessionValue)
{
    const UserNameResult result = call([&] { return discoveredClient()->getCurrentUserName("RROE"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.userName, "Richard Roe");
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane");
}

// "jdoe" has to match the session's "JDOE" regardless of case, yet UserID keeps its original
// spelling.
TEST_F(RestV1Users, TheSessionsOwnNameInOtherLettersBecomesItsFullName)
{
    const UserNameResult result = call([&] { return discoveredClient()->getCurrentUserName("jdoe"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.userName, "Jane Doe");
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
}

}  // namespace
