#include "LoginTestSupport.h"

#include "Foundation/Constants.h"
#include "Foundation/KeychainWrapper.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/SignInPorts.h"
#include "Support/Wait.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <future>

using namespace LoginTestSupport;
using namespace std::chrono_literals;

namespace {

// A port of 127.0.0.1 that no program listens on at the moment it is picked:
// the tests of other checkouts may hold the shipped one.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A browser sign-in whose callback is a loopback address of a free port: the
// program that starts it serves that address itself.
class LoopbackSignIn : public LoginServerTest {
protected:
    void SetUp() override
    {
        port = freePort();
        ASSERT_NE(port, 0);
        callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);
        writeUserConfiguration({{"Enable Chrome Browser Authentication", true},
                                {"Chrome Browser Authentication Callback", callback},
                                {"Login Timeout Interval", 30.0}});
        Global::Config().loadConfig();
        LoginServerTest::SetUp();
        ProgramIdentity::set("com.corvane.vellmac2", "Corvane Application Integration", "Corvane Application Integration");
        KeychainWrapper keychain;
        keychain.deleteItem("SessionID");
        keychain.deleteItem("RefreshToken");
        manager = LoginManager::shared();
        ASSERT_EQ(manager->redirect_uri(), callback);
    }

    void TearDown() override
    {
        NotificationController::removeUserCredentialsFromKeyChain();
        LoginServerTest::TearDown();
    }

    // The browser: the authorization page's answer, then the address it sends the browser to.
    Fetched browse() const
    {
        const QUrl redirect = redirectOf(manager->LoginURL(), server.caFile());
        EXPECT_TRUE(redirect.toString().startsWith(callback + "?")) << redirect.toString().toStdString();
        return fetch(URLRequest(redirect));
    }

    QList<QJsonObject> tokenRequests() const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& entry : server.requestLog())
            if (entry.toObject().value("path").toString() == "/auth/oauth2/token")
                found.append(entry.toObject());
        return found;
    }

    quint16 port = 0;
    QString callback;
    std::shared_ptr<LoginManager> manager;
};

// The browser comes back to the address while the program waits on its main
// thread: the state is checked, the code exchanged with this program's own
// verifier, the wait ends, and nothing listens there any more.
TEST_F(LoopbackSignIn, TheProgramThatStartedTheSignInTakesTheBrowsersReturn)
{
    ASSERT_EQ(manager->beginBrowserSignIn(), QString());
    const QString state = manager->getSignInState();

    // A return that does not carry the state is not taken, and the right one may still come.
    const Fetched forged = fetch(URLRequest(QUrl(callback + "?code=forged&state=other")));
    EXPECT_EQ(forged.status, 400);
    std::future<Fetched> browser = std::async(std::launch::async, [this] { return browse(); });
    EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
    const Fetched page = browser.get();

    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("You are signed in.")) << page.body.toStdString();
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    ASSERT_FALSE(Global::SAMLToken().isEmpty());
    EXPECT_EQ(NotificationController::getUserCredentialsFromKeyChain().token, Global::SAMLToken());
    const QList<QJsonObject> exchanges = tokenRequests();
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery sent(QString::fromUtf8(QByteArray::fromBase64(exchanges[0].value("body_base64").toString().toLatin1())));
    EXPECT_EQ(sent.queryItemValue("redirect_uri", QUrl::FullyDecoded), callback);
    EXPECT_TRUE(helper->notices().empty());
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return fetch(URLRequest(QUrl(callback + "?state=" + state))).status == 0; }, 10s))
        << "still listening after the sign-in";
}

// A refusal comes back to the listener as well: the user is told its
// description, written as form data, the waiting program learns of it at once,
// and the browser is told it did not complete.
TEST_F(LoopbackSignIn, ARefusalEndsTheWaitAndIsToldWithItsDescription)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "deny"}, {"redirect_encoding", "form"}}));
    ASSERT_EQ(manager->beginBrowserSignIn(), QString());

    std::future<Fetched> browser = std::async(std::launch::async, [this] { return browse(); });
    EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
    const Fetched page = browser.get();

    EXPECT_TRUE(page.body.contains("The sign-in did not complete.")) << page.body.toStdString();
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    ASSERT_EQ(helper->notices().size(), 1u);
    EXPECT_EQ(helper->notices().front().msg, Constants::LoginFailed());
    EXPECT_EQ(helper->notices().front().detailedErrorMsg, "The user denied access");
    EXPECT_TRUE(tokenRequests().isEmpty());
}

// The code exchange brings no token and the server says not why: the user is
// told the reply's status all the same, and the wait ends at once.
TEST_F(LoopbackSignIn, AnExchangeWithoutTokenOrReasonIsToldByItsStatus)
{
    struct Case {
        int status;
        const char* body;
    };
    for (const Case& c : {Case{200, R"({"token_type":"Bearer"})"}, Case{400, "{}"}}) {
        SCOPED_TRACE(c.status);
        const std::size_t before = helper->notices().size();
        ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"status", c.status},
                                     {"body", c.body}, {"times", 1}}));
        ASSERT_EQ(manager->beginBrowserSignIn(), QString());

        std::future<Fetched> browser = std::async(std::launch::async, [this] { return browse(); });
        EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
        EXPECT_TRUE(browser.get().body.contains("The sign-in did not complete."));

        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
        ASSERT_EQ(helper->notices().size(), before + 1);
        EXPECT_EQ(helper->notices().back().detailedErrorMsg,
                  QStringLiteral("The server's answer carried no token (HTTP %1) ").arg(c.status));
    }
}

// Another program holds the port: whatever the browser brings there is of no
// use to it without this program's verifier, and this program says it cannot
// listen instead of handing a sign-in over.
TEST_F(LoopbackSignIn, APortHeldByAnotherProgramStartsNoSignIn)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, port));
    NotificationController::setAuthorizationInfo(1, SignInRecords::authorizationKey);

    EXPECT_FALSE(manager->beginBrowserSignIn().isEmpty());

    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1) << "a sign-in was handed over";
    EXPECT_TRUE(NotificationController::getVerifier().isEmpty());
    EXPECT_TRUE(NotificationController::getSignInState().isEmpty());
}

}  // namespace
