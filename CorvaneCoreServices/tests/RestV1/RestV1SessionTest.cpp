/*
 * Logs in, logs in over the network and logs out with the version-1 client, and checks both what
 * the caller gets back and what went over the wire. A test prepares the user, password or server
 * faults, takes a client from discoveredClient() and then reads the server's request log or tries
 * the token on a real path. User, password, server name and token live in Global and are shared
 * with the client, so they have to be set before the call that reads them.
 */
#include "RestV1ServerTest.h"

#include <QJsonDocument>

namespace {

using RestV1Session = RestV1ServerTest;

QString v2UserPath() { return QStringLiteral("/api/v2/customers/42/libraries/LIB/users/me"); }

TEST_F(RestV1Session, LoginGivesTheServersTokenAndNamesTheServer)
{
    // Emptied first, so that the comparison with the server's name below can hold only if
    // discovery or login filled it in.
    Global::setServerName(QString());
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // Discovery has to pick version 1 here; with another client the paths checked below would mean
    // nothing.
    ASSERT_TRUE(dynamic_cast<RestApiVersion1*>(client.get()));

    const LoginResult result = client->login();
    EXPECT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    ASSERT_FALSE(result.token.isEmpty());
    EXPECT_FALSE(result.loginStatus);
    EXPECT_EQ(result.errorCode, QString());
    EXPECT_EQ(statusWithToken("/api/v1/users/me", result.token), 200);
    EXPECT_EQ(Global::ServerName(), server.serverName());

    const QList<QJsonObject> logins = requestsTo("PUT", "/api/v1/session/login");
    ASSERT_EQ(logins.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(logins[0].value("body").toString().toUtf8()).object();
    // The whole object is compared, so an additional member in the login body fails the test as
    // well as a missing one.
    EXPECT_EQ(body, (QJsonObject{{"user_id", "JDOE"}, {"password", "jane-secret"}, {"application_name", Global::ApplicationName()}}));
    // nullopt stands for a header that is absent, which is stricter than one sent empty.
    EXPECT_EQ(headerOf(logins[0], "X-Auth-Token"), std::nullopt);
    EXPECT_EQ(headerOf(logins[0], "Set-Cookie"), std::nullopt);
    EXPECT_EQ(headerOf(logins[0], "Cookie"), std::nullopt);
    EXPECT_EQ(headerOf(logins[0], "Accept"), "application/json");
}

TEST_F(RestV1Session, TokensWithSpecialCharactersComeBackAsIssued)
{
    ASSERT_TRUE(server.setSwitches({{"token_alphabet", "special"}}));
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    // Each round logs in again and uses the token it was given, so a character altered between
    // reply and result shows up as a status other than 200.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const LoginResult result = client->login();
        ASSERT_EQ(result.state, ApiReturnState::Success);
        EXPECT_EQ(statusWithToken("/api/v1/users/me", result.token), 200) << result.token.toStdString();
    }
}

TEST_F(RestV1Session, NetworkLoginTakesTheDomainUserAndTheClientsPassword)
{
    // Each source holds one right value and one wrong one. Login succeeds only if the user comes
    // from Global and the password from setLoginID.
    Global::setUserID(QStringLiteral("CORP\\JDOE"));
    Global::setPassword(QStringLiteral("stale"));
    const std::unique_ptr<RestApiProtocol> client = discoveredClient();
    client->setLoginID(QStringLiteral("ignored"), QStringLiteral("jane-secret"));
    const LoginResult result = client->networkLogin();
    EXPECT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_EQ(statusWithToken("/api/v1/users/me", result.token), 200);
    const QList<QJsonObject> logins = requestsTo("PUT", "/api/v1/session/network-login");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(logins[0].value("body").toString().toUtf8()).object().value("user_id").toString(),
              "CORP\\JDOE");
}

TEST_F(RestV1Session, LogoutEndsTheSessionOnBothTrees)
{
    // This client is gone at the end of the statement. The logout below runs on another one from
    // the factory, so the token reaches it through Global.
    const LoginResult login = discoveredClient()->login();
    ASSERT_EQ(login.state, ApiReturnState::Success);
    Global::setSAMLToken(login.token);
    // Proves that the token opens the version-2 path beforehand; otherwise the 401 after the
    // logout would show nothing.
    ASSERT_EQ(statusWithToken(v2UserPath(), login.token), 200);

    const StatusResult result = RestApiFactory::getRestApi()->logOut();
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    const QList<QJsonObject> logouts = requestsTo("PUT", "/api/v1/session/logout");
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts[0].value("body").toString(), "{}");
    EXPECT_EQ(headerOf(logouts[0], "X-Auth-Token"), login.token);
    EXPECT_EQ(statusWithToken(v2UserPath(), login.token), 401);
    // Logging out ends the session on the server but leaves the token in Global.
    EXPECT_EQ(Global::SAMLToken(), login.token);
}

TEST_F(RestV1Session, WrongPasswordIsUnauthorizedWithTheServersTexts)
{
    Global::setPassword(QStringLiteral("wrong"));
    const LoginResult result = discoveredClient()->login();
    EXPECT_EQ(result.state, ApiReturnState::UnAuthorized);
    EXPECT_EQ(result.token, QString());
    EXPECT_EQ(result.errorCode, "E401");
    EXPECT_EQ(result.errorDescription, "The user name or password is wrong.");
}

TEST_F(RestV1Session, SuccessWithoutTokenIsAFailure)
{
    // Four ways to have no usable token under a status of 200: member missing, empty text, a
    // number, and an array in place of the object.
    for (const char* body : {"{}", R"({"X-Auth-Token":""})", R"({"X-Auth-Token":42})", "[]"}) {
        // Removes the fault of the previous round, which matches the same path.
        server.control("DELETE", "/_test/faults");
        // The optional group matches both "login" and "network-login", so one fault answers both
        // calls below.
        ASSERT_TRUE(server.addFault({{"method", "PUT"}, {"path", "^/api/v1/session/(network-)?login$"}, {"status", 200}, {"body", body}}));
        const std::unique_ptr<RestApiProtocol> client = discoveredClient();
        // Both calls are made, in this order, while the list is built, before the first result is
        // checked.
        for (const LoginResult& result : {client->login(), client->networkLogin()}) {
            EXPECT_EQ(result.state, ApiReturnState::Failure) << body;
            EXPECT_EQ(result.token, QString()) << body;
        }
    }
}

}  // namespace
