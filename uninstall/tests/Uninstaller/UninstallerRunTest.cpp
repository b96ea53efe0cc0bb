#include "UninstallerRun.h"
#include "UserProcesses.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "UninstallPaths.h"
#include "UninstallerConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


using namespace HelperTest;
using namespace std::chrono_literals;

namespace {

const QString kUninstalling = QStringLiteral("Uninstalling Corvane Vell for Mac...");
const QString kReverting = QStringLiteral("Reverting back the uninstallation");
const QString kUninstalled = QStringLiteral("Corvane Vell Desktop for Mac has been successfully uninstalled.");
const QString kRolledBack = QStringLiteral("Corvane Vell Desktop for Mac has been successfully rolled back.");
const QString kQuitQuestion = QStringLiteral("Do you want to quit uninstaller");
const QString kWatcherUnit = QStringLiteral("com.corvane.UserActionWatcher.Monitor.service");
const QString kSupport = QStringLiteral("Library/Application Support/Corvane");

QString description(qint64 task) { return UninstallerConstants::task(task)->value("description"); }

// What the window shows for a task: a task that has nothing to do here says it was skipped.
QString shown(qint64 task) { return UninstallPaths::shownLine(task, description(task)); }

QStringList descriptions()
{
    QStringList all;
    for (qint64 task = 0; task < 14; ++task)
        all << shown(task);
    return all;
}

QJsonObject answer(const char* button) { return {{"alert", button}}; }

// The question before anything is removed, naming the user's document in the checkout folder.
QString unsentQuestion()
{
    return "These documents have edits that may not be on the server. Their checkout folder is kept, but the suite "
           "that would check them in is removed. Uninstall anyway?\n\n" +
        CorvaneTest::currentHome().home() + "/Documents/Corvane/report.docx";
}

QString keptFolderLine()
{
    return "Kept the checkout folder " + CorvaneTest::currentHome().home() + "/Documents/Corvane: it holds documents.";
}
QJsonObject onLine(const QString& text, const char* action) { return {{"line", text}, {"do", action}}; }

QString defaultHandler(const QString& type)
{
    CorvaneTest::TestProcess query("xdg-mime", {"query", "default", type});
    EXPECT_TRUE(query.waitForExit(30s));
    return QString::fromUtf8(query.standardOutput()).trimmed();
}

}  // namespace

