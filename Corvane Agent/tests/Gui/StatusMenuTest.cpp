/*
 * Checks how the status menu sets its items when it is about to open: which are visible and
 * enabled, and with what text and icon. Those follow the network, the configuration, the sign-in,
 * the watcher's unit and the failed check-ins in the store, which the fixture prepares and the
 * tests change. Tests set an input, emit the menu's aboutToShow through open() and look items up
 * by tag, often opening one controller several times, so that a state left from the opening before
 * would show.
 */
#include "../AgentTestSupport.h"
#include "AgentGuiSupport.h"

#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "StatusMenuController.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Foundation/RawValue.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>

using namespace AgentTest;
using Tag = StatusMenuController::StatusMenuIndex;

namespace {

// Collects the tags of the actions for which the given QAction getter, such as
// &QAction::isEnabled, returns true. Separators are left out, and the set drops the menu's order,
// which a test of its own checks.
std::set<int> tagsWhere(const QMenu* menu, bool (QAction::*property)() const)
{
    std::set<int> tags;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator() && (action->*property)())
            tags.insert(action->data().toInt());
    }
    return tags;
}

// The status menu as the agent's status item makes it, in a home with the
// agent's images installed, a store of check-outs and a session signed in to
// the store's server, the network as each test says.
class AgentStatusMenu : public testing::Test {
protected:
    void SetUp() override
    {
        AgentGuiTest::installImages();
        Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
        NotificationController::installPorts();
        PersistentController::installPorts();
        standIns.useFakeSystemd();
        StandIns::installWatcherUnit();
        configure({});
        signIn(QStringLiteral("access-token"));
    }

    void configure(const QVariantMap& values) { ConfigurationFixtures::writeUser(values); }

    // Signs in without a password or refresh token, so the token alone decides whether there is a
    // session; an empty one leaves Log Out disabled.
    static void signIn(const QString& token)
    {
        NotificationController::NotifyUserCredentials(StoreFixture::Server, StoreFixture::User, QString(),
                                                      QStringLiteral("SAML"), token, QStringLiteral("2"),
                                                      QStringLiteral("false"), QStringLiteral("1"), QString(), false);
    }

    // The controller gets a callback that reads m_online when it is asked, so a test can change
    // the network between two openings of the same menu. A second call destroys the controller
    // made before, and references to it die with it.
    StatusMenuController& controller(bool online = true)
    {
        m_online = online;
        controllerOwner = std::make_unique<StatusMenuController>([this] { return m_online; });
        return *controllerOwner;
    }

    // Emits the signal Qt sends before it shows a menu, which is where the controller brings its
    // items up to date, without putting a popup on screen.
    static void open(const StatusMenuController& controller) { emit controller.statusMenu()->aboutToShow(); }

    StandIns standIns;
    AppDelegate delegate;
    // Declared after the delegate, so the controller that registers there is destroyed first.
    std::unique_ptr<StatusMenuController> controllerOwner;
    bool m_online = true;
};

