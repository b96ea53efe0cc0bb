/*
 * Drives the agent's preferences window with simulated clicks and keystrokes and checks what OK,
 * Cancel and Clear leave behind in the user configuration, the session's globals, the keychain,
 * the user defaults and the checkout folder. The fixture puts an in-memory keychain, a recording
 * alert presenter and a fake systemctl in place before it signs a user in and starts counting
 * server changes. Tests then open the window through the status item's menu, queue the answer to a
 * question before the click that raises it, and read the stores back afterwards.
 */
#include "../AgentTestSupport.h"

#include "AgentStatusItem.h"
#include "AppDelegate.h"
#include "PreferencesSettings.h"
#include "PreferencesViewController.h"
#include "StatusMenuController.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/Folders.h"
#include "Platform/Keychain.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/PressKey.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/WhenModalAppears.h"
#include "Support/WindowShown.h"
#include "UI/QtAlertPresenter.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMessageBox>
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
        // The memory store has to be in place before the sign-in below, which puts the password
        // and both tokens in the keychain that the tests read back.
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
        // Observing starts after the sign-in, so whatever that posts is not counted and a notice
        // in a test comes from what the test does.
        serverChanges = NotificationCenter::defaultCenter().addObserver(LoginManager::notificationName,
                                                                        [this] { ++serverChangeNotices; });
    }

    void TearDown() override
    {
        // The observer captures this fixture, while the default centre outlives it; left
        // registered, it would count into a destroyed object on a later server change.
        NotificationCenter::defaultCenter().removeObserver(serverChanges);
        AlertPresenter::install(nullptr);
    }

    // Opens the window by triggering the menu's Preferences action, then waits until it is exposed
    // so that the clicks and keys sent next reach a shown window. The checks are EXPECTs because
    // GoogleTest's fatal ASSERTs need a function returning void.
    PreferencesViewController* openFromTheMenu()
    {
        EXPECT_FALSE(statusItem.showStatusItem());
        statusItem.menuController()->item(StatusMenuController::StatusMenuIndex::Preferences)->trigger();
        PreferencesViewController* window = statusItem.preferencesWindowController();
        EXPECT_TRUE(window && CorvaneTest::waitUntilExposed(window));
        return window;
    }

    // Replaces the field's text the way a user does: select, delete, then one key click per
    // character, so the window follows the edit as it is typed. An empty text sends the Delete
    // alone and leaves the field blank.
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // The systemctl calls recorded so far, without the show-environment queries, which say nothing
    // about the watcher. Index 1 is the verb because "--user" comes first, and value() gives an
    // empty string for a shorter command instead of failing.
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
    // The box is on although the user defaults hold no state for it yet: an absent key counts as
    // on.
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
    // The prefix is recognised in capitals too and dropped together with the trailing slash, while
    // the name keeps its own capital: Srv.example is what gets stored.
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
    // The whole list is compared, so the order counts and no further command may appear: the unit
    // is stopped and disabled, then enabled and started again in one call by --now.
    EXPECT_EQ(watcherCommands(), (QList<QStringList>{{"--user", "stop", kWatcherUnit},
                                                     {"--user", "disable", kWatcherUnit},
                                                     {"--user", "enable", "--now", kWatcherUnit}}));
    EXPECT_EQ(UserDefaults::standard().integer(PreferencesSettings::autoupdateCheckBoxStateKey), 1);
    // The window may be let go later by the event loop and not within the click, so the test waits
    // for the controller to turn null before it reads the count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusItem.preferencesWindowController() == nullptr; }));
    EXPECT_EQ(delegate.OpenMenuItems(), 0);
}

TEST_F(AgentPreferencesWindow, TheSameServerKeepsTheTokensButNotThePassword)
{
    PreferencesViewController* window = openFromTheMenu();
    // Only the trailing slash differs from what the field showed; stripped, it is old.example
    // again, so OK treats the server as unchanged.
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
    // The button is dimmed by a graphics effect of its own, which has to agree with the enabled
    // state: 1.0 when OK can be used, 0.3 when not.
    const auto* opacity = qobject_cast<const QGraphicsOpacityEffect*>(window->buttonOK()->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_DOUBLE_EQ(opacity->opacity(), GetParam().accepted ? 1.0 : 0.3);

    // The click is sent to the disabled button as well. Qt ignores it there, so the old server
    // must still stand in the file and the session, and the window stays open.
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

// A text is accepted when it starts with an http or https prefix and something is left once
// slashes and blanks are removed: https with three slashes leaves nothing, and srv.example has no
// prefix. The rows are named by index because the texts hold characters that GoogleTest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(Cases, AgentPreferencesServerField,
                         testing::Values(TypedServer{"HTTPS://Srv.example/", true}, TypedServer{"http://plain.example", true},
                                         TypedServer{"https://http://both.example", true},
                                         TypedServer{"srv.example", false}, TypedServer{"https://", false},
                                         TypedServer{"https://   ", false}, TypedServer{"https:///", false},
                                         TypedServer{"   ", false}, TypedServer{"", false}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(AgentPreferencesAddress, LosesItsPrefixesSlashesAndBlanksButKeepsItsCase)
{
    // Prefixes go one after the other, so the second row loses both https and http, and then
    // slashes and blanks are taken off the ends: " Plain.example / " becomes "Plain.example".
    // Without a prefix nothing is stripped, so srv.example/ keeps its slash.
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

    // OK stops at the alert before it stores anything: the file keeps the old feed and the user
    // defaults still have no state for the box.
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().messageText, "Corvnae Vell for Mac Auto-update");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ConfigurationFixtures::readUser().value("defaultFeedUrl"), "https://updates.example/feed.json");
    EXPECT_FALSE(UserDefaults::standard().value(PreferencesSettings::autoupdateCheckBoxStateKey));

    // Switched off, the box restores the configured feed; the blank feed is stored then.
    QTest::mouseClick(window->autoupdateCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(window->textFieldAutoupdateURL()->isEnabled());
    EXPECT_EQ(window->textFieldAutoupdateURL()->text(), "https://updates.example/feed.json");
    // The field is cleared directly because it is disabled now and would ignore typed keys.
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

    // The file still has the fixture's 2, while the session keeps the clicked NewDocument: Cancel
    // skips the storing but does not undo the change in memory.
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

    // The second button is No. The answer has to be queued before the click, because the question
    // is asked and answered within that one call.
    alerts->answerWith({AlertPresenter::SecondButtonResponse, {}});
    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(folder + "one.docx"));

    alerts->answerWith({AlertPresenter::FirstButtonResponse, {}});
    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(folder + "one.docx"));
    EXPECT_TRUE(QFile::exists(Folders::trashFiles() + "/one.docx"));
    // Both alerts are the question itself: with nothing left behind, no list of what stays follows
    // the confirmed one.
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(alerts->shown().first().informativeText, "Are you sure you want to delete files in download directory?");
}

