// The run: the removal tasks one after another, with a line and a step of
// progress for each; and the rollback of what ran, newest first. What the
// user's session holds (its programs, its units, the desktop's records) is
// done here, as the user; the rest of each task in the helper, as root.

#include "AppViewController.h"

#include "DesktopRecords.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Messaging/NotificationController.h"
#include "UnsentEdits.h"
#include "Foundation/Localization.h"
#include "Platform/Folders.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"
#include "SessionState.h"
#include "UninstallPaths.h"
#include "UninstallerConstants.h"
#include "UninstallerTexts.h"
#include "UserPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace Texts = UninstallerTexts;

namespace {

using Operation = UninstallerConstants::Operation;

const QString kTag = QStringLiteral("UI:TR");
// The watcher's and the agent's launch agents, in the order they are handled.
const QStringList kLaunchAgents{QStringLiteral("/Library/LaunchAgents/com.corvane.UserActionWatcher.Monitor.plist"),
                                QStringLiteral("/Library/LaunchAgents/com.corvane.UserAgent.plist")};
constexpr std::chrono::seconds kSystemctlDeadline(30);

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString absolute(const UninstallPaths::Place& place)
{
    return UninstallPaths::absolute(place, {Folders::systemRoot(), Folders::home()});
}

ProcessResult runSystemctl(const QStringList& words)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    return program.isEmpty() ? ProcessResult{} : ProcessRunner::run(program, words, kSystemctlDeadline);
}

// Whether the user has a manager of their own; without one the programs run as
// plain processes, which their tasks end, and there is no unit to stop. The
// manager listens on its private socket: asking through the session bus where
// none runs would have the bus try to start one.
bool userSystemdRuns()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", "/run/user/" + QString::number(::getuid()));
    struct stat socket;
    if (::stat(QFile::encodeName(runtime + "/systemd/private").constData(), &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return false;
    return runSystemctl({QStringLiteral("--user"), QStringLiteral("show-environment")}).succeeded();
}

// A question to the user's manager (is-enabled, is-active): its answer is its exit status.
bool systemctlSays(const QStringList& arguments)
{
    return runSystemctl(QStringList{QStringLiteral("--user")} + arguments).succeeded();
}

// systemctl for the user's own manager. A failure is logged, and the removal goes on.
void systemctl(const QStringList& arguments, LogLevel failureLevel, const QString& failureTag)
{
    const QStringList words = QStringList{QStringLiteral("--user")} + arguments;
    const ProcessResult result = runSystemctl(words);
    if (!result.succeeded())
        CORVANE_LOG("systemctl " + words.join(' ') + " failed: " +
                        (result.started ? QString::fromLocal8Bit(result.standardError).trimmed() : QStringLiteral("not started")),
                    failureLevel, failureTag);
}

// The installed program that a quit task names; none for every other task.
std::optional<QString> programToQuit(qint64 number)
{
    const std::optional<UninstallerConstants::TaskRecord> task = UninstallerConstants::task(number);
    if (!task || fromRawValue<Operation>(task->value(rawValue(UninstallerConstants::Keys::operation))) != Operation::quit)
        return std::nullopt;
    const auto program = UninstallPaths::applicationToQuit(task->value(rawValue(UninstallerConstants::Keys::path)));
    return program ? std::optional(absolute(*program)) : std::nullopt;
}

QString agentProgram()
{
    const QList<UninstallPaths::Place> agent =
        UninstallPaths::map(QStringLiteral("/Applications/Corvane/Corvane Agent.app"), UninstallPaths::Level::root);
    return agent.size() == 1 ? absolute(agent.first()) : QString();
}

// The agent is started again when its quit task is rolled back; the others
// come back with their units, or when the user starts them.
std::optional<QString> programToStartAgain(qint64 number)
{
    const std::optional<QString> program = programToQuit(number);
    return program && *program == agentProgram() ? program : std::nullopt;
}

}  // namespace

