#include "LoginTestSupport.h"

#include "Platform/ProgramIdentity.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/SignInPorts.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

#include <iostream>
#include <string>

using namespace LoginTestSupport;
using namespace std::chrono_literals;

namespace {

// Counts the sign-in windows a program would have shown; the user closes each.
class ClosedWindows : public SignInWindows {
public:
    std::optional<long long> runCommonLoginWindow() const override { return closed(); }
    std::optional<long long> runWebLoginWindow() const override { return closed(); }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    mutable int shown = 0;

private:
    long long closed() const
    {
        ++shown;
        return Global::ModalResponseStop;
    }
};

// A program of the suite before a server operation, with the session that the
// programs share: it waits for the word to go, checks its connection (and so
// renews the refused token) and prints what it ended with.
CORVANE_TEST_CHILD_MODE(connectWithTheSharedSession)
{
    ProgramIdentity::set("com.corvane.vellmac2", "Corvane Application Integration", "Corvane Application Integration");
    NotificationController::installPorts();
    LoginManager::installSessionAccess();
    // The check asks the server for the user's profile, as the programs do.
    RestApiVersion2::install();
    const auto windows = std::make_shared<ClosedWindows>();
    SignInWindows::install(windows);
    Global::setServerURL(qEnvironmentVariable("SERVER_NAME"));
    LoginManager::shared();
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    std::string word;
    if (!std::getline(std::cin, word) || word != "go")
        return 2;

    const LoginManager::ConnectionResult result = LoginManager::shared()->isConnectedtoVell();

    out << "result " << (result.connected ? 1 : 0) << ' ' << windows->shown << ' ' << result.token << ' '
        << Global::RefreshToken() << Qt::endl;
    return 0;
}

struct Outcome {
    bool connected = false;
    int windows = -1;
    QString token;
    QString refreshToken;
};

Outcome outcomeOf(const QString& line)
{
    const QStringList words = line.trimmed().split(' ');
    if (words.size() != 5)
        return {};
    return {words[1] == "1", words[2].toInt(), words[3], words[4]};
}

class ConcurrentRenewal : public LoginServerTest {
protected:
    void SetUp() override
    {
        LoginServerTest::SetUp();
        // A server that rotates its refresh tokens and, on a reuse, ends the whole session.
        ASSERT_TRUE(server.setSwitches({{"refresh_token", "rotate"}, {"refresh_reuse", "revoke-family"}}));
        const QJsonObject pair = server.control("POST", "/_test/tokens", {{"user", "JDOE"}}).value("data").toObject();
        accessToken = pair.value("access_token").toString();
        refreshToken = pair.value("refresh_token").toString();
        ASSERT_FALSE(refreshToken.isEmpty());
        // The access token's time ran out: every program is refused it at its next call.
        ASSERT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", accessToken}}).contains("data"));
        Global::setUserID("JDOE");
        Global::setTypeOfLogin(LoginType::SAML);
        Global::setSAMLToken(accessToken);
        Global::setRefreshToken(refreshToken);
        Global::handOverSession();
    }

    void TearDown() override
    {
        NotificationController::removeUserCredentialsFromKeyChain();
        LoginServerTest::TearDown();
    }

    int refreshGrants() const
    {
        int grants = 0;
        for (const QJsonValue& entry : server.requestLog()) {
            const QByteArray body = QByteArray::fromBase64(entry.toObject().value("body_base64").toString().toLatin1());
            if (entry.toObject().value("path").toString() == "/auth/oauth2/token" &&
                body.startsWith("grant_type=refresh_token"))
                ++grants;
        }
        return grants;
    }

    // The user the server signs in with this access token; empty when it takes none.
    QString userOf(const QString& token) const
    {
        URLRequest request(QUrl(server.baseUrl() + "/api"), "GET");
        request.headers.add("X-Auth-Token", token);
        const QJsonObject reply = QJsonDocument::fromJson(fetch(request).body).object();
        return reply.value("data").toObject().value("user").toObject().value("id").toString();
    }

