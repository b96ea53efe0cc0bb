#include "AgentTestSupport.h"

#include "AppDelegate.h"
#include "BrowserSignInSupport.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Login/ApiHelperAccess.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"
#include "Support/ChildMode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUrlQuery>

#include <csignal>
#include <cstdio>

#include <functional>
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
        becomeTheAgentSigningIn();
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

// Another program of the user with its sign-in window up, until it is told
// "close" (then it closes the window as a program does) or killed.
CORVANE_TEST_CHILD_MODE(otherProgramsSignInWindow)
{
    NotificationController::setloginWindowState("1");
    std::puts("up");
    std::fflush(stdout);
    char line[16] = {};
    if (std::fgets(line, sizeof line, stdin) != nullptr)
        NotificationController::setloginWindowState("0");
    return 0;
}

class AgentSignInBesideAnotherWindow : public AgentSignIn {
protected:
    void SetUp() override
    {
        AgentSignIn::SetUp();
        configure({});
        Global::setServerURL(kUnreachableServer);
        showOtherWindow();
    }

    void showOtherWindow()
    {
        other = std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList{},
                                                           CorvaneTest::childEnvironment("otherProgramsSignInWindow"));
        ASSERT_FALSE(other->waitForLine("up", 10s).isEmpty()) << other->standardError().toStdString();
    }

    std::unique_ptr<CorvaneTest::TestProcess> other;
};

// A program killed with its sign-in window up never resets the window state:
// the next request to sign in shows the window all the same, and is answered.
TEST_F(AgentSignInBesideAnotherWindow, AWindowOfAKilledProgramBlocksNoSignIn)
{
    ::kill(pid_t(other->processId()), SIGKILL);
    ASSERT_TRUE(other->waitForExit(10s));
    const auto window = windowAnswering(Global::ModalResponseOK);

    delegate.openFrom(kSignInRequest, UrlSource::Desktop);

    EXPECT_EQ(window->runs, 1);
    EXPECT_EQ(answerForTheAskingProgram(), 1);
}

// The window of another program that is up answers the request once it has
// gone: signed in only when a new session came with it.
TEST_F(AgentSignInBesideAnotherWindow, AnotherProgramsWindowAnswersOnceItHasGone)
{
    const struct {
        const char* name;
        bool newSession;
        std::int32_t answer;
    } cases[] = {{"NoSession", false, -1}, {"ANewSession", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!other->running())
            showOtherWindow();
        NotificationController::setAuthorizationInfo(0, SignInRecords::userActionWatcherAuthorizationKey);
        const auto window = windowAnswering(Global::ModalResponseOK);

        delegate.openFrom(kSignInRequest, UrlSource::Desktop);
        EXPECT_EQ(window->runs, 0) << "one window at a time";
        CorvaneTest::waitUntil([] { return false; }, 1500ms);
        EXPECT_EQ(answerForTheAskingProgram(), 0) << "answered while the window is up";

        if (c.newSession) {
            Global::setSAMLToken("token-of-the-other-window");
            Global::handOverSession();
        }
        ASSERT_TRUE(other->writeInput("close\n"));
        ASSERT_TRUE(other->waitForExit(10s));

        ASSERT_TRUE(CorvaneTest::waitUntil([] { return answerForTheAskingProgram() != 0; }, 10s));
        EXPECT_EQ(answerForTheAskingProgram(), c.answer);
        EXPECT_EQ(window->runs, 0);
    }
}

// The agent with the test server as the configured server and browser sign-in on.
class AgentBrowserSignIn : public AgentSignIn {
protected:
    void SetUp() override
    {
        AgentSignIn::SetUp();
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        configure({{"Enable Chrome Browser Authentication", true}});
        Global::setServerURL(server.serverName());
    }

    // The address the browser returns to once the server's authorization page
    // has approved the last sign-in address: its code and state.
    QUrl approvedCallback() const
    {
        return BrowserSignInSupport::browserRedirect(LoginManager::shared()->LoginURL(), server.caFile());
    }

    CorvaneTest::TestServerFixture server;
};

