#include "AgentTestSupport.h"

#include "Common.h"

#include "Platform/Folders.h"
#include "Platform/RunningPrograms.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

using namespace AgentTest;
using CorvaneTest::RecordingCommands;

namespace {

class AgentCommon : public testing::Test {
protected:
    void SetUp() override { CorvaneTest::logEverythingTo(logFolder); }

    QString log() const { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder)); }

    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    StandIns standIns;
    Common common;
};

struct ScriptCase {
    const char* name;
    QString action;
    bool installed;
    // The script that runs; none when nothing may.
    QString script;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ScriptCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentScripts : public AgentCommon, public testing::WithParamInterface<ScriptCase> {};

// The scripts lie in a system root whose path holds a blank, an apostrophe and
// a "$": each run must hand that path to the shell as one argument, unread.
TEST_P(AgentScripts, RunTheActionsScriptWithItsPathAsOneArgument)
{
    const ScriptCase& c = GetParam();
    const QString root = CorvaneTest::currentHome().root() + "/it's a $HOME root";
    qputenv("CORVANE_SYSTEM_ROOT", QFile::encodeName(root));
    if (c.installed) {
        // Installing the three scripts together means a wrongly chosen one would run and show up
        // in the recorded calls, not merely fail as absent.
        for (const char* name : {"Start Server", "Stop Server", "AddKeyboardShortcuts"})
            standIns.commands.add(Common::bundleScript(name));
    }

    EXPECT_EQ(common.runScript(c.action), !c.script.isEmpty());

    const QList<RecordingCommands::Call> expected =
        c.script.isEmpty() ? QList<RecordingCommands::Call>{}
                           : QList<RecordingCommands::Call>{{Common::bundleScript(c.script), {}}};
    // Comparing the complete list also rules out extra calls and stray arguments: a path split at
    // its blank would not equal the one expected entry with no arguments.
    EXPECT_EQ(standIns.commands.calls(), expected);
    EXPECT_TRUE(Common::bundleScript(c.script).startsWith(root + "/opt/corvane/share/corvane-agent/"));
    EXPECT_EQ(log().contains("**Running script for setting shortcuts"), !c.script.isEmpty());
    // The begin and end lines are written even for an unknown action or a script that is not
    // installed.
    EXPECT_TRUE(log().contains("**Begin runScript") && log().contains("**End runScript"));
}

// The last argument turns each row's name into the test's suffix. GoogleTest demands that such
// names be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    AgentCommon, AgentScripts,
    testing::Values(ScriptCase{"Start", "start", true, "Start Server"},
                    ScriptCase{"Stop", "stop", true, "Stop Server"},
                    ScriptCase{"Shortcut", "shortcut", true, "AddKeyboardShortcuts"},
                    ScriptCase{"LetterCaseIgnored", "ShortCut", true, "AddKeyboardShortcuts"},
                    ScriptCase{"OtherAction", "restart", true, {}},
                    ScriptCase{"ScriptNotInstalled", "shortcut", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentCommon, StopServersStopsTheMainThenTheUserServerThroughForever)
{
    standIns.installNode();

    EXPECT_TRUE(common.stopServers());

    // List equality checks the order as well: the main server's stop has to come before the user
    // server's.
    EXPECT_EQ(standIns.commands.argumentsOf("node"), nodeStops());
    EXPECT_TRUE(log().contains("**Successfully stopped CorvaneMainServer"));
    EXPECT_TRUE(log().contains("**Successfully stopped CorvaneUserServer"));
}

// Whatever is missing or fails, quitting is not held up; only the success lines are missing.
TEST_F(AgentCommon, StopServersAnswersTrueWhenTheNodeServersCannotBeStopped)
{
    // Node is not installed yet, so nothing can be run, but the answer is still true.
    EXPECT_TRUE(common.stopServers());
    EXPECT_TRUE(standIns.commands.calls().isEmpty());

    standIns.installNode();
    // Node now exists but fails each time. Both stops must still be tried, so a failure on the
    // main server does not keep the user server from being stopped.
    standIns.commands.add(Common::nodeExecutable(), "exit 1\n");
    EXPECT_TRUE(common.stopServers());
    EXPECT_EQ(standIns.commands.argumentsOf("node"), nodeStops());

    QFile::remove(Common::mainServerScript());
    EXPECT_TRUE(common.stopServers());
    // The recorder still holds the two calls of the previous round, which mid(2) skips. With the
    // main server's script gone only the user server's stop remains, the second entry of
    // nodeStops().
    EXPECT_EQ(standIns.commands.argumentsOf("node").mid(2), nodeStops().mid(1));

    EXPECT_FALSE(log().contains("**Successfully stopped"));
    // One line for each of the three stopServers() calls: the attempt is logged even when node or
    // the script is missing.
    EXPECT_EQ(log().count("Stopping CorvaneMainServer"), 3);
}

TEST_F(AgentCommon, TheLocalServerApplicationIsStartedOnlyWhereItIsInstalled)
{
    EXPECT_FALSE(common.startLocalHttpServer());
    EXPECT_FALSE(common.stopLocalHttpServer());
    EXPECT_TRUE(standIns.commands.calls().isEmpty());

    standIns.commands.add(Common::localServerApplication());
    EXPECT_TRUE(common.startLocalHttpServer());
    EXPECT_TRUE(common.stopLocalHttpServer());
    // It runs on its own, so the calls are only waited for here.
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return standIns.commands.calls().size() == 2; }, 10s));
    // Start and stop run as separate processes that may record themselves in either order, so the
    // list is sorted before the comparison; "start" sorts before "stop".
    QList<QStringList> commands = standIns.commands.argumentsOf("Tobrin.app");
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (QList<QStringList>{{"start"}, {"stop"}}));
}