    QString accessToken;
    QString refreshToken;
};

// Two programs find the shared access token refused at the same moment and
// renew it: one grant reaches the server, the other program takes up the
// tokens it brought, no sign-in window shows, and the session lives on.
TEST_F(ConcurrentRenewal, TwoProgramsRenewingTogetherSendOneGrantAndShareItsTokens)
{
    // The grant's answer comes late, so the second program asks while the first still waits.
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"delay_ms", 4000}, {"times", 2}}));
    QProcessEnvironment environment = CorvaneTest::childEnvironment("connectWithTheSharedSession");
    environment.insert("SERVER_NAME", server.serverName());
    std::vector<std::unique_ptr<CorvaneTest::TestProcess>> programs;
    for (int i = 0; i < 2; ++i) {
        programs.push_back(
            std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList(), environment));
        ASSERT_FALSE(programs.back()->waitForLine("ready", 30s).isEmpty()) << programs.back()->standardError().toStdString();
    }

    for (const auto& program : programs)
        ASSERT_TRUE(program->writeInput("go\n"));
    std::vector<Outcome> outcomes;
    for (const auto& program : programs) {
        outcomes.push_back(outcomeOf(program->waitForLine("result", 60s)));
        EXPECT_TRUE(program->waitForExit(10s));
    }

    EXPECT_EQ(refreshGrants(), 1);
    const std::string token = outcomes.front().token.toStdString();
    const std::string refresh = outcomes.front().refreshToken.toStdString();
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.connected);
        EXPECT_EQ(outcome.windows, 0);
        EXPECT_NE(outcome.token, accessToken);
        EXPECT_EQ(outcome.token.toStdString(), token);
        EXPECT_EQ(outcome.refreshToken.toStdString(), refresh);
    }
    EXPECT_EQ(userOf(outcomes.front().token).toStdString(), "JDOE") << "the server ended the session";
    const NotificationController::KeychainCredentials shared = NotificationController::getUserCredentialsFromKeyChain();
    EXPECT_EQ(shared.token.toStdString(), token);
    EXPECT_EQ(shared.refreshTokenID.toStdString(), refresh);
}

// A program checks its connection with the shared session while another one
// renews it (the server rotates the refresh token): the first hands its
// session over at the end of the check, after the renewal. It takes the newer
// tokens up instead of writing the refresh token it read over the rotated
// one, which the server would refuse at the next renewal and, seeing it come
// again, end the whole session with.
TEST_F(ConcurrentRenewal, AHandOverAfterAnotherProgramRenewedKeepsItsTokens)
{
    LoginManager::installSessionAccess();
    const QJsonObject pair = server.control("POST", "/_test/tokens", {{"user", "JDOE"}}).value("data").toObject();
    Global::setSAMLToken(pair.value("access_token").toString());
    Global::setRefreshToken(pair.value("refresh_token").toString());
    Global::handOverSession();
    QProcessEnvironment environment = CorvaneTest::childEnvironment("connectWithTheSharedSession");
    environment.insert("SERVER_NAME", server.serverName());
    CorvaneTest::TestProcess checking(QCoreApplication::applicationFilePath(), QStringList(), environment);
    ASSERT_FALSE(checking.waitForLine("ready", 30s).isEmpty()) << checking.standardError().toStdString();
    // The check's profile request answers late: the renewal comes between the
    // check's read of the session and its hand-over.
    const auto profileRequests = [this] {
        qsizetype found = 0;
        for (const QJsonValue& entry : server.requestLog())
            found += entry.toObject().value("path").toString().contains("/users/");
        return found;
    };
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "/users/[^/]+$"}, {"delay_ms", 5000}, {"times", 1}}));
    ASSERT_TRUE(checking.writeInput("go\n"));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return profileRequests() > 0; }, 30s))
        << checking.standardError().toStdString();

    // This program renews meanwhile.
    ASSERT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
    const QString renewed = Global::RefreshToken();
    ASSERT_NE(renewed, pair.value("refresh_token").toString());

    const Outcome outcome = outcomeOf(checking.waitForLine("result", 60s));
    EXPECT_TRUE(checking.waitForExit(10s));
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.refreshToken, renewed);
    const NotificationController::KeychainCredentials shared = NotificationController::getUserCredentialsFromKeyChain();
    EXPECT_EQ(shared.refreshTokenID, renewed) << "an older refresh token was handed over";
    EXPECT_EQ(shared.token, Global::SAMLToken());
    // The next renewal, by whichever program, takes the shared refresh token.
    Global::GetUserCredentials();
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
    EXPECT_EQ(userOf(Global::SAMLToken()), "JDOE") << "the server ended the session";
}

}  // namespace
