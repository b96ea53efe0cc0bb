#include "HelperRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QFileInfo>

#include <csignal>
#include <thread>

#include <sys/stat.h>

using namespace HelperTest;
using namespace std::chrono_literals;

namespace {

const QString kSupport = QStringLiteral("Library/Application Support/Corvane");

// What stops a run half way, and where.
enum class Stop { UninstallerKilled, HelperKilled, HelperKilledInTheTask, HelperKilledInTheTasksRollback };

struct StopCase {
    const char* name;
    Stop stop;
    // The last task that ran, or that was under way when the helper was killed
    // (in its rollback: the tasks after it were rolled back).
    qint64 lastTask;
    // What the next run's user chooses: complete the removal, or put everything back.
    bool complete;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class HelperTakeOver : public HelperRun {
protected:
    void SetUp() override
    {
        HelperRun::SetUp();
        writeUserFile("Library/Logs/Corvane/Corvane Agent-0.log", "the suite's log", 0644);
        writeUserFile("Library/Preferences/com.corvane.corvaneAgent.defaults", "agent settings", 0600);
        writeUserFile("Library/Preferences/com.apple.dock.defaults", "the user's own", 0644);
        writeUserFile("Documents/Corvane/report.docx", "a document", 0644);
    }

    // The installed trees but the helper, which the test replaces.
    Tree treeWithoutTheHelper() const
    {
        Tree tree = installedTrees();
        tree.removeIf([](const auto& entry) { return entry.key().startsWith("system/opt/corvane/bin/corvane-uninstall-helper"); });
        return tree;
    }

    void waitForNoHelper()
    {
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return helperProcesses().isEmpty(); }, 30s));
    }
};

class HelperRecovery : public HelperTakeOver, public testing::WithParamInterface<StopCase> {};

}  // namespace