// Clear takes only what holds no edits that may be missing on the server: a
// document the store tracks stays, whoever's and whatever its state, with the
// files kept beside it and the folder it lies in, and so does the backup
// folder; the entries that stay for a document are named.
TEST_F(AgentPreferencesWindow, ClearLeavesTheTrackedDocumentsAndTheBackupsAndNamesWhatStays)
{
    // The store keeps nothing while the process says it runs unit tests.
    qunsetenv("UnitTest");
    PersistentController::installPorts();
    const QString folder = Global::getDownloadDirectory();
    const auto file = [&](const QString& name) {
        CorvaneTest::writeBytes(folder + name, name.toUtf8());
        return folder + name;
    };
    // The rows differ in what might wrongly let a document go: a failed status, none given at all,
    // a place in a subfolder, another server and user.
    const struct {
        QString id;
        QString path;
        QVariantMap state;
    } tracked[] = {
        {"LIB!1.1", file("Report (1.v1).docx"), {{"currentstatus", "Temporary failure"}}},
        {"LIB!2.3", file("Budget (2.v3).xlsx"), {}},
        {"LIB!3.1", file("Project/Plan (3.v1).pdf"), {{"currentstatus", "Permanent failure"}}},
        {"LIB!5.1", file("Theirs (5.v1).docx"), {{"server", "other.example"}, {"userid", "rroe"}}},
    };
    for (const auto& document : tracked) {
        QVariantMap record = StoreFixture::checkedOut(document.id, document.state);
        record.insert("fullfilepath", document.path);
        ASSERT_TRUE(PersistentController::Save(record));
    }
    file(".Report (1.v1).prf");
    file(".~lock.Budget (2.v3).xlsx#");
    file("Project/notes.txt");
    file("backup/Report (1.v1)_backup - 2024-03-05 12.00.00.docx");
    file("Old (4.v1).docx");
    file(".Old (4.v1).prf");
    file("Archive/old.txt");
    PreferencesViewController* window = openFromTheMenu();

    alerts->answerWith({AlertPresenter::FirstButtonResponse, {}});
    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);

    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    EXPECT_EQ(left, (QStringList{".Report (1.v1).prf", ".~lock.Budget (2.v3).xlsx#", "Budget (2.v3).xlsx",
                                 "Project", "Report (1.v1).docx", "Theirs (5.v1).docx", "backup"}));
    EXPECT_TRUE(QFile::exists(folder + "Project/notes.txt"));
    EXPECT_TRUE(QFile::exists(folder + "backup/Report (1.v1)_backup - 2024-03-05 12.00.00.docx"));
    const QStringList trashed = QDir(Folders::trashFiles()).entryList(QDir::AllEntries | QDir::Hidden |
                                                                          QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(trashed, (QStringList{".Old (4.v1).prf", "Archive", "Old (4.v1).docx"}));
    ASSERT_EQ(alerts->shown().size(), 2);
    // defaultButton counts from 0, so 1 is the second button.
    EXPECT_EQ(alerts->shown().first().defaultButton, 1) << "No is what Return answers";
    // Project is named for the tracked plan inside it; the dot files and the backup folder stay
    // without being named.
    EXPECT_EQ(alerts->shown().last().informativeText,
              "These stay in the download directory until their changes are on the server:\n"
              "Budget (2.v3).xlsx\nProject\nReport (1.v1).docx\nTheirs (5.v1).docx");
}

// The question answered on the real alert with Return keeps everything.
TEST_F(AgentPreferencesWindow, ReturnOnTheRealClearQuestionKeepsTheCheckoutFolder)
{
    const QString document = Global::getDownloadDirectory() + "one.docx";
    CorvaneTest::writeBytes(document, "edits");
    PreferencesViewController* window = openFromTheMenu();
    // The recording presenter answers by itself, so the real one takes its place to let Return
    // meet the message box's own default button.
    AlertPresenter::install(std::make_shared<QtAlertPresenter>());
    QString asked;
    // Registered before the click, since a modal question keeps the click from returning until it
    // is answered.
    CorvaneTest::whenModalAppears([&](QWidget* question) {
        asked = qobject_cast<QMessageBox*>(question)->informativeText();
        CorvaneTest::pressKey(question, Qt::Key_Return);
    });

    QTest::mouseClick(window->buttonClear(), Qt::LeftButton);

    EXPECT_EQ(asked, "Are you sure you want to delete files in download directory?");
    EXPECT_TRUE(QFile::exists(document));
}

}  // namespace