TEST_F(UninstallerRun, ACompleteRunShowsALinePerTaskRemovesTheSuiteAndLeavesNoHandler)
{
    const QStringList installed = linesOf(systemPath(kSupport + "/installed-files.txt"));
    const QStringList registered = linesOf(homePath(kSupport + "/registered-files.txt"));
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_TRUE(defaultHandler("x-scheme-handler/cvl").contains("corvane"));

    const WindowRun run = this->run({}, {answer("Yes"), answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    // The user's document, which the store does not know, is kept with its folder, which the last line names.
    EXPECT_EQ(run.lastOutput(), kUninstalling + '\n' + descriptions().join('\n') + '\n' + keptFolderLine());
    QList<int> progress{-1};
    for (int step = 0; step <= 13; ++step)
        progress << step;
    EXPECT_EQ(run.progressValues(), progress);
    EXPECT_EQ(run.windows.last().value("maximum"), 13);
    EXPECT_EQ(run.windows.last().value("button"), "Done");
    EXPECT_EQ(run.alertTexts(), QStringList({unsentQuestion(), kUninstalled}));
    // Success is news, not a warning.
    EXPECT_EQ(run.alertIcons(), QStringList({"warning", "information"}));

    EXPECT_FALSE(defaultHandler("x-scheme-handler/cvl").contains("corvane", Qt::CaseInsensitive));
    for (const QString& path : installed)
        EXPECT_FALSE(isThere(systemPath(path))) << path.toStdString();
    for (const QString& path : registered)
        EXPECT_FALSE(isThere(path)) << path.toStdString();
    EXPECT_FALSE(isThere(systemPath("opt/corvane")));
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(isThere(document()));
    EXPECT_EQ(systemctlCalls(), QStringList({"--user is-enabled " + kWatcherUnit, "--user is-active " + kWatcherUnit,
                                             "--user stop " + kWatcherUnit, "--user disable " + kWatcherUnit,
                                             "--user daemon-reload"}));
}

TEST_F(UninstallerRun, SilentModeRemovesWithoutAWindowOrAlertAndKeepsTheFolders)
{
    const QStringList registered = linesOf(homePath(kSupport + "/registered-files.txt"));

    // An alert would end the run with status 3: no step answers one.
    const WindowRun run = this->run({"silent"}, {});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.alerts.isEmpty());
    EXPECT_EQ(run.lastOutput(), kUninstalling + '\n' + descriptions().join('\n') + '\n' + keptFolderLine());
    for (const QJsonObject& window : run.windows)
        EXPECT_EQ(window.value("visible"), false);
    for (const QString& path : registered)
        EXPECT_FALSE(isThere(path)) << path.toStdString();
    EXPECT_FALSE(isThere(systemPath("opt/corvane/bin/corvane-watcher")));
    // The folders stay: the applications folder with the uninstaller, and the user's documents; and the
    // uninstaller can run again, with its helper and the helper's polkit action.
    EXPECT_TRUE(isThere(installedUninstaller()));
    EXPECT_TRUE(isThere(installedHelper()));
    EXPECT_TRUE(isThere(systemPath("usr/share/polkit-1/actions/com.corvane.UninstallerHelper.policy")));
    EXPECT_TRUE(isThere(document()));
}

// The silent removal keeps the uninstaller and takes the install's lists:
// the install script finds what is left without them, and leaves it while a
// run cut short still needs the uninstaller to be settled.
TEST_F(UninstallerRun, AfterASilentRemovalTheInstallScriptRemovesWhatIsLeftAndSaysSo)
{
    const QStringList left{systemPath("opt/corvane"),
                           systemPath("usr/share/polkit-1/actions/com.corvane.UninstallerHelper.policy")};
    const WindowRun run = this->run({"silent"}, {});
    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    ASSERT_EQ(run.exitCode, 0);
    for (const QString& path : left)
        ASSERT_TRUE(isThere(path)) << path.toStdString();
    const QString cutShort = systemPath("var/lib/corvane/uninstall/run-cut-short");
    ASSERT_TRUE(QDir().mkpath(cutShort));

    const ScriptRun refused = runInstallScript({"--uninstall"});

    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardError.contains("was cut short")) << refused.standardError.toStdString();
    EXPECT_TRUE(isThere(installedUninstaller()));
    EXPECT_TRUE(isThere(left.last()));

    ASSERT_TRUE(QDir(cutShort).removeRecursively());
    const ScriptRun removal = runInstallScript({"--uninstall"});

    EXPECT_EQ(removal.exitCode, 0) << removal.standardError.toStdString();
    EXPECT_FALSE(removal.standardOutput.contains("nothing was changed")) << removal.standardOutput.toStdString();
    for (const QString& path : left) {
        EXPECT_FALSE(isThere(path)) << path.toStdString();
        EXPECT_TRUE(removal.standardOutput.contains("\n  " + path + '\n')) << removal.standardOutput.toStdString();
    }
    EXPECT_TRUE(isThere(document()));
}

namespace {

class UninstallerEndedBackup : public UninstallerRun, public testing::WithParamInterface<bool> {};

}  // namespace

