#include "RestV1ServerTest.h"

#include "Foundation/KeychainWrapper.h"

namespace {

enum class Query { Me, UserName };

struct EndCase {
    const char* name;
    Query query;
    QJsonObject fault;
    ApiReturnState state;
    bool ended;
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

QJsonObject userFault(Query query, int status, const QByteArray& body, const QString& contentType = "application/json")
{
    return QJsonObject{{"method", "GET"},
                       {"path", query == Query::Me ? "^/api/v1/users/me$" : "^/api/v1/users/RROE$"},
                       {"status", status},
                       {"body", QString::fromUtf8(body)},
                       {"content_type", contentType}};
}

const QByteArray kErrorBody = R"({"error":{"code":"E","message":"refused"}})";
const QByteArray kHtml = "<html><body>Gateway</body></html>";

const EndCase kEndCases[] = {
    {"UnauthorizedJsonOnMe", Query::Me, userFault(Query::Me, 401, kErrorBody), ApiReturnState::UnAuthorized, true},
    {"UnauthorizedHtmlOnMe", Query::Me, userFault(Query::Me, 401, kHtml, "text/html"), ApiReturnState::Error, true},
    {"UnauthorizedOnUserName", Query::UserName, userFault(Query::UserName, 401, kErrorBody),
     ApiReturnState::UnAuthorized, true},
    {"NotFoundOnUserName", Query::UserName, userFault(Query::UserName, 404, kErrorBody), ApiReturnState::Failure, false},
    {"ServerErrorOnMe", Query::Me, userFault(Query::Me, 500, kErrorBody), ApiReturnState::Failure, false},
    {"BadGatewayHtmlOnMe", Query::Me, userFault(Query::Me, 502, kHtml, "text/html"), ApiReturnState::Error, false},
    {"MemberBesideDataOnMe", Query::Me, userFault(Query::Me, 200, R"({"data":{"user_id":"JDOE"},"total":1})"),
     ApiReturnState::None, false},
    {"ClosedConnectionOnMe", Query::Me, QJsonObject{{"method", "GET"}, {"path", "^/api/v1/users/me$"}, {"close", true}},
     ApiReturnState::Error, false},
};

QString keychainToken()
{
    return KeychainWrapper().find(NotificationController::keychainItemKeySessionID).value_or(QString());
}

class RestV1SessionEnd : public RestV1ServerTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RestV1SessionEnd, OnlyARejectedTokenEndsTheSession)
{
    const EndCase& row = GetParam();
    const QString token = signIn();
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    ASSERT_EQ(keychainToken(), token);
    ASSERT_TRUE(server.addFault(row.fault));

    const ApiReturnState state = call([&] {
        return row.query == Query::Me ? client->getCurrentUserInformation().state
                                      : client->getCurrentUserName("RROE").state;
    });

    EXPECT_EQ(state, row.state);
    EXPECT_EQ(Global::SAMLToken(), row.ended ? QString() : token);
    EXPECT_EQ(keychainToken(), row.ended ? QString() : token);
}

INSTANTIATE_TEST_SUITE_P(Replies, RestV1SessionEnd, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RestV1Users : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        RestV1ServerTest::SetUp();
        signIn();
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

TEST_F(RestV1Users, TheSessionsOwnNameInOtherLettersBecomesItsFullName)
{
    const UserNameResult result = call([&] { return discoveredClient()->getCurrentUserName("jdoe"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.userName, "Jane Doe");
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::FullUserName(), "Jane Doe");
}

}  // namespace
