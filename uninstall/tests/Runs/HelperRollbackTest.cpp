/*
 * Runs the uninstall tasks forwards, rolls them back and compares the trees before and after.
 * SetUp adds the suite's own files to the home, next to files with similar names that must stay. A
 * test takes its snapshot with installedTrees once its files are laid out and before the first
 * task, since a later one would hide what the run changed. Tasks run in ascending order and are
 * rolled back in descending order, and CleanupAndterminate comes last because it ends the helper.
 */
#include "HelperRun.h"

#include "Support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

using namespace HelperTest;
using namespace std::chrono_literals;

namespace {

// The same relative path is used under the system root and under the user's home, with systemPath
// or homePath put before it.
const QString kSupport = QStringLiteral("Library/Application Support/Corvane");

}  // namespace

class HelperRollback : public HelperRun {
protected:
    void SetUp() override
    {
        HelperRun::SetUp();
        // What the suite's programs write in the home, and files of the same
        // names as the table's that the suite never writes here: those are the user's.
        writeUserFile("Library/Logs/Corvane/Corvane Agent-0.log", "the suite's log", 0644);
        writeUserFile("Library/Application Support/Corvane/Database/Persistent.sqlite", "the store", 0600);
        writeUserFile("Library/Preferences/com.corvane.corvaneAgent.defaults", "agent settings", 0600);
        writeUserFile("Library/Preferences/com.corvane.corvaneAgent.defaults.lock", "", 0600);
        writeUserFile("Library/Preferences/com.corvane.checkoutfiles.defaults", "open files", 0600);
        // Moved with the suite's preferences although its name doesn't begin with com.corvane.
        writeUserFile("Library/Preferences/group.com.corvane.vellformac.defaults", "shared", 0600);
        // Shares its first word with the suite's log folder, so a match on the beginning of the
        // name would wrongly take it along.
        writeUserFile("Library/Logs/Corvane Vell/vell.log", "another program's log", 0644);
        writeUserFile("Library/Application Support/Corvane Vell/state.json", "{\"open\": 3}", 0600);
        writeUserFile("Library/Preferences/com.apple.dock.defaults", "the dock as it was", 0644);
        // Begins with "com.corvane" but not with "com.corvane.": it stays only if the dot is part
        // of the match.
        writeUserFile("Library/Preferences/com.corvanex.other.defaults", "not the suite's", 0644);
        writeUserFile("Documents/Corvane/report.docx", "a document", 0644);
    }
};

TEST_F(HelperRollback, TheTasksRunForwardsAndTheirRollbackNewestFirstRestoresTheTree)
{
    const auto watcher = startWatcherStandIn(kUser);
    const auto othersWatcher = startWatcherStandIn(kOtherUser);
    // The agent made its temporary folder, where the user keeps a file of their own.
    writeUserFile(".Temp/holiday.jpg", "the user's photo", 0644);
    const Tree before = installedTrees();

    const std::unique_ptr<Client> client = startClientForUser();
    EXPECT_EQ(client->answer("getTotalNumberOfTasks"), 14);
    runTasks(*client, 0, 13, false);

    EXPECT_TRUE(watcher->waitForExit(5s));
    EXPECT_TRUE(othersWatcher->running());
    QStringList movedFromRoot{kSupport, "opt/corvane/bin/corvane-watcher"};
    // The programs of the suite that this build made are moved with the watcher.
    for (const char* program : {"corvane-integration", "corvane-agent", "corvane-vell"}) {
        // Keys of the tree begin with "system/" or "home/". A program that this build didn't make
        // has no key here and isn't expected in the backup.
        if (before.contains("system/opt/corvane/bin/" + QString(program)))
            movedFromRoot << "opt/corvane/bin/" + QString(program);
    }
    for (const QString& relative : movedFromRoot) {
        // Both checks are needed: a file that is gone but not backed up was deleted, and the
        // rollback could not bring it back.
        EXPECT_FALSE(isThere(systemPath(relative))) << relative.toStdString();
        EXPECT_TRUE(isBackedUp("system", relative)) << relative.toStdString();
    }
    const QStringList movedFromHome{
        ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service",
        ".local/share/applications/corvane-integration.desktop",
        ".local/share/mime/packages/corvane-document-link.xml",
        "Library/Application Support/Corvane/registered-files.txt",
        "Library/Application Support/Corvane/Database/Persistent.sqlite",
        "Library/Logs/Corvane/Corvane Agent-0.log",
        "Library/Preferences/com.corvane.corvaneAgent.defaults",
        "Library/Preferences/com.corvane.corvaneAgent.defaults.lock",
        "Library/Preferences/com.corvane.checkoutfiles.defaults",
        "Library/Preferences/group.com.corvane.vellformac.defaults",
    };
    for (const QString& relative : movedFromHome) {
        EXPECT_FALSE(isThere(homePath(relative))) << relative.toStdString();
        EXPECT_TRUE(isBackedUp("user", relative)) << relative.toStdString();
    }
    for (const char* kept : {"Library/Logs/Corvane Vell/vell.log", "Library/Application Support/Corvane Vell/state.json",
                             "Library/Preferences/com.apple.dock.defaults", "Library/Preferences/com.corvanex.other.defaults",
                             "Documents/Corvane/report.docx", ".Temp/holiday.jpg"})
        EXPECT_TRUE(isThere(homePath(kept))) << kept;
    // The uninstaller and its helper outlast the 14 tasks, as the rollback below still needs them
    // both.
    for (const char* kept : {"opt/corvane/bin/corvane-uninstall", "opt/corvane/bin/corvane-uninstall-helper"})
        EXPECT_TRUE(isThere(systemPath(kept))) << kept;

    ASSERT_EQ(client->answer("getTotalNumberOfTasksFromStack"), 14);
    // Number 14 is out of range for a rollback as well, and asking for it must not disturb the
    // rollback that follows.
    EXPECT_EQ(client->answer("runTaskNumber 14 true").toObject().value("description"), "unknown operation");
    runTasks(*client, 13, 0, true);

    EXPECT_EQ(differences(before, installedTrees()), QStringList());
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);
    EXPECT_TRUE(runFolders().isEmpty());
    // The suite is still installed, so its uninstaller still needs the helper.
    EXPECT_TRUE(isThere(installedHelper()));
}

