#include "../AgentTestSupport.h"

#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "PreferencesSettings.h"
#include "StatusMenuController.h"
#include "Updater.h"

#include "EngineServerFixture.h"
#include "Engine/StoreFixture.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UserDefaults.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/RecordingProgram.h"
#include "Support/ChildMode.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QThread>

#include <sys/stat.h>

using namespace EngineServerFixture;
using AgentTest::StandIns;
using CorvaneTest::RecordingProgram;
using Tag = StatusMenuController::StatusMenuIndex;

namespace {

const QString kWebShell = QStringLiteral("com.corvane.Corvane-Vell-2");
const QString kNoServerText =
    QStringLiteral("Cannot connect to server. Please check the server URL in Preferences and try again.");

// A web shell as the desktop runs it: entered among the suite's running programs until it is asked to end.
CORVANE_TEST_CHILD_MODE(runningWebShell)
{
    // A failed registration ends the process before the line is printed, so the parent's check for
    // that line fails instead of the log-out being tested against nothing.
    if (!RunningPrograms::registerCurrentProcess(kWebShell, QStringLiteral("Corvane Vell")))
        return 2;
    std::fputs("registered\n", stdout);
    // Output to a pipe is buffered, so without the flush the parent would not see the line while
    // this process sleeps.
    std::fflush(stdout);
    // Longer than the parent's waits of 10 s for the line and 10 s for the exit, so an exit seen
    // there comes from the log-out and not from the sleep running out. It also bounds the life of
    // a process nobody ends.
    QThread::sleep(60);
    return 0;
}

// The agent's status menu signed in as JDOE against the test server, its
// windows made by the agent's own factory and kept by its registry; in the
// web shell's place and the browser's, recording stand-ins.
class StatusMenuCommands : public EngineServerTest {
protected:
    void SetUp() override
    {
        EngineServerTest::SetUp();
        // As the agent starts: its alerts name the session's server, and the web
        // client's path follows the version the login manager discovered.
        Global::installPorts();
        LoginManager::installSessionAccess();
        RestApiVersion1::install();
        // The folder lies in the test's own home and starts without programs. A test that wants no
        // web shell, such as the browser one, simply does not create it.
        programs = CorvaneTest::currentHome().root() + "/programs";
        QDir().mkpath(programs);
        qputenv("CORVANE_APP_DIR", QFile::encodeName(programs));
        qputenv("CORVANE_BROWSER", QFile::encodeName(programs + "/browser"));
        // Quit then only raises a counter; the test process goes on and can check it.
        ApplicationTerminator::install(terminator);
        menu.awakeFromNib();
    }

    void TearDown() override
    {
        // The terminator, the presenter, the client maker and the environment variables belong to
        // the whole process and would carry over into the next test, so they are taken back before
        // the base fixture is torn down.
        ApplicationTerminator::install(nullptr);
        AlertPresenter::install(nullptr);
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
        qunsetenv("CORVANE_APP_DIR");
        qunsetenv("CORVANE_BROWSER");
        EngineServerTest::TearDown();
    }

    void choose(Tag tag) { menu.item(tag)->trigger(); }

    QString webShellPath() const { return InstalledPrograms::executablePath(kWebShell); }

    // The program runs as a process of its own, so its start shows up some time after the command
    // returns. A timeout gives false, which the callers assert on.
    static bool startedWithin(const RecordingProgram& program)
    {
        return CorvaneTest::waitUntil([&] { return program.wasStarted(); }, 10s);
    }

    // The session's sign-in fails: no token, and the sign-in window is cancelled.
    void signOut()
    {
        // Both tokens are emptied before the hand-over, so that the session handed over is already
        // the one without tokens.
        Global::setSAMLToken(QString());
        Global::setRefreshToken(QString());
        Global::handOverSession();
    }

    // Title and text are joined into one string per alert, so a single list comparison covers the
    // wording, the number and the order of the alerts.
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const AlertDescription& alert : alerts->shown())
            texts << alert.messageText + " | " + alert.informativeText;
        return texts;
    }

    QString programs;
    std::shared_ptr<StoreFixture::RecordingTerminator> terminator = std::make_shared<StoreFixture::RecordingTerminator>();
    // Installed by its initialiser, before the delegate and the menu are built. Tests that count
    // alerts per step assign a new recorder here.
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    AgentWindowFactory windows;
    AppDelegate delegate{nullptr, &windows};
    StatusMenuController menu{[] { return true; }};
};

