/*
 * Signs out through the client and checks both the revocation request and how its replies are
 * reported. The fixture asks the server for tokens with special characters before signing in, then
 * builds the client that the tests share. The tests cover an accepted revocation, a refusal with
 * and without a body, and login calls that must stay off the network.
 */
#include "RestV2TestSupport.h"

#include "Platform/FormEncoding.h"

using namespace RestV2TestSupport;

namespace {

class RestV2SessionSignOut : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        // Has to come before signIn(), which obtains the token that this switch shapes.
        ASSERT_TRUE(server.setSwitches({{"token_alphabet", "special"}}));
        token = signIn();
        // Qualified, because the member named client hides the base class method.
        client = RestV2ServerTest::client();
        ASSERT_TRUE(client);
    }

    QString token;
    std::unique_ptr<RestApiProtocol> client;
};

TEST_F(RestV2SessionSignOut, RevokesTheFormEncodedToken)
{
    // With none of these characters the encoded and the raw token could be the same, and the body
    // check would prove nothing.
    ASSERT_TRUE(token.contains('+') || token.contains('/') || token.contains('=')) << token.toStdString();

    const StatusResult result = call([&] { return client->logOut(); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    const QJsonObject revoke = requests().last();
    EXPECT_EQ(revoke.value("method").toString(), "POST");
    EXPECT_EQ(revoke.value("target").toString(), "/auth/oauth2/revoke-token");
    // A raw "+" in a form body is read as a space, so an unencoded token would reach the server
    // changed.
    EXPECT_EQ(revoke.value("body").toString().toUtf8(), "accesstoken=" + FormEncoding::encodeValue(token));
    EXPECT_EQ(header(revoke, "Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(header(revoke, "Set-Cookie"), "X-Auth-Token=" + token + ";");
    EXPECT_EQ(header(revoke, "X-Auth-Token"), std::nullopt);
    EXPECT_EQ(header(revoke, "Accept"), std::nullopt);

    // The same client asks again, and the server's 401 shows that the token was really revoked.
    const UserTitleResult after = call([&] { return client->getCurrentUserInformation(); });
    EXPECT_EQ(after.state, ApiReturnState::UnAuthorized);
    EXPECT_EQ(requests().last().value("status").toInt(), 401);
}

TEST_F(RestV2SessionSignOut, RefusedRevocationIsAFailure)
{
    ASSERT_TRUE(server.setSwitches({{"revoke_reply", "error"}}));

    const StatusResult result = call([&] { return client->logOut(); });

    EXPECT_EQ(result.state, ApiReturnState::Failure);
    EXPECT_FALSE(result.status);
    // This refusal gives a Failure with no code or text, unlike the reply with an empty body in
    // the next test, which gives an Error with both filled.
    EXPECT_EQ(result.errorCode, "");
    EXPECT_EQ(result.errorDescription, "");
}

TEST_F(RestV2SessionSignOut, EmptyRefusalIsAnError)
{
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "^/auth/oauth2/revoke-token$"}, {"status", 401}, {"body", ""}}));

    const StatusResult result = call([&] { return client->logOut(); });

    EXPECT_EQ(result.state, ApiReturnState::Error);
    EXPECT_FALSE(result.status);
    EXPECT_FALSE(result.errorCode.isEmpty());
    EXPECT_FALSE(result.errorDescription.isEmpty());
}

TEST_F(RestV2SessionSignOut, LoginStubsSendNothing)
{
    const qsizetype sent = requests().size();
    auto* v2 = dynamic_cast<RestApiVersion2*>(client.get());
    ASSERT_TRUE(v2);

    // Both calls run before the loop body starts, as they fill the list it walks over.
    for (const LoginResult& result : {client->login(), client->networkLogin()}) {
        EXPECT_EQ(result.state, ApiReturnState::None);
        EXPECT_EQ(result.token, "");
        EXPECT_FALSE(result.loginStatus);
    }
    EXPECT_FALSE(v2->logOut(token, true));
    EXPECT_EQ(requests().size(), sent);
}

}  // namespace
