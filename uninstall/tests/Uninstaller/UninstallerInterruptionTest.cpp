#include "UninstallerRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"
#include "UninstallerConstants.h"
#include "UserProcesses.h"

#include <QDir>
#include <QFileInfo>

#include <thread>
#include <vector>

#include <csignal>

using namespace HelperTest;
using namespace std::chrono_literals;

namespace {

const QString kReverting = QStringLiteral("Reverting back the uninstallation");
const QString kRolledBack = QStringLiteral("Corvane Vell Desktop for Mac has been successfully rolled back.");
const QString kUninstalled = QStringLiteral("Corvane Vell Desktop for Mac has been successfully uninstalled.");
const QString kHelperEnded = QStringLiteral("The uninstaller's privileged helper ended before");

QString description(qint64 task) { return UninstallerConstants::task(task)->value("description").section('\n', 0, 0); }
QJsonObject answer(const char* button) { return {{"alert", button}}; }
QJsonObject onLine(const QString& text, const char* action) { return {{"line", text}, {"do", action}}; }

}  // namespace

class UninstallerSecondQuit : public UninstallerRun, public testing::WithParamInterface<qint64> {};

// However often the user quits during the rollback, it runs to its end first:
// a rollback left half way would leave the suite half removed.
TEST_P(UninstallerSecondQuit, WaitsForTheRollback)
{
    const Tree before = treesOfTheInstall();

    // The Quit command goes on at once; closing the window asks again, and "Yes" waits as well.
    const WindowRun run = this->run({}, {answer("Yes"), onLine(description(GetParam()), "quit"), answer("Yes"),
                                         onLine(kReverting, "quit"), onLine(kReverting, "close"), answer("Yes"),
                                         answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.alertTexts().last(), kRolledBack);
    EXPECT_EQ(run.lastOutput().split('\n').last(), "revert " + description(0));
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
}

// Quit while the programs are quit, and once the files are moved.
INSTANTIATE_TEST_SUITE_P(AtTasks, UninstallerSecondQuit, testing::Values(2, 5, 9));

// The user is asked before anything is removed, and "No" removes nothing.
TEST_F(UninstallerRun, TheUserMayStopAtTheDocumentsWithUnsentEdits)
{
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("No")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.alerts.size(), 1);
    EXPECT_TRUE(run.alertTexts().first().endsWith(document())) << run.alertTexts().first().toStdString();
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty());
}

namespace {

enum class Stop {
    // The helper with a fault ends; the window says what was done.
    HelperFault,
    // The uninstaller is killed while its helper is held in a task (in the
    // middle of its entries, or before it answers); the helper ends after
    // the entry under way.
    UninstallerKilledWhileTheHelperWorks,
    // The same, and the next uninstaller starts at once, while that helper still works.
    NextStartWhileTheHelperWorks,
    // The uninstaller is killed while it stops the watcher's unit, before the first task.
    UninstallerKilledWhileItStopsTheUnit,
};

// Where a run is cut short, and what the window then says.
struct Cut {
    const char* name;
    Stop stop;
    const char* fault;
    QJsonArray steps;
    QString told;
    // The watcher's unit was neither enabled nor running before the run.
    bool unitOff = false;
    // The agent ran before the run.
    bool agentRan = false;
    // Before the next start another program makes the autostart folder
    // again, which the run took once it was empty, with an entry of its own.
    bool othersAutostartEntry = false;
    // The log folder was a link to a folder elsewhere in the home.
    bool logFolderIsALink = false;
};

// And what the next start's user chooses.
struct CutAndChoice {
    Cut cut;
    bool complete;
};

void PrintTo(const CutAndChoice& c, std::ostream* out) { *out << c.cut.name << (c.complete ? "Completed" : "PutBack"); }

const QString kWatcherUnit = QStringLiteral("com.corvane.UserActionWatcher.Monitor.service");
const QString kOthersAutostartEntry = QStringLiteral(".config/autostart/another-program.desktop");
const QString kStillAtWork = QStringLiteral(
    "An earlier removal of Corvane Vell Desktop for Mac is still at work. Nothing has been changed: try again later.");

}  // namespace

// A run cut short, and what its next start finds.
class UninstallerCut : public UninstallerRun {
protected:
    void forgetSystemctlCalls() const { QFile(CorvaneTest::currentHome().root() + "/systemctl.record").resize(0); }

    // The window says what was done, and the next start has the helper without a fault.
    void cutByTheHelper(const Cut& cut)
    {
        const WindowRun run = this->run({}, cut.steps);
        ASSERT_TRUE(run.ended) << run.standardError.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_FALSE(run.alerts.isEmpty());
        EXPECT_TRUE(run.alertTexts().last().contains(cut.told)) << run.alertTexts().last().toStdString();
        installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
        QFile::remove(installedHelper() + ".fault");
    }