TEST_F(HelperRollback, ARollbackAfterTaskFiveRestoresTasksFiveToZeroAndTouchesNothingElse)
{
    // An administrator's edit of a file that a later task would move, and a
    // backup of that file left by an earlier run that ended without a clean-up.
    const QString configuration = systemPath(kSupport + "/Configuration/com.corvane.configuration.plist");
    CorvaneTest::writeBytes(configuration, "the administrator's configuration");
    const QString staleRun = systemPath("var/lib/corvane/uninstall/run-earlier");
    const QString stale = staleRun + "/system/0001/" + kSupport + "/Configuration/com.corvane.configuration.plist";
    CorvaneTest::writeBytes(stale, "an earlier run's copy");
    // Taken after the administrator's edit, so the edited file is what the rollback must leave in
    // place.
    const Tree before = installedTrees();

    const std::unique_ptr<Client> client = startClientForUser();
    runTasks(*client, 0, 5, false);
    EXPECT_FALSE(isThere(homePath(".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service")));
    // Tasks 0 to 5 make six entries.
    ASSERT_EQ(client->answer("getTotalNumberOfTasksFromStack"), 6);
    // Task 6 did not run: nothing of any run may come back in its name.
    EXPECT_EQ(client->answer("runTaskNumber 6 true").toObject().value("status"), true);
    // Starts at 5, the newest task that ran. Had task 6 put something back above, the comparison
    // below would show it.
    runTasks(*client, 5, 0, true);

    EXPECT_EQ(differences(before, installedTrees()), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(configuration), "the administrator's configuration");
    EXPECT_EQ(CorvaneTest::readBytes(stale), "an earlier run's copy");
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);
    // This run's own folder is gone, while the earlier one, which holds no EventStack record, is
    // left as it was.
    EXPECT_EQ(runFolders(), QStringList{staleRun});
}

TEST_F(HelperRollback, ACompleteRunRemovesAllTheInstallWroteAndItsBackupAndTheHelperEnds)
{
    // Both lists are read now because the tasks move these files away with the rest of the support
    // folders.
    const QStringList installed = linesOf(systemPath(kSupport + "/installed-files.txt"));
    const QStringList registered = linesOf(homePath(kSupport + "/registered-files.txt"));
    // An empty list would let the loops at the end pass without checking a single path.
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_FALSE(registered.isEmpty());
    // The agent's temporary folder, in which the suite writes nothing.
    ASSERT_TRUE(QDir().mkpath(homePath(".Temp")));
    // The folder was just made by root; without this the user's .Temp would belong to someone
    // else.
    handTreeTo(homePath(".Temp"), kUser);

    const std::unique_ptr<Client> client = startClientForUser();
    runTasks(*client, 0, 13, false);
    // Empty, the folder goes; with the user's photo in it, as in the first test, the photo stays.
    EXPECT_FALSE(isThere(homePath(".Temp")));
    // True now that tasks 0 to 13 have run. It has to be asked before the clean-up, which ends the
    // helper.
    EXPECT_EQ(client->answer("DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"), true);
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);

    for (const QString& path : installed)
        EXPECT_FALSE(isThere(systemPath(path))) << path.toStdString();
    // These entries are full paths and are used as they stand, unlike the installed ones, which
    // are relative to the system root.
    for (const QString& path : registered)
        EXPECT_FALSE(isThere(path)) << path.toStdString();
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(isThere(homePath("Documents/Corvane/report.docx")));

    // The root process wrote nothing into the home: everything there is still the user's.
    QDirIterator it(homePath(""), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The filter includes hidden entries and, through System, broken links; lstat then reads the
    // owner of a link and not of its target.
    while (it.hasNext()) {
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(it.next()).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, kUser) << it.filePath().toStdString();
    }
    const QString log = logText();
    for (const char* line : {"Certificates match!", "***Begin DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent",
                             "Delete Application Corvane folder", "End CleanupAndterminate"})
        EXPECT_TRUE(log.contains(line)) << line;
}