// A run cut short leaves its record; the next run of that user takes it over
// and completes the removal or puts everything back, exactly, and then nothing
// is left in the backup folder.
TEST_P(HelperRecovery, ARunCutShortIsCompletedOrRestoredByTheNextRun)
{
    const StopCase& c = GetParam();
    const Tree before = treeWithoutTheHelper();
    const QStringList installed = linesOf(systemPath(kSupport + "/installed-files.txt"));
    const bool faulty = c.stop == Stop::HelperKilledInTheTask || c.stop == Stop::HelperKilledInTheTasksRollback;
    if (c.stop == Stop::HelperKilledInTheTask)
        installFaultyHelper("die " + QString::number(c.lastTask) + " 1");
    if (c.stop == Stop::HelperKilledInTheTasksRollback)
        installFaultyHelper("die-rollback " + QString::number(c.lastTask) + " 1");

    {
        const std::unique_ptr<Client> client = startClientForUser();
        const qint64 ranWhole = c.stop == Stop::HelperKilledInTheTask ? c.lastTask - 1 : c.lastTask;
        if (ranWhole >= 0)
            runTasks(*client, 0, ranWhole, false);
        if (c.stop == Stop::UninstallerKilled) {
            client->kill();
        } else if (c.stop == Stop::HelperKilled) {
            for (const pid_t helper : helperProcesses())
                ::kill(helper, SIGKILL);
        } else if (c.stop == Stop::HelperKilledInTheTask) {
            EXPECT_TRUE(client->answer("runTaskNumber " + QString::number(c.lastTask) + " false").isNull());
        } else {
            runTasks(*client, 13, c.lastTask + 1, true);
            EXPECT_TRUE(client->answer("runTaskNumber " + QString::number(c.lastTask) + " true").isNull());
        }
        waitForNoHelper();
    }
    ASSERT_EQ(runFolders().size(), 1);
    if (faulty) {
        installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
        QFile::remove(installedHelper() + ".fault");
    }

    const std::unique_ptr<Client> next = startClientForUser();
    ASSERT_EQ(next->answer("getTotalNumberOfTasksFromStack"), c.lastTask + 1) << logText().toStdString();
    if (c.complete) {
        runTasks(*next, 0, 13, false);
        EXPECT_EQ(next->answer("DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"), true);
        EXPECT_EQ(next->answer("CleanupAndterminate"), 0);
        for (const QString& path : installed)
            EXPECT_FALSE(isThere(systemPath(path))) << path.toStdString();
        for (const char* gone : {"Library/Logs/Corvane", "Library/Preferences/com.corvane.corvaneAgent.defaults"})
            EXPECT_FALSE(isThere(homePath(gone))) << gone;
        for (const char* kept : {"Library/Preferences/com.apple.dock.defaults", "Documents/Corvane/report.docx"})
            EXPECT_TRUE(isThere(homePath(kept))) << kept;
    } else {
        runTasks(*next, c.lastTask, 0, true);
        EXPECT_EQ(next->answer("CleanupAndterminate"), 0);
        EXPECT_EQ(differences(before, treeWithoutTheHelper()).join('\n').toStdString(), "");
    }
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
    EXPECT_TRUE(logText().contains("Taking over the unfinished run")) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stops, HelperRecovery,
    testing::Values(StopCase{"UninstallerKilledAfterTask5Restored", Stop::UninstallerKilled, 5, false},
                    StopCase{"UninstallerKilledAfterTask9Completed", Stop::UninstallerKilled, 9, true},
                    StopCase{"HelperKilledAfterTask8Restored", Stop::HelperKilled, 8, false},
                    StopCase{"HelperKilledAfterTask11Completed", Stop::HelperKilled, 11, true},
                    StopCase{"HelperKilledInTask9Restored", Stop::HelperKilledInTheTask, 9, false},
                    StopCase{"HelperKilledInTask11Completed", Stop::HelperKilledInTheTask, 11, true},
                    StopCase{"HelperKilledInTask11sRollbackRestored", Stop::HelperKilledInTheTasksRollback, 11, false},
                    StopCase{"HelperKilledInTask11sRollbackCompleted", Stop::HelperKilledInTheTasksRollback, 11, true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Another user's unfinished run is not this user's to take over.
TEST_F(HelperRun, AnotherUsersUnfinishedRunIsLeftAlone)
{
    {
        const std::unique_ptr<Client> client = startClientForUser();
        runTasks(*client, 0, 5, false);
        client->kill();
    }
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return helperProcesses().isEmpty(); }, 30s));
    const QStringList left = runFolders();
    ASSERT_EQ(left.size(), 1);
    const QString otherHome = CorvaneTest::currentHome().root() + "/other";
    CorvaneTest::writeBytes(otherHome + "/.keep", "");
    handTreeTo(otherHome, kOtherUser);
    // The other user may ask for the administrator too.
    ASSERT_EQ(::chmod(QFile::encodeName(pkexec()).constData(), 04755), 0);

    const std::unique_ptr<Client> other = startClient(kOtherUser, {}, {});
    EXPECT_EQ(other->answer("setUserLibraryPath " + otherHome + "/Library"), true);
    EXPECT_EQ(other->answer("getTotalNumberOfTasksFromStack"), 0);
    EXPECT_EQ(other->answer("CleanupAndterminate"), 0);
    EXPECT_TRUE(runFolders().contains(left.first()));
}

// A helper whose uninstaller was killed in a task of several entries finishes
// the entry under way and ends; the helper of the next uninstaller waits for
// it before it takes the run over, so nothing the first moves is left behind.
TEST_F(HelperTakeOver, TheNextHelperWaitsForTheHelperThatStillWorksOnTheRun)
{
    const Tree before = treeWithoutTheHelper();
    installFaultyHelper("hold 11 1");
    const std::unique_ptr<Client> first = startClientForUser();
    runTasks(*first, 0, 10, false);
    first->post("runTaskNumber 11 false");
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return QFileInfo::exists(installedHelper() + ".held"); }, 30s));
    first->kill();
    // The first helper goes on once the second one waits for it.
    std::thread release([&] {
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return logText().contains("Waiting for the helper that still works"); }, 30s));
        CorvaneTest::writeBytes(installedHelper() + ".go", "");
    });

    const std::unique_ptr<Client> next = startClientForUser();
    release.join();
    EXPECT_EQ(next->answer("getTotalNumberOfTasksFromStack"), 12);
    runTasks(*next, 11, 0, true);
    EXPECT_EQ(next->answer("CleanupAndterminate"), 0);
    waitForNoHelper();

    EXPECT_TRUE(logText().contains("The uninstaller has gone: the task stops after the entry under way")) << logText().toStdString();
    EXPECT_EQ(differences(before, treeWithoutTheHelper()).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
}