void AppViewController::getpath()
{
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    const QString library = Folders::userLibrary();
    helper->send<HelperClient::LibraryPathReply>(
        [library](HelperClient& client) { return client.setUserLibraryPath(library); },
        [this](const HelperClient::LibraryPathReply& set) {
            CORVANE_LOG("set lib path :" + flag(set.status), LogLevel::Info, kTag);
            if (set.busy)
                refuseWhileAnEarlierRemovalWorks();
            else
                findUnfinishedRun();
        });
    helper->send<QString>([](HelperClient& client) { return client.getLogsFilePath(); },
                          [](const QString& path) { CORVANE_LOG("getLogsFilePath :" + path, LogLevel::Info, kTag); });
}

// The helper took over a run of this user's that was cut short: it counts its
// tasks as run, and its record says how the session was before it. A run cut
// short before its first task stays for its put back where it changed the session.
void AppViewController::findUnfinishedRun()
{
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    struct Unfinished {
        qint64 tasks = 0;
        QJsonObject state;
    };
    helper->send<Unfinished>(
        [](HelperClient& client) -> std::optional<Unfinished> {
            const std::optional<qint64> tasks = client.getTotalNumberOfTasksFromStack();
            const std::optional<QJsonObject> state = tasks ? client.getSessionState() : std::nullopt;
            return state ? std::optional(Unfinished{*tasks, *state}) : std::nullopt;
        },
        [this](const Unfinished& unfinished) {
            if (unfinished.tasks > 0 || SessionState::awaitsPutBack(unfinished.state))
                settleUnfinishedRun(unfinished.tasks, unfinished.state);
            else
                callHelperWithoutAuthorization();
        });
}

void AppViewController::refuseWhileAnEarlierRemovalWorks()
{
    m_settled = true;
    const QString text = localized(Texts::EarlierRemovalAtWork);
    CORVANE_LOG(text, LogLevel::Error, kTag);
    showAlert(text);
    endProgram();
}

void AppViewController::callHelperWithoutAuthorization()
{
    runButton->setText(localized(Texts::Cancel));
    appendOutput(localized(Texts::Uninstalling));
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    // In the run's record before anything is stopped, so that a run cut short
    // from here on is put back with the session as it was; a run taken over
    // keeps what its first start recorded, and the rest follows that.
    const QJsonObject observed = sessionBeforeTheRun();
    m_runRequestPending = true;
    helper->send<QJsonObject>(
        [observed](HelperClient& client) -> std::optional<QJsonObject> {
            const std::optional<bool> recorded = client.setSessionState(observed);
            if (recorded && !*recorded)
                CORVANE_LOG(QStringLiteral("The run's record does not hold the session's state"), LogLevel::Error, kTag);
            return recorded ? client.getSessionState() : std::nullopt;
        },
        [this](const QJsonObject& kept) {
            m_runRequestPending = false;
            takeSessionState(kept);
            if (!isRollBackRunning)
                stopTheSessionAndRun();
        });
}

void AppViewController::stopTheSessionAndRun()
{
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    // Outside the log's call: a log that is off does not make its message.
    const Unloaded unloaded = unloadPath(false);
    CORVANE_LOG(unloaded.message, LogLevel::Info, kTag);
    m_runRequestPending = true;
    helper->send<qint64>([](HelperClient& client) { return client.getTotalNumberOfTasks(); },
                         [this](const qint64& count) {
                             m_runRequestPending = false;
                             CORVANE_LOG("TotalNumberOfTasks :" + QString::number(count), LogLevel::Info, kTag);
                             totalNumberOfTasks = count;
                             progressIndicator->setRange(0, int(std::max<qint64>(count - 1, 0)));
                             progressIndicator->setValue(0);
                             RunTasks(0);
                         });
}

void AppViewController::RunTasks(qint64 taskNumber)
{
    if (isRollBackRunning || holdForWindowCloseAction)
        return;
    if (taskNumber >= totalNumberOfTasks) {
        finishRun();
        return;
    }
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    const std::optional<QString> program = programToQuit(taskNumber);
    m_runRequestPending = true;
    helper->send<TaskOutcome>(
        [taskNumber, program](HelperClient& client) -> std::optional<TaskOutcome> {
            UserPrograms::Outcome own;
            if (program) {
                own = UserPrograms::quit(*program);
                CORVANE_LOG(own.message, own.succeeded ? LogLevel::Info : LogLevel::Error, kTag);
            }
            const std::optional<HelperClient::TaskReply> reply = client.runTaskNumber(taskNumber, false);
            if (!reply)
                return std::nullopt;
            return TaskOutcome{taskNumber, reply->status && own.succeeded, reply->description,
                               own.succeeded ? reply->message : own.message};
        },
        [this](const TaskOutcome& outcome) {
            m_runRequestPending = false;
            taskDone(outcome);
        });
}