    // Kills the uninstaller once its helper is held in a task, or once it is
    // held in stopping the watcher's unit. A held helper stays installed for
    // the next start: once it may go on it is the helper without a fault.
    void killTheUninstaller(const Cut& cut)
    {
        if (cut.stop == Stop::UninstallerKilledWhileItStopsTheUnit)
            holdTheUnitsStop();
        const std::unique_ptr<CorvaneTest::TestProcess> first = start({}, cut.steps);
        const auto held = [&] {
            return cut.stop == Stop::UninstallerKilledWhileItStopsTheUnit ? systemctlHeld()
                                                                          : QFileInfo::exists(installedHelper() + ".held");
        };
        ASSERT_TRUE(CorvaneTest::waitUntil(held, 60s));
        ::kill(pid_t(first->processId()), SIGKILL);
        EXPECT_TRUE(first->waitForExit(30s));
        releaseTheUnitsStop();
        if (cut.stop == Stop::NextStartWhileTheHelperWorks)
            return;
        releaseTheHeldHelper();
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return helperProcesses().isEmpty(); }, 30s));
    }

    void releaseTheHeldHelper() const { CorvaneTest::writeBytes(installedHelper() + ".go", ""); }

    // The installed trees but the helper, which the test replaces.
    Tree treesButTheHelper() const
    {
        Tree trees = treesOfTheInstall();
        trees.removeIf([](const auto& entry) { return entry.key().startsWith("system/opt/corvane/bin/corvane-uninstall-helper"); });
        return trees;
    }
};

class UninstallerCutShort : public UninstallerCut, public testing::WithParamInterface<CutAndChoice> {};

// A helper that dies in the middle of the removal, or of its rollback, or an
// uninstaller killed before or while its helper moves the user's files, leaves
// the run's record; the next start of the uninstaller puts back the rest,
// exactly, with the user's session as it was, or completes the removal, also
// of what the desktop made of the install, and nothing of the run is left.
TEST_P(UninstallerCutShort, TheNextStartPutsBackExactlyOrCompletes)
{
    const CutAndChoice& c = GetParam();
    if (c.cut.logFolderIsALink) {
        writeUserFile("Logs elsewhere/Corvane Agent-0.log", "the agent's log", 0644);
        ASSERT_TRUE(QDir(homePath("Library/Logs/Corvane")).removeRecursively());
        ASSERT_TRUE(QFile::link(homePath("Logs elsewhere"), homePath("Library/Logs/Corvane")));
        handTreeTo(CorvaneTest::currentHome().home(), kUser);
    }
    if (c.cut.unitOff)
        turnTheUnitOff();
    std::unique_ptr<CorvaneTest::TestProcess> runningAgent;
    if (c.cut.agentRan)
        runningAgent = startStandIn(agent(), kUser);
    const QStringList installed = linesOf(systemPath("Library/Application Support/Corvane/installed-files.txt"));
    const Tree before = treesButTheHelper();
    ASSERT_FALSE(desktopTraces().isEmpty());
    installFaultyHelper(c.cut.fault);
    if (c.cut.stop == Stop::HelperFault)
        cutByTheHelper(c.cut);
    else
        killTheUninstaller(c.cut);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(runFolders().size(), 1);
    if (runningAgent) {
        EXPECT_TRUE(runningAgent->waitForExit(5s));
    }
    if (c.cut.othersAutostartEntry)
        writeUserFile(kOthersAutostartEntry, "[Desktop Entry]\nName=Another program\n", 0644);

    forgetSystemctlCalls();
    // The old helper goes on, and ends, once the new one waits for it.
    std::thread release;
    if (c.cut.stop == Stop::NextStartWhileTheHelperWorks) {
        release = std::thread([this] {
            EXPECT_TRUE(CorvaneTest::waitUntil(
                [&] { return logText().contains("Waiting for the helper that still works on the run"); }, 60s));
            releaseTheHeldHelper();
        });
    }
    const WindowRun next = this->run({}, {answer("Yes"), answer(c.complete ? "Complete" : "Put back"), answer("OK")});
    if (release.joinable())
        release.join();
    ASSERT_TRUE(next.ended) << next.standardError.toStdString();
    EXPECT_TRUE(next.alertTexts().value(1).startsWith("An earlier removal")) << next.alertTexts().join('\n').toStdString();
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
    // The agent runs again where it ran before the run, once put back.
    EXPECT_EQ(processesOf(agent(), kUser).size(), c.cut.agentRan && !c.complete ? 1 : 0);
    const QStringList calls = systemctlCalls();
    if (c.complete) {
        EXPECT_EQ(next.alertTexts().last(), kUninstalled);
        for (const QString& path : installed)
            EXPECT_FALSE(isThere(systemPath(path))) << path.toStdString();
        EXPECT_FALSE(isThere(systemPath("opt/corvane")));
        for (const char* gone : {"Library", ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"})
            EXPECT_FALSE(isThere(homePath(gone))) << gone;
        EXPECT_EQ(desktopTraces().join('\n').toStdString(), "");
        EXPECT_TRUE(isThere(document()));
        return;
    }
    EXPECT_EQ(next.alertTexts().last(), kRolledBack);
    EXPECT_EQ(next.alertIcons().last(), "information");
    Tree after = treesButTheHelper();
    if (c.cut.othersAutostartEntry)
        after.remove("home/" + kOthersAutostartEntry);
    EXPECT_EQ(differences(before, after).join('\n').toStdString(), "");
    // The unit is put back as it was before the first run, not as the install leaves it.
    EXPECT_FALSE(calls.contains("--user enable --now " + kWatcherUnit)) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.contains("--user enable " + kWatcherUnit), !c.cut.unitOff) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.contains("--user start " + kWatcherUnit), !c.cut.unitOff) << calls.join('\n').toStdString();
    EXPECT_EQ(unitState(), c.cut.unitOff ? QStringList() : QStringList({"active", "enabled"}));
}

