#include "HelperRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>

using namespace HelperTest;
using namespace std::chrono_literals;

namespace {

const QString kSupport = QStringLiteral("Library/Application Support/Corvane");

// What stops a run half way, and where.
enum class Stop { UninstallerKilled, HelperKilled, HelperKilledInTheTask };

struct StopCase {
    const char* name;
    Stop stop;
    // The last task that ran, or that was under way when the helper was killed.
    qint64 lastTask;
    // What the next run's user chooses: complete the removal, or put everything back.
    bool complete;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class HelperRecovery : public HelperRun, public testing::WithParamInterface<StopCase> {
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

}  // namespace

// A run cut short leaves its record; the next run of that user takes it over
// and completes the removal or puts everything back, exactly, and then nothing
// is left in the backup folder.
TEST_P(HelperRecovery, ARunCutShortIsCompletedOrRestoredByTheNextRun)
{
    const StopCase& c = GetParam();
    const Tree before = treeWithoutTheHelper();
    const QStringList installed = linesOf(systemPath(kSupport + "/installed-files.txt"));
    if (c.stop == Stop::HelperKilledInTheTask)
        installFaultyHelper("die " + QString::number(c.lastTask) + " 1");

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
        } else {
            EXPECT_TRUE(client->answer("runTaskNumber " + QString::number(c.lastTask) + " false").isNull());
        }
        waitForNoHelper();
    }
    ASSERT_EQ(runFolders().size(), 1);
    if (c.stop == Stop::HelperKilledInTheTask) {
        installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
        QFile::remove(installedHelper() + ".fault");
    }

    const std::unique_ptr<Client> next = startClientForUser();
    ASSERT_EQ(next->answer("getTotalNumberOfTasksFromStack"), c.lastTask + 1);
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
                    StopCase{"HelperKilledInTask11Completed", Stop::HelperKilledInTheTask, 11, true}),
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