QString AppViewController::shownLine(const TaskOutcome& outcome)
{
    return UninstallPaths::shownLine(outcome.number, localized(outcome.description.toUtf8().constData()));
}

void AppViewController::taskDone(const TaskOutcome& outcome)
{
    const qint64 number = outcome.number;
    CORVANE_LOG("Task number " + QString::number(number) + " is :" + outcome.description, LogLevel::Info, kTag);
    appendOutput('\n' + shownLine(outcome));
    if (!outcome.status) {
        CORVANE_LOG("Task number " + QString::number(number) + " did not succeed: " + outcome.message, LogLevel::Error, kTag);
        m_failedTasks << outcome;
    }
    if (number < totalNumberOfTasks - 1)
        progressIndicator->setValue(progressIndicator->value() + 1);
    currentRunningTaskNumber = number + 1;
    RunTasks(number + 1);
}

// "Successfully uninstalled" is said only when every task said so; otherwise
// what ran is put back, and the rollback's alert says what failed.
void AppViewController::finishRun()
{
    if (!m_failedTasks.isEmpty()) {
        CORVANE_LOG(QString::number(m_failedTasks.size()) + " tasks did not succeed: rolling back", LogLevel::Error, kTag);
        runButton->setEnabled(false);
        rollBack();
        return;
    }
    removeWhatTheUserKeeps();
    CORVANE_LOG(QStringLiteral("Begin runScript"), LogLevel::Info, kTag);
    runScript();
    CORVANE_LOG(QStringLiteral("Done runScript"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Begin EndRunTasks"), LogLevel::Info, kTag);
    EndRunTasks();
    CORVANE_LOG(QStringLiteral("Done EndRunTasks"), LogLevel::Info, kTag);
}

// Once nothing can roll back: the sign-in's secrets leave the keyring, and the
// checkout folder goes where it holds no file; one that does is kept and named.
void AppViewController::removeWhatTheUserKeeps()
{
    const bool removed = NotificationController::removeUserCredentialsFromKeyChain();
    CORVANE_LOG(removed ? QStringLiteral("Removed the sign-in's items from the keyring")
                        : QStringLiteral("The keyring still holds items of the sign-in"),
                removed ? LogLevel::Info : LogLevel::Error, kTag);
    const QString folder = UnsentEdits::checkoutFolder();
    if (!QFileInfo(folder).isDir())
        return;
    if (UnsentEdits::holdsAFile(folder)) {
        const QString kept = localized(Texts::KeptCheckoutFolder).arg(folder);
        CORVANE_LOG(kept, LogLevel::Info, kTag);
        appendOutput('\n' + kept);
    } else if (!QDir(folder).removeRecursively()) {
        CORVANE_LOG("Cannot remove the empty checkout folder " + folder, LogLevel::Error, kTag);
    }
}

// Edits that are not on the server are named before anything is removed;
// the user decides, and silent mode goes on and logs them.
bool AppViewController::goOnDespiteUnsentEdits()
{
    const QStringList unsent = UnsentEdits::documents();
    if (unsent.isEmpty())
        return true;
    CORVANE_LOG("Documents whose edits may not be on the server: " + unsent.join(QStringLiteral(", ")), LogLevel::Warning,
                kTag);
    if (isSilentMode)
        return true;
    const AlertAction answer = CorvaneAlert::showAlert(localized(Texts::UnsentDocuments) + "\n\n" + unsent.join('\n'),
                                                       {localized(Texts::Yes), localized(Texts::No)}, AlertStyle::Warning,
                                                       Constants::CorvaneUninstallTitle(), AlertAction::FirstButton);
    return answer == AlertAction::FirstButton;
}

void AppViewController::settleUnfinishedRun(qint64 tasks, const QJsonObject& state)
{
    CORVANE_LOG("An earlier run stopped after " + QString::number(tasks) + " tasks", LogLevel::Info, kTag);
    takeSessionState(state);
    // Silent mode completes it, as it would have completed.
    if (isSilentMode) {
        callHelperWithoutAuthorization();
        return;
    }
    const AlertAction answer = CorvaneAlert::showAlert(
        localized(Texts::UnfinishedRun).arg(tasks), {localized(Texts::Complete), localized(Texts::PutBack)},
        AlertStyle::Warning, Constants::CorvaneUninstallTitle(), AlertAction::FirstButton);
    if (answer == AlertAction::FirstButton) {
        callHelperWithoutAuthorization();
        return;
    }
    runButton->setEnabled(false);
    rollBack();
}

// The user is told what was done and what was not, and may close the window;
// the run's record stays for the next start of the uninstaller.
void AppViewController::helperEndedDuringTheRun()
{
    m_settled = true;
    QString text;
    if (isRollBackRunning) {
        QStringList notBack;
        for (qint64 task = currentRunningTaskNumber; task >= 0; --task)
            notBack << "- " + UninstallPaths::shownLine(task, localized(
                UninstallerConstants::task(task).value_or(UninstallerConstants::TaskRecord())
                    .value(QStringLiteral("description")).section('\n', 0, 0).toUtf8().constData()));
        for (const TaskOutcome& task : m_unrestoredTasks)
            notBack << "- " + shownLine(task).section('\n', 0, 0) + ": " + task.message;
        QStringList back;
        for (const TaskOutcome& task : m_restoredTasks)
            back << "- " + shownLine(task).section('\n', 0, 0);
        text = localized(Texts::HelperEndedInRollback) + "\n\n" + localized(Texts::PutBackTasks) + '\n' +
            (back.isEmpty() ? QStringLiteral("-") : back.join('\n')) + "\n\n" + localized(Texts::NotPutBackTasks) + '\n' +
            notBack.join('\n');
    } else {
        text = localized(Texts::HelperEnded) + "\n\n" + localized(Texts::RemovedTasks) + ' ' +
            QString::number(currentRunningTaskNumber) + " / " + QString::number(totalNumberOfTasks);
    }
    CORVANE_LOG(text, LogLevel::Error, kTag);
    appendOutput('\n' + text.section(QStringLiteral("\n\n"), 0, 0));
    runButton->setText(localized(Texts::Done));
    runButton->setEnabled(true);
    if (isSilentMode) {
        endProgram();
        return;
    }
    showAlert(text);
}

void AppViewController::EndRunTasks()
{
    m_settled = true;
    m_suiteRemoved = true;
    if (isSilentMode) {
        endProgram();
        return;
    }
    runButton->setText(localized(Texts::Done));
    showAlert(localized(Texts::Uninstalled), AlertStyle::Informational);
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    helper->send<bool>([](HelperClient& client) { return client.DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent(); },
                       [this](const bool& deleted) {
                           CORVANE_LOG(flag(deleted), LogLevel::Info, kTag);
                           CORVANE_LOG(QStringLiteral("Terminating now"), LogLevel::Info, kTag);
                           endProgram();
                       });
}

// The Dock of the original has no counterpart here, so there is no clean-up
// script to hand to the helper. What the desktop made of the install's
// registrations goes instead, as the user: the suite's entries in the lists
// of default applications, and the databases built from the removed files.
void AppViewController::runScript()
{
    CORVANE_LOG(QStringLiteral("runScript called"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("runScript fileResource nil"), LogLevel::Info, kTag);
    DesktopRecords::forget(m_registeredEntries);
    // The removed units are forgotten by the user's manager too.
    if (userSystemdRuns())
        systemctl({QStringLiteral("daemon-reload")}, LogLevel::Info, kTag);
}

void AppViewController::rollBack()
{
    isRollBackRunning = true;
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    helper->send<qint64>([](HelperClient& client) { return client.getTotalNumberOfTasksFromStack(); },
                         [this](const qint64& count) {
                             CORVANE_LOG("TotalNumberOfTasks :" + QString::number(count), LogLevel::Info, kTag);
                             // The task after the last one that ran, where the table has one.
                             const qint64 first = std::clamp<qint64>(count, 0, UninstallerConstants::TaskList().size() - 1);
                             totalNumberOfTasksForRollBack = first;
                             progressIndicator->setRange(0, int(first));
                             progressIndicator->setValue(0);
                             UpdateLabel->setText(localized(Texts::Reverting));
                             outputField->setPlainText(localized(Texts::Reverting));
                             RollBackTasks(first);
                         });
}

void AppViewController::RollBackTasks(qint64 taskNumber)
{
    HelperConnection* helper = prepareXPC();
    if (!helper)
        return;
    currentRunningTaskNumber = taskNumber;
    // A run that an earlier one began does not know whether the agent ran: it is started as the session would.
    const std::optional<QString> program =
        m_agentWasRunning.value_or(true) ? programToStartAgain(taskNumber) : std::nullopt;
    helper->send<TaskOutcome>(
        [taskNumber, program](HelperClient& client) -> std::optional<TaskOutcome> {
            const std::optional<HelperClient::TaskReply> reply = client.runTaskNumber(taskNumber, true);
            if (!reply)
                return std::nullopt;
            UserPrograms::Outcome own;
            if (program && reply->status) {
                own = UserPrograms::start(*program);
                CORVANE_LOG(own.message, own.succeeded ? LogLevel::Info : LogLevel::Error, kTag);
            }
            return TaskOutcome{taskNumber, reply->status && own.succeeded, reply->description,
                               own.succeeded ? reply->message : own.message};
        },
        [this](const TaskOutcome& outcome) { revertDone(outcome); });
}

void AppViewController::revertDone(const TaskOutcome& outcome)
{
    const qint64 number = outcome.number;
    CORVANE_LOG("Task number " + QString::number(number) + " is :" + outcome.description, LogLevel::Info, kTag);
    appendOutput('\n' + localized(Texts::Revert) + shownLine(outcome));
    if (!outcome.status) {
        CORVANE_LOG("Task number " + QString::number(number) + " was not put back: " + outcome.message, LogLevel::Error, kTag);
        m_unrestoredTasks << outcome;
    } else {
        m_restoredTasks << outcome;
    }
    if (number > 0) {
        progressIndicator->setValue(progressIndicator->value() + 1);
        currentRunningTaskNumber = number - 1;
        RollBackTasks(number - 1);
        return;
    }
    // The units are loaded again once their files are back (outside the log's
    // call: the user's configuration, which may turn the log off, may be gone).
    const Unloaded reloaded = unloadPath(true);
    CORVANE_LOG(reloaded.message, LogLevel::Info, kTag);
    // The run may end now: the session is as it was.
    if (HelperConnection* helper = prepareXPC())
        keepSessionState(helper, {{SessionState::kPutBack, true}});
    m_settled = true;
    runButton->setText(localized(Texts::Done));
    runButton->setEnabled(true);
    // A rollback that put everything back is good news; anything else is a warning.
    showAlert(rollbackSummary(), m_failedTasks.isEmpty() && m_unrestoredTasks.isEmpty() ? AlertStyle::Informational
                                                                                        : AlertStyle::Warning);
    endProgram();
}

QString AppViewController::rollbackSummary() const
{
    if (m_failedTasks.isEmpty() && m_unrestoredTasks.isEmpty())
        return localized(Texts::RolledBack);
    const auto listOf = [](const QList<TaskOutcome>& tasks) {
        QStringList lines;
        for (const TaskOutcome& task : tasks)
            lines << "- " + localized(task.description.section('\n', 0, 0).trimmed().toUtf8().constData()) + ": " + task.message;
        return lines.join('\n');
    };
    const QString what = m_failedTasks.isEmpty() ? localized(Texts::NotRolledBack)
                                                 : localized(Texts::NotUninstalled) + '\n' + listOf(m_failedTasks);
    const QString restored = m_unrestoredTasks.isEmpty() ? localized(Texts::AllRestored)
                                                         : localized(Texts::NotRestored) + '\n' + listOf(m_unrestoredTasks);
    return what + "\n\n" + restored;
}

AppViewController::Unloaded AppViewController::unloadPath(bool rollBack)
{
    if (!userSystemdRuns()) {
        CORVANE_LOG(QStringLiteral("no user systemd here: nothing to stop"), LogLevel::Info, kTag);
        return {true, QStringLiteral("Unloading")};
    }
    // The manager learns of the unit files the rollback put back.
    if (rollBack)
        systemctl({QStringLiteral("daemon-reload")}, LogLevel::Info, kTag);
    for (const QString& launchAgent : kLaunchAgents) {
        CORVANE_LOG(QStringLiteral("Begin launchUserActionWatcherMonitorService"), LogLevel::Info, kTag);
        const std::optional<UninstallPaths::Unit> unit = UninstallPaths::launchAgentUnit(launchAgent);
        if (unit && QFileInfo::exists(absolute(unit->file))) {
            if (!rollBack) {
                systemctl({QStringLiteral("stop"), unit->name}, LogLevel::Error, QStringLiteral("MENULET:STOP:ERROR"));
                systemctl({QStringLiteral("disable"), unit->name}, LogLevel::Info, kTag);
            } else if (const auto known = m_units.constFind(unit->name); known != m_units.constEnd()) {
                if (known->enabled)
                    systemctl({QStringLiteral("enable"), unit->name}, LogLevel::Info, kTag);
                if (known->active)
                    systemctl({QStringLiteral("start"), unit->name}, LogLevel::Info, kTag);
            } else {
                // An earlier run stopped it and its record does not say how it
                // was (a record of an older version): it is put back as the install leaves it.
                systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit->name}, LogLevel::Info, kTag);
            }
        }
        CORVANE_LOG(QStringLiteral("End launchUserActionWatcherMonitorService"), LogLevel::Info, kTag);
    }
    return {true, QStringLiteral("Unloading")};
}

// How the user's session is before the run changes it: a put back after a
// kill leaves it so, not as the install would. A unit that a run taken over
// knows from before the first run stopped it is not asked again.
QJsonObject AppViewController::sessionBeforeTheRun() const
{
    QJsonObject units;
    if (userSystemdRuns()) {
        for (const QString& launchAgent : kLaunchAgents) {
            const std::optional<UninstallPaths::Unit> unit = UninstallPaths::launchAgentUnit(launchAgent);
            if (!unit || m_units.contains(unit->name) || !QFileInfo::exists(absolute(unit->file)))
                continue;
            units.insert(unit->name, QJsonObject{{SessionState::kEnabled, systemctlSays({QStringLiteral("is-enabled"), unit->name})},
                                                 {SessionState::kActive, systemctlSays({QStringLiteral("is-active"), unit->name})}});
        }
    }
    QJsonObject state{{SessionState::kUnits, units}, {SessionState::kAgentWasRunning, UserPrograms::runs(agentProgram())}};
    const QStringList entries = DesktopRecords::registeredEntries();
    if (!entries.isEmpty())
        state.insert(SessionState::kDesktopEntries, QJsonArray::fromStringList(entries));
    return state;
}

void AppViewController::keepSessionState(HelperConnection* helper, const QJsonObject& state)
{
    helper->send<bool>([state](HelperClient& client) { return client.setSessionState(state); },
                       [](const bool& kept) {
                           if (!kept)
                               CORVANE_LOG(QStringLiteral("The run's record does not hold the session's state"),
                                           LogLevel::Error, kTag);
                       });
}

void AppViewController::takeSessionState(const QJsonObject& state)
{
    CORVANE_LOG("The session before the run: " + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)),
                LogLevel::Info, kTag);
    const QJsonObject units = state.value(SessionState::kUnits).toObject();
    for (auto unit = units.constBegin(); unit != units.constEnd(); ++unit) {
        const QJsonObject known = unit.value().toObject();
        m_units.insert(unit.key(), {known.value(SessionState::kEnabled).toBool(), known.value(SessionState::kActive).toBool()});
    }
    if (state.value(SessionState::kAgentWasRunning).isBool())
        m_agentWasRunning = state.value(SessionState::kAgentWasRunning).toBool();
    if (state.value(SessionState::kDesktopEntries).isArray())
        m_registeredEntries = state.value(SessionState::kDesktopEntries).toVariant().toStringList();
}
