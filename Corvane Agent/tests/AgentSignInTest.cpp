#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"
#include "TestServerFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <optional>

using namespace AgentTest;

namespace {

const QString kSignInRequest = QStringLiteral("corvApp://com.corvane.vellagent?login=saml");
const QString kUnreachableServer = QStringLiteral("127.0.0.1:9");

// The sign-in window of the agent: it ends with `answer`, and a browser
// sign-in window that ends with 1 has handed the sign-in to the browser.
class ScriptedSignInWindow : public SignInWindows {
public:
    explicit ScriptedSignInWindow(std::optional<long long> answer) : answer(answer) {}

    std::optional<long long> runCommonLoginWindow() const override
    {
        ++runs;
        return answer;
    }
    std::optional<long long> runWebLoginWindow() const override
    {
        ++runs;
        if (answer == Global::ModalResponseOK)
            LoginManager::shared()->beginBrowserSignIn();
        return answer;
    }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return std::nullopt;
    }

    std::optional<long long> answer;
    mutable int runs = 0;
};

// The agent as a program asks it to sign in: that program waits for the
// answer under "UserActionWatcherAuthorization", which it set to 0.
class AgentSignIn : public testing::Test {
protected:
    void SetUp() override
    {
        ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent (Mac)");
        Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
        NotificationController::installPorts();
        LoginManager::installSessionAccess();
        NotificationController::setAuthorizationInfo(0, SignInRecords::userActionWatcherAuthorizationKey);
    }
    void TearDown() override
    {
        SignInWindows::install(nullptr);
        LoginManager::dispose();
    }

    void configure(const QVariantMap& values)
    {
        ConfigurationFixtures::writeUser(values);
        Global::Config().loadConfig();
    }
    std::shared_ptr<ScriptedSignInWindow> windowAnswering(std::optional<long long> answer)
    {
        auto window = std::make_shared<ScriptedSignInWindow>(answer);
        SignInWindows::install(window);
        return window;
    }
    static std::int32_t answerForTheAskingProgram()
    {
        return NotificationController::getUserActionWatcherAuthorizationInfo();
    }

    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    AppDelegate delegate;
};

struct SignInCase {
    const char* name;
    QString server;
    bool windowAlreadyUp;
    std::optional<long long> windowAnswer;
    int windowRuns;
    std::int32_t answer;
};

void PrintTo(const SignInCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentSignInRoads : public AgentSignIn, public testing::WithParamInterface<SignInCase> {};

// Every road but a window already up answers the asking program at once, and
// only a sign-in the window reported answers 1.
TEST_P(AgentSignInRoads, AnswersTheAskingProgramOnEveryRoadThatEnds)
{
    const SignInCase& c = GetParam();
    configure({});
    Global::setServerURL(c.server);
    NotificationController::setloginWindowState(c.windowAlreadyUp ? "1" : "0");
    const auto window = windowAnswering(c.windowAnswer);

    delegate.openFrom(kSignInRequest, UrlSource::Desktop);

    EXPECT_EQ(answerForTheAskingProgram(), c.answer);
    EXPECT_EQ(window->runs, c.windowRuns);
    if (c.server.isEmpty()) {
        ASSERT_EQ(notifications->delivered().size(), 1);
        EXPECT_EQ(notifications->delivered().first().subtitle, "Login failed. Sorry, unable to login.");
        EXPECT_EQ(notifications->delivered().first().informativeText,
                  "Cannot connect to server. Please check the server URL in Preferences and try again.");
    } else {
        EXPECT_TRUE(notifications->delivered().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    AgentSignIn, AgentSignInRoads,
    testing::Values(SignInCase{"NoServerConfigured", "", false, Global::ModalResponseOK, 0, -1},
                    SignInCase{"AWindowIsAlreadyUp", kUnreachableServer, true, Global::ModalResponseOK, 0, 0},
                    SignInCase{"SignedIn", kUnreachableServer, false, Global::ModalResponseOK, 1, 1},
                    SignInCase{"WindowClosed", kUnreachableServer, false, Global::ModalResponseStop, 1, -1},
                    SignInCase{"NoWindowCouldBeMade", kUnreachableServer, false, std::nullopt, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The address the server's authorization page sends the browser on to, not followed.
QUrl browserRedirect(const QString& signInAddress, const QString& caFile)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(signInAddress)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(caFile));
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    CorvaneTest::waitUntil([&] { return reply->isFinished(); }, 10s);
    const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
    delete reply;
    return location;
}

// The agent's own window only opens the browser: the asking program hears of
// the sign-in when the browser's callback has been exchanged, not before.
TEST_F(AgentSignIn, ABrowserSignInIsAnsweredWhenItsCallbackHasBeenExchanged)
{
    CorvaneTest::TestServerFixture server;
    ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    configure({{"Enable Chrome Browser Authentication", true}});
    Global::setServerURL(server.serverName());
    windowAnswering(Global::ModalResponseOK);

    delegate.openFrom(kSignInRequest, UrlSource::Desktop);
    EXPECT_EQ(answerForTheAskingProgram(), 0) << "answered before the browser came back";

    const QUrl callback = browserRedirect(LoginManager::shared()->LoginURL(), server.caFile());
    ASSERT_EQ(callback.scheme(), "vfmapp") << callback.toString().toStdString();
    delegate.openFrom(callback.toString(), UrlSource::Desktop);

    EXPECT_EQ(answerForTheAskingProgram(), 1);
    EXPECT_FALSE(Global::SAMLToken().isEmpty());
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

}  // namespace