// A helper killed while it removes the backup of a removal that completed
// leaves the rest of it, the user's files in it, with no program left to
// finish it: the install script's uninstall removes it and names it, with
// what else of the suite the removal left.
TEST_P(UninstallerEndedBackup, IsRemovedAndNamedByTheInstallScript)
{
    const bool silent = GetParam();
    installFaultyHelper("die-ended");
    const WindowRun run = silent ? this->run({"silent"}, {}) : this->run({}, {answer("Yes"), answer("OK")});
    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.alertTexts().value(1), silent ? QString() : kUninstalled);
    const QStringList left = runFolders();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(QFileInfo(left.first()).fileName().startsWith("ended-")) << left.first().toStdString();

    const ScriptRun removal = runInstallScript({"--uninstall"});

    EXPECT_EQ(removal.exitCode, 0) << removal.standardError.toStdString();
    EXPECT_TRUE(removal.standardOutput.contains("\n  " + left.first() + '\n')) << removal.standardOutput.toStdString();
    EXPECT_EQ(QDir(systemPath("var/lib/corvane/uninstall"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .join(' ')
                  .toStdString(),
              "");
    for (const char* gone : {"opt/corvane", "usr/share/polkit-1/actions/com.corvane.UninstallerHelper.policy"})
        EXPECT_FALSE(isThere(systemPath(gone))) << gone;
    EXPECT_TRUE(isThere(document()));
}

INSTANTIATE_TEST_SUITE_P(Removals, UninstallerEndedBackup, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Silent" : "InTheWindow"; });

// Processes of another user's that run no program of the suite stop no
// removal: one that only names itself after the installed agent, and a
// program of its own that has the agent's file name, started by that name.
TEST_F(UninstallerRun, AProcessThatOnlyCallsItselfTheAgentStopsNoRemoval)
{
    const auto impostor = runAsUser(kOtherUser, "/bin/bash", {"-c", "exec -a '" + agent() + "' sleep 600"});
    ASSERT_TRUE(waitUntilRunning(*impostor, "/usr/bin/sleep"));
    const QString namesake = CorvaneTest::currentHome().root() + "/others/corvane-agent";
    installProgram("/usr/bin/sleep", namesake);
    const QString byName = "PATH='" + QFileInfo(namesake).path() + "':$PATH exec corvane-agent 600";
    const auto othersProgram = runAsUser(kOtherUser, "/bin/bash", {"-c", byName});
    ASSERT_TRUE(waitUntilRunning(*othersProgram, namesake));

    const WindowRun run = this->run({"silent"}, {});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.alerts.isEmpty()) << run.alertTexts().join('\n').toStdString();
    EXPECT_FALSE(isThere(systemPath("opt/corvane/bin/corvane-watcher")));
    EXPECT_TRUE(impostor->running());
    EXPECT_TRUE(othersProgram->running());
}

// Without a manager of the user's own there is no unit to stop, nor one to
// start again: that is no error. The run is put back, so its log stays to read.
TEST_F(UninstallerRun, WithoutAUserManagerTheRemovalSaysThereIsNothingToStop)
{
    QFile::remove(managerSocket());

    const WindowRun run = this->run({}, {answer("Yes"), onLine(description(5), "click"), answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.alertTexts(), QStringList({unsentQuestion(), kRolledBack}));
    EXPECT_TRUE(systemctlCalls().isEmpty()) << systemctlCalls().join('\n').toStdString();
    const QString log = uninstallerLog();
    EXPECT_EQ(log.count("no user systemd here: nothing to stop"), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("MENULET:STOP:ERROR")) << log.toStdString();
}

TEST_F(UninstallerRun, CancelAfterTaskFiveRestoresTheInstallByteForByteAndStartsTheAgentAgain)
{
    const auto runningAgent = startStandIn(agent(), kUser);
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("Yes"), onLine(description(5), "click"), answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.lastOutput().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), kReverting);
    EXPECT_EQ(run.windows.last().value("label"), kReverting);
    // The rollback names the task after the last that ran, and walks down to task 0.
    EXPECT_TRUE(lines.contains("revert " + description(5)));
    EXPECT_EQ(lines.last(), "revert " + description(0));
    EXPECT_EQ(run.alertTexts(), QStringList({unsentQuestion(), kRolledBack}));

    EXPECT_EQ(differences(before, treesOfTheInstall()).join("\n").toStdString(), "");
    // The agent was quit by the run and started again, as the user, by the rollback.
    EXPECT_TRUE(runningAgent->waitForExit(5s));
    EXPECT_EQ(processesOf(agent(), kUser).size(), 1);
    // The unit is put back as it was: enabled and running.
    EXPECT_EQ(systemctlCalls(), QStringList({"--user is-enabled " + kWatcherUnit, "--user is-active " + kWatcherUnit,
                                             "--user stop " + kWatcherUnit, "--user disable " + kWatcherUnit,
                                             "--user daemon-reload", "--user enable " + kWatcherUnit,
                                             "--user start " + kWatcherUnit}));
}

TEST_F(UninstallerRun, ATaskThatFailsLeadsToTheRollbackAndAnAlertThatSaysSo)
{
    installFaultyHelper("fail 7");
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, {answer("Yes"), answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.lastOutput().startsWith(kReverting + "\nrevert " + shown(13)));
    ASSERT_EQ(run.alerts.size(), 2);
    const QString alert = run.alertTexts().last();
    EXPECT_FALSE(alert.contains("successfully uninstalled"));
    EXPECT_TRUE(alert.contains("could not be uninstalled")) << alert.toStdString();
    EXPECT_TRUE(alert.contains(description(7) + ": An injected fault")) << alert.toStdString();
    EXPECT_TRUE(alert.contains("Everything the uninstaller had removed has been put back.")) << alert.toStdString();
    EXPECT_EQ(run.alertIcons().last(), "warning");
    EXPECT_EQ(differences(before, treesOfTheInstall()).join("\n").toStdString(), "");
    // The suite is still installed, and so is its helper.
    EXPECT_TRUE(isThere(installedHelper()));
}

