#include "../AgentTestSupport.h"

#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "PreferencesSettings.h"
#include "PreferencesViewController.h"
#include "StatusMenuController.h"

#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/WindowShown.h"

#include <QAction>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

const QString kOldServer = QStringLiteral("old.example");

// The preferences window as the status menu opens it, for a user signed in
// to the old server with a password and both tokens in the keychain, with a
// feed configured and the watcher's unit running under a recording systemd.
class AgentPreferencesWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
        NotificationController::installPorts();
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        standIns.useFakeSystemd();
        StandIns::installWatcherUnit();
        ConfigurationFixtures::writeUser({{"ServerURL", kOldServer},
                                          {"CheckIn Default", 2},
                                          {"Email Client Configuration", 1},
                                          {"defaultFeedUrl", "https://updates.example/feed.json"}});
        NotificationController::NotifyUserCredentials(kOldServer, "jdoe", "secret", "SAML", "access-token", "2",
                                                      "false", "1", "refresh-token", false);
        serverChanges = NotificationCenter::defaultCenter().addObserver(LoginManager::notificationName,
                                                                        [this] { ++serverChangeNotices; });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(serverChanges);
        AlertPresenter::install(nullptr);
    }

    PreferencesViewController* openFromTheMenu()
    {
        EXPECT_FALSE(statusItem.showStatusItem());
        statusItem.menuController()->item(StatusMenuController::StatusMenuIndex::Preferences)->trigger();
        PreferencesViewController* window = statusItem.preferencesWindowController();
        EXPECT_TRUE(window && CorvaneTest::waitUntilExposed(window));
        return window;
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    QList<QStringList> watcherCommands() const
    {
        QList<QStringList> commands = standIns.commands.argumentsOf("systemctl");
        commands.removeIf([](const QStringList& command) { return command.value(1) == "show-environment"; });
        return commands;
    }

    StandIns standIns;
    AppDelegate delegate;
    AgentStatusItem statusItem;
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts;
    NotificationCenter::Token serverChanges = 0;
    int serverChangeNotices = 0;
};

TEST_F(AgentPreferencesWindow, LoadsTheConfiguredServerAndOptions)
{
    PreferencesViewController* window = openFromTheMenu();
    EXPECT_EQ(window->serverURLField()->text(), "https://" + kOldServer);
    EXPECT_TRUE(window->radioNewVersion()->isChecked());
    EXPECT_TRUE(window->radioDefaultMailClient()->isChecked());
    EXPECT_TRUE(window->autoupdateCheckBox()->isChecked());
    EXPECT_EQ(window->textFieldAutoupdateURL()->text(), "https://updates.example/feed.json");
    // No other mail program is installed here.
    EXPECT_FALSE(window->radioAppleMailClient()->isVisible());
    EXPECT_FALSE(window->radioMicrosoftOutlook()->isVisible());
    EXPECT_EQ(delegate.OpenMenuItems(), 1);
}

TEST_F(AgentPreferencesWindow, ANewServerIsStoredWithoutItsPrefixAndEndsTheSignIn)
{
    PreferencesViewController* window = openFromTheMenu();
    type(window->serverURLField(), "HTTPS://Srv.example/");
    ASSERT_TRUE(window->buttonOK()->isEnabled());

    QTest::mouseClick(window->buttonOK(), Qt::LeftButton);

    EXPECT_EQ(ConfigurationFixtures::readUser().value("ServerURL"), "Srv.example");
    EXPECT_EQ(Global::ServerURL(), "Srv.example");
    EXPECT_EQ(NotificationController::GetUserCredentials2().server, "Srv.example");
    const NotificationController::KeychainCredentials secrets = NotificationController::getUserCredentialsFromKeyChain();
    EXPECT_TRUE(secrets.pwd.isEmpty());
    EXPECT_TRUE(secrets.token.isEmpty());
    EXPECT_TRUE(secrets.refreshTokenID.isEmpty());
    EXPECT_EQ(serverChangeNotices, 1);
    EXPECT_EQ(watcherCommands(), (QList<QStringList>{{"--user", "stop", kWatcherUnit},
                                                     {"--user", "disable", kWatcherUnit},
                                                     {"--user", "enable", "--now", kWatcherUnit}}));
    EXPECT_EQ(UserDefaults::standard().integer(PreferencesSettings::autoupdateCheckBoxStateKey), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusItem.preferencesWindowController() == nullptr; }));
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

TEST_F(AgentPreferencesWindow, TheSameServerKeepsTheTokensButNotThePassword)
{
    PreferencesViewController* window = openFromTheMenu();
    type(window->serverURLField(), "https://" + kOldServer + "/");
    QTest::mouseClick(window->buttonOK(), Qt::LeftButton);

    const NotificationController::KeychainCredentials secrets = NotificationController::getUserCredentialsFromKeyChain();
    EXPECT_TRUE(secrets.pwd.isEmpty());
    EXPECT_EQ(secrets.token, "access-token");
    EXPECT_EQ(secrets.refreshTokenID, "refresh-token");
    EXPECT_EQ(serverChangeNotices, 0);
    EXPECT_TRUE(watcherCommands().isEmpty());
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::SAML);
}