const Cut kCuts[] = {
    {"HelperKilledInTask9", Stop::HelperFault, "die 9 1", {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")},
     "ended before the removal was done"},
    {"HelperKilledAfterTask5sRollback", Stop::HelperFault, "die-rollback 5",
     {answer("Yes"), onLine(description(7), "click"), answer("OK"), onLine(kHelperEnded, "click")},
     "Not put back:\n- " + description(5)},
    // The log folder and the checkout's backup folder, which the next start makes anew, were moved.
    {"HelperKilledAfterTask11", Stop::HelperFault, "die 11", {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")},
     "ended before the removal was done"},
    {"HelperKilledAfterTask11WithTheUnitOff", Stop::HelperFault, "die 11",
     {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")}, "ended before the removal was done", true},
    // The install's record of what it registered went with the support folder.
    {"HelperKilledAfterTask11sSupportFolder", Stop::HelperFault, "die 11 2",
     {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")}, "ended before the removal was done"},
    {"HelperKilledInTask11sRollback", Stop::HelperFault, "die-rollback 11 1",
     {answer("Yes"), onLine(description(11), "click"), answer("OK"), onLine(kHelperEnded, "click")},
     "Not put back:\n- " + description(11), true},
    {"AnotherProgramsAutostartEntryAfterTask11", Stop::HelperFault, "die 11",
     {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")}, "ended before the removal was done", false, false, true},
    // The next start makes the log folder anew where the link was.
    {"HelperKilledAfterTask11sLinkedLogFolder", Stop::HelperFault, "die 11 1",
     {answer("Yes"), answer("OK"), onLine(kHelperEnded, "click")}, "ended before the removal was done", false, false, false,
     true},
    // Nothing of the user's moved yet; the session was changed.
    {"UninstallerKilledWhileItStopsTheUnit", Stop::UninstallerKilledWhileItStopsTheUnit, "", {answer("Yes")}, {}},
    {"UninstallerKilledAfterTask1", Stop::UninstallerKilledWhileTheHelperWorks, "hold 1", {answer("Yes")}, {}, false, true},
    {"UninstallerKilledAfterTask3", Stop::UninstallerKilledWhileTheHelperWorks, "hold 3", {answer("Yes")}, {}},
    {"UninstallerKilledInTask11", Stop::UninstallerKilledWhileTheHelperWorks, "hold 11 1", {answer("Yes")}, {}},
    {"UninstallerKilledAfterTask11sSupportFolder", Stop::UninstallerKilledWhileTheHelperWorks, "hold 11 2",
     {answer("Yes")}, {}},
    {"NextStartWhileTheHelperWorksOnTask11", Stop::NextStartWhileTheHelperWorks, "hold 11 1", {answer("Yes")}, {}},
};

std::vector<CutAndChoice> cutsAndChoices()
{
    std::vector<CutAndChoice> all;
    for (const Cut& cut : kCuts) {
        for (const bool complete : {false, true})
            all.push_back({cut, complete});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cuts, UninstallerCutShort, testing::ValuesIn(cutsAndChoices()),
                         [](const testing::TestParamInfo<CutAndChoice>& info) {
                             return std::string(info.param.cut.name) + (info.param.complete ? "Completed" : "PutBack");
                         });

// The helper of the next start gives up waiting for the helper that still
// works on the run: the start says so and begins nothing, and a later start
// puts everything back.
TEST_F(UninstallerCut, AStartThatGivesUpOnTheHelperStillAtWorkBeginsNothing)
{
    const Tree before = treesButTheHelper();
    const Cut cut{"UninstallerKilledInTask11", Stop::NextStartWhileTheHelperWorks, "hold 11 1", {answer("Yes")}, {}};
    installFaultyHelper(cut.fault);
    killTheUninstaller(cut);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList runs = runFolders();
    ASSERT_EQ(runs.size(), 1);
    // The next start's helper, which reads its fault anew.
    CorvaneTest::writeBytes(installedHelper() + ".fault", "give-up 1");
    const Tree cutShort = treesOfTheInstall();
    forgetSystemctlCalls();

    const WindowRun refused = this->run({}, {answer("Yes"), answer("OK")});

    ASSERT_TRUE(refused.ended) << refused.standardError.toStdString();
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.alertTexts().value(1).toStdString(), kStillAtWork.toStdString());
    EXPECT_EQ(refused.alerts.size(), 2);
    EXPECT_FALSE(refused.lastOutput().contains("Uninstalling")) << refused.lastOutput().toStdString();
    EXPECT_TRUE(systemctlCalls().isEmpty()) << systemctlCalls().join('\n').toStdString();
    // Every start makes the log folder anew, which a put back replaces.
    Tree refusedStart = treesOfTheInstall();
    refusedStart.remove("home/Library/Logs/Corvane");
    EXPECT_EQ(differences(cutShort, refusedStart).join('\n').toStdString(), "");
    EXPECT_EQ(runFolders(), runs);

    releaseTheHeldHelper();
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return helperProcesses().isEmpty(); }, 30s));
    const WindowRun putBack = this->run({}, {answer("Yes"), answer("Put back"), answer("OK")});
    ASSERT_TRUE(putBack.ended) << putBack.standardError.toStdString();
    EXPECT_EQ(putBack.alertTexts().last(), kRolledBack);
    EXPECT_EQ(differences(before, treesButTheHelper()).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
}

class UninstallerSilentCut : public UninstallerRun, public testing::WithParamInterface<int> {};

// Silent mode completes a removal that was cut short in task 11 (after the
// log folder, or the support folder with the install's records, went), as it
// would have completed.
TEST_P(UninstallerSilentCut, SilentModeCompletesARemovalThatWasCutShort)
{
    const QStringList installed = linesOf(systemPath("Library/Application Support/Corvane/installed-files.txt"));
    installFaultyHelper("die 11 " + QString::number(GetParam()));
    const WindowRun cut = this->run({"silent"}, {});
    ASSERT_TRUE(cut.ended) << cut.standardError.toStdString();
    ASSERT_EQ(runFolders().size(), 1);
    EXPECT_EQ(isThere(homePath("Library/Application Support/Corvane")), GetParam() == 1);

    installProgram(CorvaneTest::builtProgram("corvane-uninstall-helper"), installedHelper());
    QFile::remove(installedHelper() + ".fault");
    const WindowRun next = this->run({"silent"}, {});

    ASSERT_TRUE(next.ended) << next.standardError.toStdString();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.alerts.isEmpty());
    // Silent mode keeps the applications folder with the uninstaller, its helper and the helper's action.
    for (const QString& path : installed) {
        const bool kept = path.startsWith("/opt/corvane/") || path.startsWith("/Applications/Corvane/") ||
            path.endsWith("com.corvane.UninstallerHelper.policy");
        EXPECT_TRUE(kept || !isThere(systemPath(path))) << path.toStdString();
    }
    EXPECT_FALSE(isThere(systemPath("opt/corvane/bin/corvane-watcher")));
    EXPECT_TRUE(isThere(installedHelper()));
    for (const char* gone : {"Library", ".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"})
        EXPECT_FALSE(isThere(homePath(gone))) << gone;
    EXPECT_EQ(desktopTraces().join('\n').toStdString(), "");
    EXPECT_TRUE(isThere(document()));
    EXPECT_TRUE(runFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AfterTask11sEntries, UninstallerSilentCut, testing::Values(1, 2));

// Two removals of one user would work on the same files at once: the second is refused.
TEST_F(UninstallerRun, ASecondUninstallerOfTheUserIsRefusedWithTheFirstNamed)
{
    // An uninstaller that still runs from the place of the one installed since.
    const QString installed = CorvaneTest::currentHome().root() + "/corvane-uninstall";
    ASSERT_TRUE(QFile::copy(installedUninstaller(), installed));
    installProgram("/usr/bin/sleep", installedUninstaller());
    const auto first = runAsUser(kUser, installedUninstaller(), {"600"});
    ASSERT_TRUE(waitUntilRunning(*first, installedUninstaller()));
    installProgram(installed, installedUninstaller());
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.alertTexts(), QStringList{"Another uninstaller runs already (process " +
                                            QString::number(first->processId()) + "): let it end first."});
    EXPECT_EQ(pkexecRecord(), QString());
    EXPECT_EQ(differences(before, treesOfTheInstall()).join('\n').toStdString(), "");
}