namespace {

struct QuitCase {
    // How the user asks to quit: closing the window, or the Quit command.
    const char* request;
    const char* answer;
    QString lastAlert;
    bool removed;
};

void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.request << c.answer; }

class UninstallerQuitQuestion : public UninstallerRun, public testing::WithParamInterface<QuitCase> {};

}  // namespace

// Quitting during the run asks first: "No" goes on with the run, "Yes" undoes it.
TEST_P(UninstallerQuitQuestion, AQuitDuringTheRunAsksFirst)
{
    const Tree before = treesOfTheInstall();
    // The watcher's unit was neither enabled nor running before the run.
    turnTheUnitOff();

    const WindowRun run =
        this->run({}, {answer("Yes"), onLine(description(3), GetParam().request), answer(GetParam().answer), answer("OK")});

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.alerts.size(), 3);
    const QJsonObject question = run.alerts[1].value("alert").toObject();
    EXPECT_EQ(question.value("text"), "Corvane Uninstall");
    EXPECT_EQ(question.value("informativeText"), kQuitQuestion);
    EXPECT_EQ(question.value("buttons"), QJsonArray({"Yes", "No"}));
    EXPECT_EQ(run.alertTexts().last(), GetParam().lastAlert);
    if (GetParam().removed) {
        EXPECT_EQ(run.lastOutput(), kUninstalling + '\n' + descriptions().join('\n') + '\n' + keptFolderLine());
        EXPECT_FALSE(isThere(systemPath(kSupport)));
    } else {
        EXPECT_TRUE(run.lastOutput().startsWith(kReverting));
        EXPECT_EQ(differences(before, treesOfTheInstall()).join("\n").toStdString(), "");
        // The rollback put the unit back as it was: off.
        EXPECT_FALSE(systemctlCalls().contains("--user start " + kWatcherUnit)) << systemctlCalls().join('\n').toStdString();
        EXPECT_FALSE(systemctlCalls().contains("--user enable " + kWatcherUnit));
        EXPECT_EQ(unitState(), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UninstallerQuitQuestion,
                         testing::Values(QuitCase{"close", "No", kUninstalled, true},
                                         QuitCase{"close", "Yes", kRolledBack, false},
                                         QuitCase{"quit", "No", kUninstalled, true}));

namespace {

// What stands in the way of a removal before anything is removed.
enum class Obstacle { AnotherSessionsAgent, RefusedPassword, MissingHelper, NoPkexec };

struct RefusalCase {
    const char* name;
    Obstacle obstacle;
    // The alert's text, if one is shown.
    QString alert;
    // Whether pkexec was asked to start the helper.
    bool helperAsked;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class UninstallerRefusal : public UninstallerRun, public testing::WithParamInterface<RefusalCase> {};

}  // namespace

TEST_P(UninstallerRefusal, EndsTheProgramWithNothingChanged)
{
    const RefusalCase& c = GetParam();
    std::unique_ptr<CorvaneTest::TestProcess> othersAgent;
    QProcessEnvironment additions;
    if (c.obstacle == Obstacle::AnotherSessionsAgent)
        othersAgent = startStandIn(agent(), kOtherUser);
    if (c.obstacle == Obstacle::RefusedPassword)
        additions.insert("CORVANE_TEST_PKEXEC_REFUSE", "1");
    if (c.obstacle == Obstacle::MissingHelper)
        QFile::remove(installedHelper());
    if (c.obstacle == Obstacle::NoPkexec)
        additions.insert("PATH", CorvaneTest::currentHome().root() + "/nowhere");
    const Tree before = treesOfTheInstall();

    const WindowRun run = this->run({}, c.alert.isEmpty() ? QJsonArray() : QJsonArray{answer("OK")}, additions);

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.alertTexts(), c.alert.isEmpty() ? QStringList() : QStringList{QString(c.alert).replace("%1", installedHelper())});
    for (const QJsonObject& alert : run.alerts) {
        EXPECT_EQ(alert.value("alert").toObject().value("text"), "Corvane Uninstall");
        EXPECT_EQ(alert.value("alert").toObject().value("buttons"), QJsonArray({"OK"}));
    }
    EXPECT_EQ(pkexecRecord(), c.helperAsked ? installedHelper() + "\n\n" : QString());
    EXPECT_EQ(run.lastOutput(), QString());
    EXPECT_TRUE(systemctlCalls().isEmpty());
    EXPECT_EQ(differences(before, treesOfTheInstall()).join("\n").toStdString(), "");
    if (othersAgent) {
        EXPECT_TRUE(othersAgent->running());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, UninstallerRefusal,
    testing::Values(
        RefusalCase{"AnotherSessionsAgent", Obstacle::AnotherSessionsAgent,
                    "Uninstallation failed. Uninstalling may cause other users logged into this computer to lose "
                    "unsaved changes. To avoid losing unsaved changes, log out all users before uninstalling.",
                    false},
        RefusalCase{"RefusedPassword", Obstacle::RefusedPassword, {}, true},
        RefusalCase{"MissingHelper", Obstacle::MissingHelper,
                    "Unable to uninstall Corvane Vell Desktop for Mac!\n\nThe uninstaller's privileged helper could "
                    "not be started or does not belong to this uninstaller. Nothing has been removed.\n\nThe cause: "
                    "there is no helper at %1.",
                    false},
        // The alert names the cause, which the log alone used to tell.
        RefusalCase{"NoPkexec", Obstacle::NoPkexec,
                    "Unable to uninstall Corvane Vell Desktop for Mac!\n\nThe uninstaller's privileged helper could "
                    "not be started or does not belong to this uninstaller. Nothing has been removed.\n\nThe cause: "
                    "pkexec is not on the search path.",
                    false}));

namespace {

struct TracesCase {
    const char* name;
    // Whether the session has a runtime folder for the private folder.
    bool runtimeFolder;
    // Whether the user cancels the run in the window, which puts the suite
    // back; a silent run removes it.
    bool cancels;
    // Whether the home has a cache folder, where the private folder lies without a runtime folder.
    bool cacheFolder = true;
};

void PrintTo(const TracesCase& c, std::ostream* out) { *out << c.name; }

class UninstallerTraces : public UninstallerRun, public testing::WithParamInterface<TracesCase> {};

}  // namespace

// The uninstaller's log names the user's documents and paths: it goes with
// the suite, with the rest of what the uninstaller wrote for itself, and stays
// with a suite that stays.
TEST_P(UninstallerTraces, GoWithTheSuiteWhereverThePrivateFolderLies)
{
    const TracesCase& c = GetParam();
    QProcessEnvironment additions;
    if (!c.runtimeFolder)
        additions.insert("XDG_RUNTIME_DIR", "");
    const QString privateFolder =
        c.runtimeFolder ? CorvaneTest::currentHome().runtimeDir() + "/corvane" : homePath(".cache/corvane");
    if (!c.cacheFolder) {
        ASSERT_TRUE(QDir().rmdir(homePath(".cache")));
    }

    // The sign-in's lock files that the suite's programs left there (where
    // the folder can be made without making what the start is to make).
    QStringList locks;
    if (c.cacheFolder) {
        locks = {"token-renewal.lock", "com.corvane.vellmac2.signin.lock", "com.corvane.vellagent.signin.lock"};
        ASSERT_TRUE(QDir().mkpath(privateFolder));
        // As the programs make it: the user's alone.
        ASSERT_TRUE(QFile::setPermissions(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const QString& lock : locks)
            CorvaneTest::writeBytes(privateFolder + "/" + lock, "");
        handTreeTo(privateFolder, kUser);
    }

    const QJsonArray cancel{answer("Yes"), onLine(description(5), "click"), answer("OK")};
    const WindowRun run = c.cancels ? this->run({}, cancel, additions) : this->run({"silent"}, {}, additions);

    ASSERT_TRUE(run.ended) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(isThere(systemPath("opt/corvane/bin/corvane-watcher")), c.cancels);
    if (c.cancels) {
        EXPECT_TRUE(uninstallerLog().contains("Begin applicationWillTerminate"));
        for (const QString& lock : locks)
            EXPECT_TRUE(isThere(privateFolder + "/" + lock)) << lock.toStdString();
    } else {
        const QStringList left = QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_FALSE(isThere(privateFolder)) << left.join(' ').toStdString();
        // The start made the cache folder for the private folder: it goes with it.
        EXPECT_EQ(isThere(homePath(".cache")), c.cacheFolder)
            << QDir(homePath(".cache")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UninstallerTraces,
    testing::Values(TracesCase{"RemovedWithARuntimeFolder", true, false},
                    TracesCase{"RemovedWithoutARuntimeFolder", false, false},
                    TracesCase{"RemovedWithoutARuntimeOrCacheFolder", false, false, false},
                    TracesCase{"PutBackWithARuntimeFolder", true, true}));