// The watcher's launch agent through the user's systemd: the commands each
// operation gives, in order, after the question whether systemd runs.
struct ServiceCase {
    const char* name;
    std::function<bool(const Common&)> operation;
    bool result;
    QList<QStringList> commands;
};

void PrintTo(const ServiceCase& row, std::ostream* out)
{
    *out << row.name;
}

// The question whether systemd runs for the user. It precedes the commands of each operation, and
// a restart asks it twice because it is a complete stop followed by a complete load.
const QStringList kProbe{"--user", "show-environment"};

class AgentWatcherService : public AgentCommon, public testing::WithParamInterface<ServiceCase> {};

TEST_P(AgentWatcherService, RunsTheSystemctlCommandsOfEachOperation)
{
    standIns.useFakeSystemd();
    StandIns::installWatcherUnit();

    EXPECT_EQ(GetParam().operation(common), GetParam().result);

    EXPECT_EQ(standIns.commands.argumentsOf("systemctl"), GetParam().commands);
}

// "enable --now" both registers and starts the unit, so loading needs one command, while stopping
// takes "stop" and then "disable". IsRunning expects false because the unit is installed here but
// was not started.
INSTANTIATE_TEST_SUITE_P(
    AgentCommon, AgentWatcherService,
    testing::Values(
        ServiceCase{"Load",
                    [](const Common& common) { return common.launchUserActionWatcherMonitorService(); },
                    true,
                    {kProbe, {"--user", "enable", "--now", kWatcherUnit}}},
        ServiceCase{"Stop",
                    [](const Common& common) { return common.stopUserActionWatcherMonitorService(); },
                    true,
                    {kProbe, {"--user", "stop", kWatcherUnit}, {"--user", "disable", kWatcherUnit}}},
        ServiceCase{"Restart",
                    [](const Common& common) { return common.restartUserActionWatcherMonitorService(); },
                    true,
                    {kProbe,
                     {"--user", "stop", kWatcherUnit},
                     {"--user", "disable", kWatcherUnit},
                     kProbe,
                     {"--user", "enable", "--now", kWatcherUnit}}},
        ServiceCase{"IsRunning", [](const Common& common) { return common.isUserActionWatcherRunning(); }, false,
                    {kProbe, {"--user", "is-active", kWatcherUnit}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentCommon, TheWatchersUnitRunsFromItsLoadUntilItsStop)
{
    standIns.useFakeSystemd();
    StandIns::installWatcherUnit();

    ASSERT_TRUE(common.launchUserActionWatcherMonitorService());
    EXPECT_TRUE(common.isUserActionWatcherRunning());
    EXPECT_TRUE(log().contains("****UserActionWatcher running active"));
    ASSERT_TRUE(common.stopUserActionWatcherMonitorService());
    EXPECT_FALSE(common.isUserActionWatcherRunning());
    EXPECT_TRUE(log().contains("****UserActionWatcher not running"));
    // No watcher process was left to end once the unit stopped: only logged.
    EXPECT_TRUE(log().contains("<ERROR> <MENULET:STOP:ERROR>"));
}

TEST_F(AgentCommon, WithoutTheWatchersUnitNothingIsLoadedOrStopped)
{
    standIns.useFakeSystemd();

    EXPECT_FALSE(common.launchUserActionWatcherMonitorService());
    EXPECT_FALSE(common.stopUserActionWatcherMonitorService());
    EXPECT_FALSE(common.restartUserActionWatcherMonitorService());

    // The loop accepts nothing but the probe: without a unit file, no enable, stop or disable may
    // be sent.
    for (const QStringList& command : standIns.commands.argumentsOf("systemctl"))
        EXPECT_EQ(command, kProbe);
    // The stop's steps are logged whether or not there is something to stop.
    EXPECT_TRUE(log().contains("\"unload\"") && log().contains("\"killall\""));
}

// Where no systemd answers for the user, the watcher is a plain background
// process of the installed executable, found again in the running-programs registry.
TEST_F(AgentCommon, WithoutSystemdTheWatcherRunsAsAPlainBackgroundProcess)
{
    standIns.useSystemctl(kNoSystemdAnswer);
    // Counts the registry entries with the watcher's identifier. The process starts in the
    // background, so the tests poll this count until it appears.
    const auto watcherRuns = [] {
        const QList<RunningProgram> running = RunningPrograms::list();
        return std::count_if(running.begin(), running.end(), [](const RunningProgram& program) {
            return program.bundleIdentifier == Common::watcherLaunchAgent().bundleIdentifier;
        });
    };
    // With neither systemd nor an installed executable there is nothing to start, and the launch
    // reports failure.
    EXPECT_FALSE(common.launchUserActionWatcherMonitorService());

    StandIns::installWatcher();
    ASSERT_TRUE(common.launchUserActionWatcherMonitorService());
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return watcherRuns() == 1; }, 20s));
    EXPECT_TRUE(common.isUserActionWatcherRunning());
    EXPECT_TRUE(log().contains("****UserActionWatcher running Corvane Watcher (process "));

    // A restart leaves one watcher, a new process.
    const qint64 first = RunningPrograms::list().first().pid;
    ASSERT_TRUE(common.restartUserActionWatcherMonitorService());
    // The count is tested first, so first() is not called on an empty list while the old process
    // is gone and the new one has not registered yet. A count of one alone would not do, as the
    // old watcher could still be the one counted.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return watcherRuns() == 1 && RunningPrograms::list().first().pid != first; },
                                       20s));

    ASSERT_TRUE(common.stopUserActionWatcherMonitorService());
    // There is no waiting here: the watcher must have left the registry by the time the stop
    // returns.
    EXPECT_EQ(watcherRuns(), 0);
    EXPECT_FALSE(common.isUserActionWatcherRunning());
    for (const QStringList& command : standIns.commands.argumentsOf("systemctl"))
        EXPECT_EQ(command, kProbe);
}

}  // namespace