// The agent's own window only opens the browser: the asking program hears of
// the sign-in when the browser's callback has been exchanged, not before.
TEST_F(AgentBrowserSignIn, ABrowserSignInIsAnsweredWhenItsCallbackHasBeenExchanged)
{
    windowAnswering(Global::ModalResponseOK);

    delegate.openFrom(kSignInRequest, UrlSource::Desktop);
    EXPECT_EQ(answerForTheAskingProgram(), 0) << "answered before the browser came back";

    const QUrl callback = approvedCallback();
    ASSERT_EQ(callback.scheme(), "vfmapp") << callback.toString().toStdString();
    delegate.openFrom(callback.toString(), UrlSource::Desktop);

    EXPECT_EQ(answerForTheAskingProgram(), 1);
    EXPECT_FALSE(Global::SAMLToken().isEmpty());
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

// The callback is a loopback address, which the agent serves itself while its
// sign-in waits: the asking program hears of the sign-in once the browser's
// return came there and was exchanged.
TEST_F(AgentBrowserSignIn, ABrowserSignInReturningToALoopbackAddressIsAnsweredWhenTaken)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(probe.serverPort());
    probe.close();
    configure({{"Enable Chrome Browser Authentication", true}, {"Chrome Browser Authentication Callback", callback}});
    LoginManager::dispose();
    windowAnswering(Global::ModalResponseOK);

    delegate.openFrom(kSignInRequest, UrlSource::Desktop);
    EXPECT_EQ(answerForTheAskingProgram(), 0) << "answered before the browser came back";

    const QUrl back = approvedCallback();
    ASSERT_TRUE(back.toString().startsWith(callback + "?code=")) << back.toString().toStdString();
    QNetworkAccessManager browser;
    const std::unique_ptr<QNetworkReply> page(browser.get(QNetworkRequest(back)));

    EXPECT_TRUE(CorvaneTest::waitUntil([] { return answerForTheAskingProgram() == 1; }, 20s));
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return page->isFinished(); }, 10s));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_FALSE(Global::SAMLToken().isEmpty());
    EXPECT_FALSE(NotificationController::getloginWindowState());
    EXPECT_EQ(BrowserSignInSupport::tokenRequests(server).size(), 1);
}

// The agent's menu, holding the action that waits for the sign-in.
class PendingMenu : public StatusMenu {
public:
    MacMenuItem userAction() const override { return pending; }
    void setUserAction(MacMenuItem action) override { pending = action; }
    void performAction() override
    {
        performed.append(pending);
        pending = MacMenuItem::None;
    }
    MacMenuItem pending = MacMenuItem::OpenCorvaneVell;
    QList<MacMenuItem> performed;
};

struct MenuSignInCase {
    const char* name;
    QJsonObject switches;
    std::int32_t answer;
    QList<MacMenuItem> performed;
    QStringList told;
};