TEST_F(AgentStatusMenu, CarriesTheFifteenTagsInOrderAndRegistersWithTheDelegate)
{
    StatusMenuController& menu = controller();
    std::vector<int> tags;
    for (const QAction* action : menu.statusMenu()->actions()) {
        if (!action->isSeparator())
            tags.push_back(action->data().toInt());
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    menu.awakeFromNib();
    EXPECT_EQ(delegate.MenuBarController(), &menu);
    EXPECT_TRUE(menu.helpfilePath().endsWith("/vell-mac-help/" + QStringLiteral(CORVANE_PROJECT_VERSION) +
                                             "/en/Corvane_Vell_for_Mac_Help.html"));
    EXPECT_TRUE(menu.helpfilePath().startsWith("https://"));
}

TEST_F(AgentStatusMenu, WakingUpStartsTheInstalledConfigurationApplication)
{
    StatusMenuController& menu = controller();
    menu.awakeFromNib();
    EXPECT_TRUE(standIns.commands.argumentsOf("Configure Corvane Vell for Mac.app").isEmpty());

    standIns.commands.add(StatusMenuController::configurationApplication());
    menu.awakeFromNib();
    // The first waking found no application and started nothing; this one starts a separate
    // process, whose single call may be recorded only after a while.
    EXPECT_TRUE(CorvaneTest::waitUntil(
        [&] { return standIns.commands.argumentsOf("Configure Corvane Vell for Mac.app").size() == 1; }, 10s));
}

TEST_F(AgentStatusMenu, OfflineOnlyTheLocalItemsStayEnabledAndTheNetworkLinesExplainWhy)
{
    configure({{"Developer Mode", true}});
    StatusMenuController& menu = controller(true);
    open(menu);
    const QString titleOfTen = menu.item(Tag::Preferences)->text();
    // Online, 1 and 2 are the ones missing: the two network lines, which have nothing to report.
    // The developer items show because the mode is on.
    EXPECT_EQ(tagsWhere(menu.statusMenu(), &QAction::isVisible), (std::set<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    m_online = false;
    open(menu);

    EXPECT_EQ(tagsWhere(menu.statusMenu(), &QAction::isEnabled), (std::set<int>{6, 12, 13, 15}));
    EXPECT_EQ(menu.item(Tag::NetworkActivityIndicator)->text(), "No Internet Connection...");
    EXPECT_EQ(menu.item(Tag::NetworkErrorDescription)->text(),
              "Your computer is currently offline. Check your network settings.");
    EXPECT_TRUE(AgentGuiTest::showsImage(menu.item(Tag::NetworkActivityIndicator)->icon(), "Offline"));
    // The developer items keep the visibility they had, disabled.
    EXPECT_EQ(tagsWhere(menu.statusMenu(), &QAction::isVisible), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(menu.item(Tag::Preferences)->text(), titleOfTen);

    m_online = true;
    open(menu);
    EXPECT_FALSE(menu.item(Tag::NetworkActivityIndicator)->isVisible());
    EXPECT_FALSE(menu.item(Tag::NetworkErrorDescription)->isVisible());
    EXPECT_TRUE(menu.item(Tag::OpenDocument)->isEnabled());
}

// The developer items follow the developer mode and the watcher's launch agent.
struct DeveloperCase {
    // Also the suffix of the test's name, so it is made of letters alone.
    const char* name;
    bool developerMode;
    bool watcherRunning;
    bool visible;
    bool startEnabled;
    bool stopEnabled;
};

void PrintTo(const DeveloperCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentStatusMenuDeveloperItems : public AgentStatusMenu, public testing::WithParamInterface<DeveloperCase> {};

TEST_P(AgentStatusMenuDeveloperItems, FollowTheDeveloperModeAndTheWatcher)
{
    const DeveloperCase& row = GetParam();
    configure({{"Developer Mode", row.developerMode}});
    // The empty file is the mark by which the fake systemctl reports the unit as active; its
    // presence is what counts.
    if (row.watcherRunning)
        CorvaneTest::writeBytes(CorvaneTest::currentHome().root() + "/watcher.active", "");
    StatusMenuController& menu = controller();
    open(menu);

    for (const Tag tag : {Tag::ShowCacheData, Tag::StartWatcher, Tag::StopWatcher})
        EXPECT_EQ(menu.item(tag)->isVisible(), row.visible) << int(tag);
    if (row.visible) {
        EXPECT_EQ(menu.item(Tag::StartWatcher)->isEnabled(), row.startEnabled);
        EXPECT_EQ(menu.item(Tag::StopWatcher)->isEnabled(), row.stopEnabled);
        // One opening asks systemd once, and that answer has to serve both the start and the stop
        // item.
        EXPECT_EQ(standIns.commands.argumentsOf("systemctl").count({"--user", "is-active", kWatcherUnit}), 1);
    }
}

// The off row has the watcher running, which shows that the mode alone hides the items.
INSTANTIATE_TEST_SUITE_P(Cases, AgentStatusMenuDeveloperItems,
                         testing::Values(DeveloperCase{"off", false, true, false, false, false},
                                         DeveloperCase{"onWithTheWatcherRunning", true, true, true, false, true},
                                         DeveloperCase{"onWithTheWatcherStopped", true, false, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentStatusMenu, FailedCheckInsMarkTheCheckInItemAndTheTooltipCountsThem)
{
    // The store keeps nothing while the process says it runs unit tests.
    qunsetenv("UnitTest");
    for (const QString id : {"LIB!1.1", "LIB!2.1"})
        ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut(id, {{"currentstatus", "Permanent failure"}})));
    // A check-out without a failure, which must not be counted: the badge says 2 for three
    // records.
    ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut("LIB!3.1")));
    AgentStatusItem statusItem;
    EXPECT_FALSE(statusItem.showStatusItem());
    StatusMenuController& menu = *statusItem.menuController();
    // Read before the first opening, so the comparison below shows that failures change the icon
    // and not the title.
    const QString titles = menu.item(Tag::ResolveConflict)->text();
    const QString logFolder = CorvaneTest::currentHome().root() + "/log";
    // Logging is redirected before the first opening, since that is where the badge line is
    // written.
    CorvaneTest::logEverythingTo(logFolder);

    open(menu);
    open(menu);
    EXPECT_EQ(QString::fromUtf8(CorvaneTest::loggedContent(logFolder)).count("Pending check-ins badge - 2;"), 1)
        << "a count the badge shows already is not told again";

    EXPECT_TRUE(AgentGuiTest::showsImage(menu.item(Tag::ResolveConflict)->icon(), "Docerror"));
    EXPECT_TRUE(statusItem.toolTip().startsWith("Corvane Agent " + QStringLiteral(CORVANE_PROJECT_VERSION)));
    EXPECT_TRUE(statusItem.toolTip().endsWith("Pending Check-ins: 2")) << statusItem.toolTip().toStdString();
    EXPECT_EQ(menu.item(Tag::ResolveConflict)->text(), titles);

    // With the failed records gone, the one good check-out remains, and the next opening takes
    // back both icon and count.
    for (const QString id : {"LIB!1.1", "LIB!2.1"})
        ASSERT_TRUE(PersistentController::deleteRecord(id));
    open(menu);
    EXPECT_TRUE(menu.item(Tag::ResolveConflict)->icon().isNull());
    EXPECT_FALSE(statusItem.toolTip().contains("Pending"));
}

TEST_F(AgentStatusMenu, UpdatesAndLogOutFollowTheConfigurationAndTheSignIn)
{
    configure({{"Disable AutoUpdates", true}});
    StatusMenuController& menu = controller();
    open(menu);
    EXPECT_FALSE(menu.item(Tag::CheckforUpdates)->isEnabled());
    EXPECT_TRUE(menu.item(Tag::LogOut)->isEnabled());

    configure({{"Disable AutoUpdates", false}});
    // An empty token stands for nobody being signed in, though server and user are still given.
    signIn(QString());
    open(menu);
    EXPECT_TRUE(menu.item(Tag::CheckforUpdates)->isEnabled());
    EXPECT_FALSE(menu.item(Tag::LogOut)->isEnabled());
}

}  // namespace
