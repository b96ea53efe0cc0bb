/*
 * Checks how UninstallPaths turns the macOS paths and commands of the uninstall table into places
 * on this system. A place is an owner, system or user, with a path relative to that owner's root;
 * absolute() joins it to the real folders. The parameterized test feeds map() single entries,
 * while several later tests take theirs from UninstallerConstants, so a change to that table can
 * fail tests here.
 */
#include "UninstallPaths.h"

#include "UninstallerConstants.h"

#include <gtest/gtest.h>

namespace {

using Place = UninstallPaths::Place;
using Level = UninstallPaths::Level;
constexpr auto root = UninstallPaths::Owner::system;
constexpr auto user = UninstallPaths::Owner::user;

struct Case {
    const char* tablePath;
    Level level;
    // map() may give no place, one or several, and the lists are compared in order, so the places
    // must stand here in the order in which map() yields them.
    QList<Place> places;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the table path for a
// failing case; without it the raw bytes of the struct would be shown.
void PrintTo(const Case& c, std::ostream* out) { *out << c.tablePath; }

class UninstallPathsMapping : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(UninstallPathsMapping, PlacesATablePathWhereThisSystemKeepsIt)
{
    EXPECT_EQ(UninstallPaths::map(QString::fromUtf8(GetParam().tablePath), GetParam().level), GetParam().places);
}

// The level decides where an entry starts: root entries at the file system's root, user entries in
// the user's Library, so /Logs/Corvane Vell becomes Library/Logs/Corvane below the home folder.
// The blank at the end of ".stop server.app " is part of the name and must survive the mapping.
INSTANTIATE_TEST_SUITE_P(
    TablePaths, UninstallPathsMapping,
    testing::Values(
        Case{"/Applications/Corvane/Corvane Watcher.app", Level::root, {{root, "opt/corvane/bin/corvane-watcher"}}},
        Case{"/Applications/Corvane/Corvane Vell.app", Level::root, {{root, "opt/corvane/bin/corvane-vell"}}},
        // A bundle that no program of the suite is stays where the table names it.
        Case{"/Applications/Corvane/Corvane Locator.app", Level::root, {{root, "Applications/Corvane/Corvane Locator.app"}}},
        Case{"/Applications/Corvane/", Level::root, {{root, "Applications/Corvane"}, {root, "opt/corvane"}}},
        Case{"/Library/Application Support/Corvane/Script/.stop server.app ", Level::root,
             {{root, "Library/Application Support/Corvane/Script/.stop server.app "}}},
        Case{"/Library/LaunchAgents/com.corvane.UserActionWatcher.Monitor.plist", Level::root,
             {{user, ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"},
              {user, ".config/systemd/user/graphical-session.target.wants/com.corvane.UserActionWatcher.Monitor.service"},
              {user, ".config/autostart/com.corvane.UserActionWatcher.Monitor.desktop"}}},
        // Command lines and names of lists are no paths.
        Case{"killall 'Corvane Watcher'", Level::root, {}},
        Case{"FilesInScriptFolder", Level::root, {}},
        Case{"", Level::root, {}},
        // User-level entries stand for what the programs write, and for nothing else.
        Case{"/Logs/Corvane Vell", Level::user, {{user, "Library/Logs/Corvane"}}},
        Case{"/Application Support/Corvane Vell", Level::user, {{user, "Library/Application Support/Corvane"}}},
        Case{"/Preferences/com.corvane.corvaneAgent.plist", Level::user,
             {{user, "Library/Preferences/com.corvane.corvaneAgent.defaults"},
              {user, "Library/Preferences/com.corvane.corvaneAgent.defaults.lock"}}},
        Case{"com.corvane.UserAgent-info.log", Level::user, {}},
        Case{"/Preferences/com.electron.corvane-vell.plist", Level::user, {}},
        Case{"/WebKit/com.corvane.vellmac2", Level::user, {}},
        // The agent's temporary folder holds nothing of the suite's: it goes only once empty.
        Case{"/Saved Application State/com.corvane.vellagent.savedState", Level::user, {}},
        Case{"/Saved Application State/com.corvane.vellmac2.savedState", Level::user, {}}));

TEST(UninstallPaths, ATaskWithNothingToDoHereSaysItWasSkipped)
{
    // Tasks 10, 12 and 13 gain a note with the reason for skipping them, while the descriptions of
    // 11 and 0 must come back unchanged.
    const struct {
        long long task;
        QString line;
    } cases[] = {
        {10, "Removing workflow files from services menu (skipped: this system has no services menu)"},
        {12, "Removing JavaScript Extension from Adobe Reader Application (skipped: this system has no Adobe Reader "
             "extension)"},
        {13, "Removing Corvane from Dock (skipped: this system has no Dock)"},
        {11, UninstallerConstants::task(11)->value("description")},
        {0, "Quiting Corvane Watcher.app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallPaths::shownLine(c.task, UninstallerConstants::task(c.task)->value("description")), c.line)
            << c.task;
}

TEST(UninstallPaths, TheSuitesUserDefaultsAreItsOwnSuitesAndTheirLocks)
{
    // The names are wildcard patterns within one folder. Lock files need patterns of their own,
    // since one that ends in .defaults does not match a name ending in .defaults.lock.
    const UninstallPaths::Pattern suites = UninstallPaths::userDefaultsSuites();
    EXPECT_EQ(suites.folder, Place({user, "Library/Preferences"}));
    EXPECT_EQ(suites.names, QStringList({"com.corvane.*.defaults", "com.corvane.*.defaults.lock",
                                         "group.com.corvane.*.defaults", "group.com.corvane.*.defaults.lock"}));
}

TEST(UninstallPaths, EveryEntryOfTheListsHasAPlace)
{
    for (const QStringList* list : {&UninstallerConstants::FilesInScriptFolder(), &UninstallerConstants::FilesInCorvaneFolder(),
                                    &UninstallerConstants::workflowFilesAtRootLevel(), &UninstallerConstants::syncDiskApps()}) {
        // Exactly one place is expected per entry. A text that is no path would give 0, and a
        // folder such as /Applications/Corvane/ gives 2, so neither may turn up in these lists.
        for (const QString& entry : *list)
            EXPECT_EQ(UninstallPaths::map(entry, Level::root).size(), 1) << entry.toStdString();
    }
}

TEST(UninstallPaths, TheKillCommandNamesTheInstalledProgram)
{
    EXPECT_EQ(UninstallPaths::programOfCommand(UninstallerConstants::task(0)->value("path")),
              Place({root, "opt/corvane/bin/corvane-watcher"}));
    // Titles match exactly, as the program table has them.
    EXPECT_FALSE(UninstallPaths::programOfCommand("killall 'corvane watcher'"));
    EXPECT_FALSE(UninstallPaths::programOfCommand("killall Corvane"));
    // The second argument holds the system root and the home folder; the owner picks which of them
    // the relative path is joined to.
    EXPECT_EQ(UninstallPaths::absolute({root, "opt/corvane"}, {"/", "/home/u"}), "/opt/corvane");
    EXPECT_EQ(UninstallPaths::absolute({user, "Library/Logs"}, {"/", "/home/u"}), "/home/u/Library/Logs");
}

TEST(UninstallPaths, TheQuitTasksNameTheirApplicationWhateverItsLetterCase)
{
    EXPECT_EQ(UninstallPaths::applicationToQuit(UninstallerConstants::task(1)->value("path")),
              Place({root, "opt/corvane/bin/corvane-agent"}));
    EXPECT_EQ(UninstallPaths::applicationToQuit(UninstallerConstants::task(2)->value("path")),
              Place({root, "opt/corvane/bin/corvane-vell"}));
    // A quit command for an application outside the suite yields nothing, and neither does the
    // killall command of task 0, which programOfCommand reads instead.
    EXPECT_FALSE(UninstallPaths::applicationToQuit("osascript -e 'quit app \"Finder\"'"));
    EXPECT_FALSE(UninstallPaths::applicationToQuit(UninstallerConstants::task(0)->value("path")));
}

TEST(UninstallPaths, ALaunchAgentIsTheUsersUnitOfItsLabel)
{
    const auto unit = UninstallPaths::launchAgentUnit(UninstallerConstants::task(5)->value("path"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->name, "com.corvane.UserActionWatcher.Monitor.service");
    EXPECT_EQ(unit->file, Place({user, ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"}));
    // The label comes from a plist directly in LaunchAgents, so one in a subfolder gives no unit,
    // nor does a path elsewhere.
    EXPECT_FALSE(UninstallPaths::launchAgentUnit("/Library/LaunchAgents/sub/x.plist"));
    EXPECT_FALSE(UninstallPaths::launchAgentUnit("/Library/Application Support/Corvane/Script"));
}