void PrintTo(const MenuSignInCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentMenuBrowserSignIn : public AgentBrowserSignIn, public testing::WithParamInterface<MenuSignInCase> {};

// The menu's action waits for the browser's return: a sign-in runs it, a
// refused one ends it as the embedded window's refusal does, the refusal told
// once, instead of running it without a session (which would only ask for
// another sign-in).
TEST_P(AgentMenuBrowserSignIn, TheReturnRunsTheWaitingActionOnlyAfterASignIn)
{
    PendingMenu menu;
    delegate.setMenuBarController(&menu);
    // The login manager tells the user through the agent's notices, as at its start.
    ApiHelperAccess::installApiHelper();
    ASSERT_TRUE(server.setSwitches(GetParam().switches));
    windowAnswering(Global::ModalResponseOK);
    delegate.openFrom(kSignInRequest, UrlSource::Desktop);

    delegate.openFrom(approvedCallback().toString(), UrlSource::Desktop);

    EXPECT_EQ(answerForTheAskingProgram(), GetParam().answer);
    EXPECT_EQ(menu.performed, GetParam().performed);
    EXPECT_EQ(menu.pending, MacMenuItem::None);
    QStringList told;
    for (const UserNotification& notice : notifications->delivered())
        told << notice.informativeText;
    EXPECT_EQ(told, GetParam().told);
    EXPECT_FALSE(NotificationController::getloginWindowState());
    ApiHelperAccess::install(nullptr);
    delegate.setMenuBarController(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    AgentBrowserSignIn, AgentMenuBrowserSignIn,
    testing::Values(MenuSignInCase{"SignedIn", {}, 1, {MacMenuItem::OpenCorvaneVell}, {}},
                    MenuSignInCase{"Refused", {{"authorize_mode", "deny"}}, -1, {}, {"The user denied access"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's browser sign-in is pending: it handed its verifier and
// state over, a session of an earlier sign-in is kept, its window is up.
class AgentBrowserCallback : public AgentBrowserSignIn {
protected:
    void SetUp() override
    {
        AgentBrowserSignIn::SetUp();
        Global::setSAMLToken(kEarlierToken);
        Global::handOverSession();
        NotificationController::setloginWindowState("1");
        callback = approvedCallback();
        state = QUrlQuery(callback).queryItemValue("state");
        ASSERT_FALSE(state.isEmpty()) << callback.toString().toStdString();
    }

    void pendSignInOfTheIntegrationApplication()
    {
        ProgramIdentity::set("com.corvane.vellmac2", "Corvane Application Integration", {});
        LoginManager::shared()->beginBrowserSignIn();
        ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent (Mac)");
    }

    void expectNothingChanged(std::int32_t authorization) const
    {
        EXPECT_TRUE(BrowserSignInSupport::tokenRequests(server).isEmpty());
        EXPECT_EQ(Global::SAMLToken(), kEarlierToken);
        EXPECT_EQ(NotificationController::GetUserCredentials2().token, kEarlierToken);
        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), authorization);
        EXPECT_TRUE(NotificationController::getloginWindowState());
    }

    static inline const QString kEarlierToken = QStringLiteral("earlier-token");
    QUrl callback;
    QString state;
};

struct RefusedCase {
    const char* name;
    bool pending;
    // The callback from the approved one's code and state.
    std::function<QString(const QString& code, const QString& state)> address;
};

void PrintTo(const RefusedCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentRefusedCallback : public AgentBrowserCallback, public testing::WithParamInterface<RefusedCase> {};

// Any page or program can open an address of the callback scheme: only the
// return of the sign-in this user started counts.
TEST_P(AgentRefusedCallback, ChangesNoCredentialsAndAsksTheServerNothing)
{
    if (GetParam().pending)
        pendSignInOfTheIntegrationApplication();
    const QString code = QUrlQuery(callback).queryItemValue("code");

    delegate.openFrom(GetParam().address(code, state), UrlSource::Desktop);

    expectNothingChanged(GetParam().pending ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    AgentBrowserCallback, AgentRefusedCallback,
    testing::Values(
        RefusedCase{"CodeWithAnotherState", true,
                    [](const QString& code, const QString& state) {
                        return "vfmApp://oauth2-callback?code=" + code + "&state=" + state + "x";
                    }},
        RefusedCase{"CodeWithoutAPendingSignIn", false,
                    [](const QString& code, const QString& state) {
                        return "vfmApp://oauth2-callback?code=" + code + "&state=" + state;
                    }},
        RefusedCase{"CodeAtAnotherAddress", true,
                    [](const QString& code, const QString& state) {
                        return "vfmApp://elsewhere?code=" + code + "&state=" + state;
                    }},
        RefusedCase{"TokensWithoutAPendingSignIn", false,
                    [](const QString&, const QString& state) {
                        return "vfmApp://oauth2-callback#access_token=F0RGED&refresh_token=F0RGED&state=" + state;
                    }},
        RefusedCase{"TokensWithAnotherState", true,
                    [](const QString&, const QString& state) {
                        return "vfmApp://oauth2-callback#access_token=F0RGED&refresh_token=F0RGED&state=" + state + "x";
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentBrowserCallback, TheReturnOfThePendingSignInIsExchangedWithItsVerifierOnce)
{
    pendSignInOfTheIntegrationApplication();
    const QString challenge = QUrlQuery(QUrl(LoginManager::shared()->LoginURL())).queryItemValue("code_challenge");

    delegate.openFrom(callback.toString(), UrlSource::Desktop);
    delegate.openFrom(callback.toString(), UrlSource::Desktop);

    const QList<QJsonObject> exchanges = BrowserSignInSupport::tokenRequests(server);
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(BrowserSignInSupport::challengeOf(BrowserSignInSupport::formField(exchanges.first(), "code_verifier")),
              challenge);
    EXPECT_NE(Global::SAMLToken(), kEarlierToken);
    EXPECT_EQ(NotificationController::GetUserCredentials2().token, Global::SAMLToken());
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

// The user refused at the authorization page: the waiting program learns it at once.
TEST_F(AgentBrowserCallback, ARefusalAtTheAuthorizationPageEndsTheWaitAsNotSignedIn)
{
    pendSignInOfTheIntegrationApplication();

    delegate.openFrom("vfmApp://oauth2-callback?error=access_denied&error_description=The%20user%20denied%20access"
                      "&state=" + state,
                      UrlSource::Desktop);

    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    EXPECT_TRUE(BrowserSignInSupport::tokenRequests(server).isEmpty());
    EXPECT_EQ(Global::SAMLToken(), kEarlierToken);
}

}  // namespace