// The discovery value is the switch given to the test server, and the path is what the web shell
// must then receive as its fourth argument.
struct WebClientCase {
    const char* name;
    QString discovery;
    QString path;
};

// GoogleTest finds this function by the argument's type and prints the row's name in messages
// instead of its raw bytes. The other row types have one for the same reason.
void PrintTo(const WebClientCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatusMenuWebShell : public StatusMenuCommands, public testing::WithParamInterface<WebClientCase> {};

// The token is not among the arguments: the web shell reads it from the keychain.
TEST_P(StatusMenuWebShell, StartsTheWebShellWithTheServerAndThePathOfItsVersion)
{
    // SetUp has already run at this point, so the expected path depends on the command picking up
    // the server's version anew.
    ASSERT_TRUE(server.setSwitches({{"discovery", GetParam().discovery}}));
    const RecordingProgram webShell(webShellPath());
    const RecordingProgram browser(programs + "/browser");

    choose(Tag::OpenCorvaneVell);

    ASSERT_TRUE(startedWithin(webShell));
    // The empty third argument is expected as well. Dropping it would move the path from fourth to
    // third place.
    EXPECT_EQ(webShell.arguments(), (QStringList{"Open", server.serverName(), "", GetParam().path}));
    EXPECT_FALSE(browser.wasStarted());
    EXPECT_TRUE(alerts->shown().isEmpty()) << alertTexts().join('\n').toStdString();
    // A command whose check passed at once leaves its pending action.
    EXPECT_EQ(menu.userAction(), MacMenuItem::OpenCorvaneVell);
}

// The row names become part of the test names, so they must be unique within the suite and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Versions, StatusMenuWebShell,
                         testing::Values(WebClientCase{"V2Server", "normal", "/vell/web"},
                                         WebClientCase{"V1OnlyServer", "v1-only", "/corvane"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrowserCase {
    const char* name;
    QString loginType;
    QString page;
};

void PrintTo(const BrowserCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatusMenuBrowser : public StatusMenuCommands, public testing::WithParamInterface<BrowserCase> {};

TEST_P(StatusMenuBrowser, WithoutAWebShellOpensTheWebClientOfTheLoginTypeInTheBrowser)
{
    // Starting from the stored credentials changes only the login type and the token and keeps the
    // server and the user. The session reads the credentials after they are published, so the new
    // type is in place before the command runs.
    SharedCredentials credentials = session->credentials->GetUserCredentials2();
    credentials.loginType = GetParam().loginType;
    credentials.token = Global::SAMLToken();
    session->credentials->NotifyUserCredentials(credentials, false);
    Global::GetUserCredentials();
    const RecordingProgram browser(programs + "/browser");

    choose(Tag::OpenCorvaneVell);

    ASSERT_TRUE(startedWithin(browser));
    EXPECT_EQ(browser.arguments(), QStringList{"https://" + server.serverName() + GetParam().page});
}

INSTANTIATE_TEST_SUITE_P(LoginTypes, StatusMenuBrowser,
                         testing::Values(BrowserCase{"Explicit", "Explicit", "/login/corvanevell.html"},
                                         BrowserCase{"SAML", "SAML", "/corvane"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three commands that work on the server stop at a server that does not
// answer: the alert, no pending action, no window and no web client. (The two
// lists are the store's and open without it.)
TEST_F(StatusMenuCommands, WithoutAUsableServerTheServerCommandsOnlyShowTheServerAlert)
{
    Global::setServerURL(QStringLiteral("127.0.0.1:9"));
    const RecordingProgram webShell(webShellPath());
    for (const Tag tag : {Tag::OpenCorvaneVell, Tag::OpenDocument, Tag::UploadDocument}) {
        // A new recorder for each command keeps the expected list at one alert instead of letting
        // it grow to three.
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        choose(tag);
        EXPECT_EQ(alertTexts(), QStringList{"Corvane Vell | " + kNoServerText}) << int(tag);
        EXPECT_EQ(menu.userAction(), MacMenuItem::None) << int(tag);
    }
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
    // That something does not start cannot be waited for, so this pause gives a wrongly started
    // web shell time to be recorded. One pause after the loop serves all three commands.
    QThread::msleep(300);
    EXPECT_FALSE(webShell.wasStarted());
}

// The pending action also picks the check after the sign-in: a program start for the web client,
// an open agent window for the other commands.
struct HeldUpCase {
    const char* name;
    Tag tag;
    MacMenuItem pending;
};

void PrintTo(const HeldUpCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatusMenuSignInHeldUp : public StatusMenuCommands, public testing::WithParamInterface<HeldUpCase> {};

// No session and the sign-in window cancelled: the warning names the server,
// the command waits as the pending action, and performAction() runs it once.
TEST_P(StatusMenuSignInHeldUp, KeepsTheCommandForTheBrowserSignInThatCompletesIt)
{
    signOut();
    const RecordingProgram webShell(webShellPath());

    choose(GetParam().tag);

    EXPECT_EQ(alertTexts(), QStringList{"Corvane Vell | Cannot connect to '" + server.serverName() +
                                        "' server. Please check your server configuration and try again."});
    EXPECT_EQ(menu.userAction(), GetParam().pending);
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
    // The menu must be usable again after the cancelled sign-in, or the user could choose nothing
    // more.
    EXPECT_TRUE(menu.statusMenu()->isEnabled());

    // The session has to exist before performAction(), which stands here for the end of the
    // browser sign-in.
    signIn();
    menu.performAction();
    // A command that passes its check at once keeps its action set, but a resumed one must clear
    // it. Otherwise the second call below would run it again.
    EXPECT_EQ(menu.userAction(), MacMenuItem::None);
    if (GetParam().pending == MacMenuItem::OpenCorvaneVell) {
        ASSERT_TRUE(startedWithin(webShell));
        EXPECT_EQ(webShell.starts(), 1);
    } else {
        EXPECT_EQ(delegate.OpenMenuItems(), 1);
    }
    // Consumed: a second call runs nothing.
    menu.performAction();
    // The web client opens no agent window, so its count stays 0. For the other commands it stays
    // at the 1 reached by the first call.
    EXPECT_EQ(delegate.OpenMenuItems(), GetParam().pending == MacMenuItem::OpenCorvaneVell ? 0 : 1);
}

// The check-in list is among these rows although it opens without a reachable server: what holds
// it up here is the missing session, not the connection.
INSTANTIATE_TEST_SUITE_P(
    Commands, StatusMenuSignInHeldUp,
    testing::Values(HeldUpCase{"OpenWebClient", Tag::OpenCorvaneVell, MacMenuItem::OpenCorvaneVell},
                    HeldUpCase{"OpenDocument", Tag::OpenDocument, MacMenuItem::OpenDocument},
                    HeldUpCase{"UploadDocument", Tag::UploadDocument, MacMenuItem::UploadDocument},
                    HeldUpCase{"CheckInDocuments", Tag::ResolveConflict, MacMenuItem::ResolveConflict}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusMenuCommands, OpensEachWindowOnceAndCountsItOnce)
{
    choose(Tag::OpenDocument);
    // The second choice must reuse the open window. Four choices in this test therefore give a
    // count of 3.
    choose(Tag::OpenDocument);
    ASSERT_NE(delegate.openDocumentWindowController(), nullptr);
    choose(Tag::UploadDocument);
    ASSERT_NE(delegate.uploadDocumentWindowController(), nullptr);
    choose(Tag::ResolveConflict);
    ASSERT_NE(delegate.checkInDocumentsWindowController(), nullptr);
    EXPECT_EQ(delegate.OpenMenuItems(), 3);
    EXPECT_TRUE(alerts->shown().isEmpty()) << alertTexts().join('\n').toStdString();
}

// The user may not read the checkout folder: the access prompt, and no list.
TEST_F(StatusMenuCommands, CheckInWithAnUnreadableCheckoutFolderPromptsForAccessAndShowsNoList)
{
    const QString checkoutFolder = Global::getDownloadDirectory();
    // Mode 0 does not keep root from reading a folder, so the command runs as an unprivileged
    // user. The checks are joined into one returned value, which the test then expects to be true.
    const bool prompted = CorvaneTest::runAsUnprivilegedUser([&] {
        ::chmod(QFile::encodeName(checkoutFolder).constData(), 0);
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        choose(Tag::ResolveConflict);
        const auto shown = alerts->shown();
        // The size is compared first, and the short circuit keeps at(0) from being reached on an
        // empty list.
        return shown.size() == 1 && shown.at(0).messageText == "Corvane Agent" &&
               shown.at(0).informativeText.startsWith("To perform this action, 'Corvane Agent' requires permission") &&
               delegate.checkInDocumentsWindowController() == nullptr && delegate.OpenMenuItems() == 0;
    });
    EXPECT_TRUE(prompted);
}

TEST_F(StatusMenuCommands, LogOutEmptiesBothTokensEverywhereAndQuitsTheWebShell)
{
    // The refresh token is set and handed over first; without it, finding it empty after the
    // log-out would prove nothing.
    Global::setRefreshToken(QStringLiteral("refresh-token"));
    Global::handOverSession();
    // The test program starts itself again in the child mode above. Waiting for its line makes
    // sure that it is registered before the log-out looks for a running web shell.
    CorvaneTest::TestProcess webShell(QCoreApplication::applicationFilePath(), {},
                                      CorvaneTest::childEnvironment("runningWebShell"));
    ASSERT_FALSE(webShell.waitForLine("registered", 10s).isEmpty());

    choose(Tag::LogOut);

    EXPECT_TRUE(webShell.waitForExit(10s));
    EXPECT_TRUE(Global::SAMLToken().isEmpty());
    EXPECT_TRUE(Global::RefreshToken().isEmpty());
    const SharedCredentials published = session->credentials->GetUserCredentials2();
    EXPECT_TRUE(published.token.isEmpty());
    EXPECT_TRUE(published.refreshToken.isEmpty());
    // Only the tokens go. The server and the user stay published.
    EXPECT_EQ(published.server, server.serverName());
    EXPECT_EQ(published.userID, "JDOE");
    // The next opening of the menu offers no log-out.
    emit menu.statusMenu()->aboutToShow();
    EXPECT_FALSE(menu.item(Tag::LogOut)->isEnabled());
}

TEST_F(StatusMenuCommands, QuitRemovesTheIntegrationFlagsWhenThereAreAnyAndAsksTheAgentToEnd)
{
    UserDefaults flags(NotificationController::appIntegrationSuiteName);
    ASSERT_TRUE(flags.setValue(QStringLiteral("WordAction"), QStringLiteral("1")));
    const QString flagsFile = UserDefaults::suiteFilePath(NotificationController::appIntegrationSuiteName);
    // Makes the later check meaningful: a file that was never written would also be missing after
    // Quit.
    ASSERT_TRUE(QFile::exists(flagsFile));

    choose(Tag::Quit);
    EXPECT_FALSE(QFile::exists(flagsFile));
    EXPECT_EQ(terminator->requests, 1);

    // The flags file is gone by now, and Quit must still ask the agent to end, which brings the
    // count from 1 to 2.
    choose(Tag::Quit);
    EXPECT_EQ(terminator->requests, 2);
}

TEST_F(StatusMenuCommands, StartsAndStopsTheWatchersService)
{
    StandIns standIns;
    // The fake comes before the unit and the commands, so that starting and stopping act on it and
    // not on the machine's own services.
    standIns.useFakeSystemd();
    StandIns::installWatcherUnit();
    Common common;

    choose(Tag::StartWatcher);
    EXPECT_TRUE(common.isUserActionWatcherRunning());
    choose(Tag::StopWatcher);
    EXPECT_FALSE(common.isUserActionWatcherRunning());
}

TEST_F(StatusMenuCommands, HelpOpensTheHelpPageInTheBrowser)
{
    const RecordingProgram browser(programs + "/browser");
    choose(Tag::Help);
    ASSERT_TRUE(startedWithin(browser));
    EXPECT_EQ(browser.arguments(), QStringList{menu.helpfilePath()});
}

// The alerts are those expected before any answer of the check itself. An empty optional means
// that the key must be absent from the user defaults, which differs from a stored false.
struct UpdateCase {
    const char* name;
    QVariantMap configuration;
    bool checkBoxOn;
    QStringList alerts;
    std::optional<QString> storedFeed;
    std::optional<bool> storedAutomaticChecks;
};

void PrintTo(const UpdateCase& row, std::ostream* out)
{
    *out << row.name;
}

class StatusMenuUpdates : public StatusMenuCommands, public testing::WithParamInterface<UpdateCase> {};

TEST_P(StatusMenuUpdates, HandsTheFeedToTheUpdaterOnlyWhenItIsUsable)
{
    const UpdateCase& c = GetParam();
    ConfigurationFixtures::writeUser(c.configuration);
    // Writing the file alone is not enough: the configuration is loaded again so that the command
    // sees this row's values.
    Global::Config().loadConfig();
    ASSERT_TRUE(UserDefaults::standard().setValue(PreferencesSettings::autoupdateCheckBoxStateKey, c.checkBoxOn ? 1 : 0));

    choose(Tag::CheckforUpdates);

    // An empty optional compares unequal to true, so only the Usable row waits. It lists no
    // alerts, so the wait ends with the first one, and the comparison of the first 0 alerts with
    // the empty list then holds.
    if (c.storedAutomaticChecks == true) {
        // The check ran: its own answer (the feed does not answer) comes before the case ends.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return alerts->shown().size() > c.alerts.size(); }, 20s));
        EXPECT_EQ(alertTexts().mid(0, c.alerts.size()), c.alerts);
    } else {
        EXPECT_EQ(alertTexts(), c.alerts);
    }
    EXPECT_EQ(UserDefaults::standard().string(Updater::FeedURLKey), c.storedFeed);
    EXPECT_EQ(UserDefaults::standard().boolean(Updater::AutomaticChecksKey), c.storedAutomaticChecks);
}

const QString kFeed = QStringLiteral("https://127.0.0.1:9/feed.json");
const QString kAutoUpdateAlert = QStringLiteral(
    "Corvane Vell - Auto-update | To enable the auto-updates feature, ensure that you provide a URL in the "
    "configuration file.");

// A value that is not an address is treated like a missing feed: same alert, nothing stored. The
// two ways of switching off differ: the check box leaves both keys absent, while the
// configuration's switch still stores the feed, with automatic checks set to false.
INSTANTIATE_TEST_SUITE_P(
    Settings, StatusMenuUpdates,
    testing::Values(UpdateCase{"NoFeed", {}, true, {kAutoUpdateAlert}, std::nullopt, std::nullopt},
                    UpdateCase{"CheckBoxOff", {{"defaultFeedUrl", kFeed}}, false,
                               {"Corvane Vell - Auto-update | Checking for updates is switched off in Preferences."},
                               std::nullopt, std::nullopt},
                    UpdateCase{"NotAnAddress", {{"defaultFeedUrl", "not a feed"}}, true, {kAutoUpdateAlert},
                               std::nullopt, std::nullopt},
                    UpdateCase{"Disabled", {{"defaultFeedUrl", kFeed}, {"Disable AutoUpdates", true}}, true,
                               {"Corvane Vell - Auto-update | Checking for updates is switched off by the "
                                "configuration."},
                               kFeed, false},
                    UpdateCase{"Usable", {{"defaultFeedUrl", kFeed}}, true, {}, kFeed, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu's command makes the menu the updater's delegate: what the check
// ends with is logged under the menu's tag, and the user is told.
TEST_F(StatusMenuCommands, TheUpdateCheckEndsInTheLogUnderTheMenusTag)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/log";
    // Logging is redirected before the command, so that its opening line is caught too.
    CorvaneTest::logEverythingTo(logFolder);
    ConfigurationFixtures::writeUser({{"defaultFeedUrl", kFeed}});
    Global::Config().loadConfig();

    choose(Tag::CheckforUpdates);

    // Reads the folder again at each call, because the check goes on writing after the command has
    // returned.
    const auto logged = [&] { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder)); };
    EXPECT_TRUE(CorvaneTest::waitUntil(
        [&] { return logged().contains("Aborting the updates for URL ::- " + kFeed + " with error ::- "); }, 20s));
    EXPECT_TRUE(logged().contains("MENULET:MENU:GLINT"));
    EXPECT_TRUE(logged().contains("**Begin onCheckForUpdatesClicked"));
    EXPECT_TRUE(logged().contains("**End onCheckForUpdatesClicked"));
    ASSERT_EQ(alertTexts().size(), 1);
    EXPECT_TRUE(alertTexts().first().startsWith("Corvane Vell - Auto-update | The check for updates failed: "))
        << alertTexts().first().toStdString();
}

}  // namespace