// What the server field lets OK store while it is typed.
struct TypedServer {
    const char* text;
    bool accepted;
};

void PrintTo(const TypedServer& row, std::ostream* out)
{
    *out << '"' << row.text << '"';
}

class AgentPreferencesServerField : public AgentPreferencesWindow, public testing::WithParamInterface<TypedServer> {};

TEST_P(AgentPreferencesServerField, EnablesOKOnlyForAServerThatOKCanStore)
{
    PreferencesViewController* window = openFromTheMenu();
    type(window->serverURLField(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(window->buttonOK()->isEnabled(), GetParam().accepted);
    const auto* opacity = qobject_cast<const QGraphicsOpacityEffect*>(window->buttonOK()->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_DOUBLE_EQ(opacity->opacity(), GetParam().accepted ? 1.0 : 0.3);

    QTest::mouseClick(window->buttonOK(), Qt::LeftButton);
    if (!GetParam().accepted) {
        EXPECT_EQ(ConfigurationFixtures::readUser().value("ServerURL"), kOldServer);
        EXPECT_EQ(Global::ServerURL(), kOldServer);
        EXPECT_EQ(serverChangeNotices, 0);
        EXPECT_TRUE(window->isVisible());
    } else {
        EXPECT_NE(ConfigurationFixtures::readUser().value("ServerURL"), kOldServer);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgentPreferencesServerField,
                         testing::Values(TypedServer{"HTTPS://Srv.example/", true}, TypedServer{"http://plain.example", true},
                                         TypedServer{"https://http://both.example", true},
                                         TypedServer{"srv.example", false}, TypedServer{"https://", false},
                                         TypedServer{"https://   ", false}, TypedServer{"https:///", false},
                                         TypedServer{"   ", false}, TypedServer{"", false}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(AgentPreferencesAddress, LosesItsPrefixesSlashesAndBlanksButKeepsItsCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HTTPS://Srv.example/", "Srv.example"},
        {"https://http://Both.example//", "Both.example"},
        {"http:// Plain.example / ", "Plain.example"},
        {"srv.example/", "srv.example/"},
        {"", ""},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(PreferencesSettings::removeUrlPrefix(typed), stored) << typed;
}

TEST_F(AgentPreferencesWindow, ABlankFeedWithAutomaticUpdatesOnKeepsTheWindowOpen)
{
    PreferencesViewController* window = openFromTheMenu();
    type(window->textFieldAutoupdateURL(), "");
    QTest::mouseClick(window->buttonOK(), Qt::LeftButton);

    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().messageText, "Corvnae Vell for Mac Auto-update");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ConfigurationFixtures::readUser().value("defaultFeedUrl"), "https://updates.example/feed.json");
    EXPECT_FALSE(UserDefaults::standard().value(PreferencesSettings::autoupdateCheckBoxStateKey));

    // Switched off, the box restores the configured feed; the blank feed is stored then.
    QTest::mouseClick(window->autoupdateCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(window->textFieldAutoupdateURL()->isEnabled());
    EXPECT_EQ(window->textFieldAutoupdateURL()->text(), "https://updates.example/feed.json");
    window->textFieldAutoupdateURL()->clear();
    QTest::mouseClick(window->buttonOK(), Qt::LeftButton);
    EXPECT_EQ(ConfigurationFixtures::readUser().value("defaultFeedUrl"), "");
    EXPECT_EQ(UserDefaults::standard().integer(PreferencesSettings::autoupdateCheckBoxStateKey), 0);
}

TEST_F(AgentPreferencesWindow, RadiosChangeTheSessionAtOnceAndCancelStoresNothing)
{
    PreferencesViewController* window = openFromTheMenu();
    QTest::mouseClick(window->radioNewDocument(), Qt::LeftButton);
    QTest::mouseClick(window->deleteOriginalMessageCheckBox(), Qt::LeftButton);
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
    EXPECT_TRUE(Global::DeleteOriginalMessageAfterFiling());

    QTest::mouseClick(window->buttonCancel(), Qt::LeftButton);

    EXPECT_EQ(ConfigurationFixtures::readUser().value("CheckIn Default"), 2);
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusItem.preferencesWindowController() == nullptr; }));
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

TEST_F(AgentPreferencesWindow, ClearMovesTheCheckoutFolderToTheTrashOnlyWhenConfirmed)
{
    const QString folder = Global::getDownloadDirectory();
    CorvaneTest::writeBytes(folder + "one.docx", "edits");
    PreferencesViewController* window = openFromTheMenu();

    alerts->answerWith({AlertPresenter::SecondButtonResponse, {}});
    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(folder + "one.docx"));

    alerts->answerWith({AlertPresenter::FirstButtonResponse, {}});
    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(folder + "one.docx"));
    EXPECT_TRUE(QFile::exists(Folders::trashFiles() + "/one.docx"));
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(alerts->shown().first().informativeText, "Are you sure you want to delete files in download directory?");
}

}  // namespace