// A helper killed while it removed an ended run's folder left the rest of it:
// under its first name when the kill came before the folder was renamed, or
// under its ended name. The next helper removes either.
TEST_F(HelperRun, WhatIsLeftOfAnEndedRunIsRemovedByTheNextHelper)
{
    const QString parent = systemPath("var/lib/corvane/uninstall");
    const struct {
        const char* name;
        QByteArray record;
    } leftovers[] = {
        {"run-cut1st", "{\"user\":4242}\n{\"task\":0}\n{\"end\":\"completed\"}\n"},
        {"ended-cut2nd", "{\"user\":4243}\n"},
    };
    for (const auto& leftover : leftovers) {
        const QString run = parent + '/' + leftover.name;
        CorvaneTest::writeBytes(run + "/EventStack", leftover.record);
        CorvaneTest::writeBytes(run + "/user/0001/Library/Logs/Corvane/Corvane Agent-0.log", "a log that was moved");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0700), 0);
    ASSERT_EQ(runFolders().size(), 2);

    const std::unique_ptr<Client> client = startClientForUser();
    EXPECT_EQ(client->answer("getTotalNumberOfTasksFromStack"), 0);
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);

    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
}

// The next uninstaller's start makes the log folder anew, and may log there,
// before the put back: the folders the run moved take the place of what the
// start made, and the uninstaller's lines stay in its log.
TEST_F(HelperTakeOver, APutBackTakesThePlaceOfTheFoldersTheNextStartMade)
{
    const Tree before = treeWithoutTheHelper();
    {
        const std::unique_ptr<Client> client = startClientForUser();
        runTasks(*client, 0, 11, false);
        client->kill();
        waitForNoHelper();
    }
    ASSERT_FALSE(isThere(homePath("Library/Logs")));
    const QString ownLog = "Library/Logs/Corvane/Corvane Uninstall-0.log";
    writeUserFile(ownLog, "the uninstaller's lines\n", 0600);

    const std::unique_ptr<Client> next = startClientForUser();
    runTasks(*next, 11, 0, true);
    EXPECT_EQ(next->answer("CleanupAndterminate"), 0);

    EXPECT_EQ(CorvaneTest::readBytes(homePath(ownLog)), "the uninstaller's lines\n");
    Tree after = treeWithoutTheHelper();
    after.remove("home/" + ownLog);
    EXPECT_EQ(differences(before, after).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
}

namespace {

class HelperEmptyFolderTaken : public HelperTakeOver, public testing::WithParamInterface<bool> {};

}  // namespace

// The autostart folder went only because it was empty once its entries had
// gone. Another program that makes it again before the put back takes
// nothing of the user's: the folder counts as back, and its own entries come
// back into it. Anything but a folder in its place keeps it in the backup,
// named, until the place is free.
TEST_P(HelperEmptyFolderTaken, IsBackWhereAFolderStandsAgain)
{
    const bool folderAgain = GetParam();
    const Tree before = treeWithoutTheHelper();
    const QString others = folderAgain ? ".config/autostart/another-program.desktop" : ".config/autostart";
    const std::unique_ptr<Client> client = startClientForUser();
    runTasks(*client, 0, 11, false);
    ASSERT_FALSE(isThere(homePath(".config/autostart")));
    writeUserFile(others, "another program's", 0644);

    const QJsonObject task11 = client->answer("runTaskNumber 11 true").toObject();

    EXPECT_EQ(task11.value("status"), folderAgain) << task11.value("message").toString().toStdString();
    EXPECT_EQ(task11.value("message").toString().contains("Not put back: " + homePath(".config/autostart") + " ("),
              !folderAgain)
        << task11.value("message").toString().toStdString();
    EXPECT_EQ(CorvaneTest::readBytes(homePath(others)), "another program's");
    if (!folderAgain) {
        ASSERT_TRUE(QFile::remove(homePath(others)));
        runTasks(*client, 11, 11, true);
    }
    runTasks(*client, 10, 0, true);
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);
    Tree after = treeWithoutTheHelper();
    if (folderAgain)
        after.remove("home/" + others);
    EXPECT_EQ(differences(before, after).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, HelperEmptyFolderTaken, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "AFolder" : "AFile"; });
