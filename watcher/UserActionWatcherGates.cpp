/*
 * Answers the questions that hold the watcher back or let it go on: may a document's polling
 * begin, have the helper processes of a save ended, is a menu action still at work, and does the
 * agent run. Some answers also change state: a menu action whose process has gone gets its flags
 * reset, a wait that times out drops the save-and-sync mark, and a missing agent clears the login
 * window state. The agent's state is cached behind a lock, and the menu action flag is shared by
 * the documents of one tick.
 */
#include "UserActionWatcher.h"

#include "EventItem.h"

#include "Messaging/NotificationController.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProgramPresence.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

using EventItem::described;
using EventItem::kindOf;

const QString kTag = QStringLiteral("UAW");
const QString kAutomatorName = QStringLiteral("Automator Workflow Runner");
const QString kIntegrationName = QStringLiteral("com.corvane.vellmac2");

// The default argument is evaluated where log is called, so the written line names the caller's
// place and not this helper.
void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

}  // namespace

// A writable file is judged by the newest event of its owner file: "Created" or "Modified" makes
// it ready, another kind such as "Removed" does not. A read-only file, or one without an event, is
// ready when isFileClosed says it is not closed. On false, processDocument counts a retry and asks
// again at a later tick.
bool UserActionWatcher::IsfileReadyforPolling(const QString& filePath, qint64 pid)
{
    log(QStringLiteral("Begin IsfileReadyforPolling"));
    const QString temp = m_holding.ownerFileOf(filePath);
    const QString item = m_registry.newestEvent ? m_registry.newestEvent(temp) : QString();
    bool ready = false;
    if (Global::isfileReadOnly(filePath)) {
        log(QStringLiteral("***File has ReadOnly permission"), LogLevel::Debug);
        log(QStringLiteral("##########File - <") + temp + QStringLiteral("> State - <") + described(item) +
            QLatin1Char('>'));
        ready = !isFileClosed(pid, filePath);
    } else if (!item.isEmpty()) {
        const QString state = kindOf(item);
        log(QStringLiteral("##########File - <") + temp + QStringLiteral("> State - <") + state + QLatin1Char('>'));
        ready = state == QStringLiteral("Created") || state == QStringLiteral("Modified");
    } else {
        log(QStringLiteral("***File state empty"), LogLevel::Debug);
        log(QStringLiteral("##########File - <") + temp + QStringLiteral("> State - <") + described(item) +
            QLatin1Char('>'));
        ready = !isFileClosed(pid, filePath);
    }
    if (ready)
        log(QStringLiteral("%%%%%%%%%%READY for POLLING %%%%%%%%%%"));
    log(QStringLiteral("End IsfileReadyforPolling"));
    return ready;
}

// Blocks the calling thread and looks about once a second until the process has gone. True means
// that the caller may go on, which covers the timeout as well as a normal end; false comes back
// only when timer.pause returns false, and the check-in is then left undone.
bool UserActionWatcher::waitWhileRunning(const QString& pid, const QString& name, bool automator)
{
    const QDateTime start = QDateTime::currentDateTime();
    while (automator ? isAppleScriptAutomatorStillAlive(pid) : isCorvaneApplicationIntegrationStillAlive(pid)) {
        log(QStringLiteral("Save and SYNC not completed yet. ") + name +
                (automator ? QStringLiteral(" still running") : QStringLiteral(" still running.")),
            LogLevel::Debug);
        log((automator ? QStringLiteral("Waiting for AUTOMATOR action ") : QStringLiteral("Waiting for cvAI instance ")) +
                pid + QStringLiteral(" to complete. Sleeping for [1] seconds..."),
            LogLevel::Debug);
        if (!timer.pause(std::chrono::seconds(1)))
            return false;
        const qint64 elapsed = start.secsTo(QDateTime::currentDateTime());
        log(QStringLiteral("Elapsed time in seconds: %1").arg(elapsed));
        // With a limit of 30, an elapsed time of 30 seconds waits another round and 31 ends the
        // wait.
        if (elapsed > m_timeOutInterval) {
            log(QStringLiteral("##SAVE and SYNC not completed yet. %1 still alive. Operation timed out. %1 did not "
                               "respond in the permitted time interval [%2] seconds.")
                    .arg(name)
                    .arg(m_timeOutInterval),
                LogLevel::Warning);
            NotificationController::removeExplicitSaveSync();
            return true;
        }
        log(QStringLiteral("Again checking %1 alive...").arg(name), LogLevel::Debug);
    }
    return true;
}

// Both numbers are read before the first wait, so the second wait looks for the cvAI process noted
// at that moment, even if the stored number changes meanwhile. Each wait counts its own time, so
// the two together can last about twice the limit.
bool UserActionWatcher::isDocumentReadyforCheckin(const QString& documentName)
{
    const QString automatorPid = NotificationController::read_Automator_ProcessID(documentName);
    const QString appPid = NotificationController::read_cvAI_ProcessID(documentName);
    log(QStringLiteral("Checking whether AUTOMATOR is running or not."), LogLevel::Debug);
    if (!waitWhileRunning(automatorPid, QStringLiteral("AUTOMATOR"), true))
        return false;
    log(QStringLiteral("Checking whether cvAI is running or not."), LogLevel::Debug);
    return waitWhileRunning(appPid, QStringLiteral("cvAI"), false);
}

bool UserActionWatcher::isAppleScriptAutomatorStillAlive(const QString& pid)
{
    log(QStringLiteral("Checking isAppleScriptAutomatorStillAlive"), LogLevel::Debug);
    // No number, or "0", counts as not running, so waitWhileRunning returns true at once for a
    // document with no such process noted.
    if (pid.isEmpty() || pid == QStringLiteral("0")) {
        log(QStringLiteral("pid empty"), LogLevel::Debug);
        return false;
    }
    log(QStringLiteral("*Looking for process [") + kAutomatorName.toUpper() +
            QStringLiteral("] in memory of the system... "),
        LogLevel::Debug);
    const bool alive = isProcessRunning(pid, kAutomatorName);
    log(QStringLiteral("AppleScriptAutomatorStillAlive - ") + (alive ? QStringLiteral("true") : QStringLiteral("false")),
        LogLevel::Debug);
    return alive;
}

bool UserActionWatcher::isCorvaneApplicationIntegrationStillAlive(const QString& pid)
{
    log(QStringLiteral("Checking isCorvaneApplicationIntegrationStillAlive"), LogLevel::Debug);
    if (pid.isEmpty() || pid == QStringLiteral("0")) {
        log(QStringLiteral("pid empty"), LogLevel::Debug);
        return false;
    }
    const bool alive = isProcessRunning(pid, kIntegrationName);
    log(QStringLiteral("CorvaneApplicationIntegrationStillAlive - ") +
            (alive ? QStringLiteral("true") : QStringLiteral("false")),
        LogLevel::Debug);
    return alive;
}

// Besides answering, this tidies up: when the flag is set and a process number is stored but that
// process has gone, the action flags of the document's application are reset. The answer is then
// false, so processDocument goes on with the document in the same tick.
bool UserActionWatcher::isServiceMenuActionRunning(const QString& documentName)
{
    log(QStringLiteral("Begin isServiceMenuActionRunning"), LogLevel::Debug);
    bool running = false;
    // Inside a tick the value read by processOpenDocumentsList serves every document; outside one
    // the flag is read afresh.
    const bool flag =
        m_serviceMenuActionFlag ? *m_serviceMenuActionFlag : NotificationController::getExplicitServiceMenuAction();
    const QString pid = flag ? NotificationController::read_cvAI_ProcessID(documentName) : QString();
    if (!pid.isEmpty() && pid != QStringLiteral("0")) {
        running = isCorvaneApplicationIntegrationStillAlive(pid);
        if (!running) {
            log(QStringLiteral("cvAI [") + pid +
                QStringLiteral("] is not running. The application quit unexpectedly. Resetting app action flags..."));
            const QString name = NotificationController::read_ApplicationName(documentName);
            log(QStringLiteral("ApplicationName : ") + name, LogLevel::Debug);
            resetAppleScriptFlag(name);
        }
    }
    log(QStringLiteral("End isServiceMenuActionRunning"), LogLevel::Debug);
    return running;
}

void UserActionWatcher::resetAppleScriptFlag(const QString& applicationName)
{
    log(QStringLiteral("Begin resetAppleScriptFlag"));
    // For an application name "Abc" the two flag names are "AbcAction" and "currentAbcAction".
    const QString executionFlag = applicationName + QStringLiteral("Action");
    const QString currentFlag = QStringLiteral("current") + applicationName + QStringLiteral("Action");
    log(QStringLiteral("Action flags :- executionActionFlag: ") + executionFlag +
        QStringLiteral(" currentActionFlag: ") + currentFlag);
    NotificationController::removeExecutionActionFlag(executionFlag);
    NotificationController::setCurrentActionFlag(currentFlag, QString());
    NotificationController::removeCurrentActionFlag(currentFlag);
    log(QStringLiteral("End resetAppleScriptFlag"));
}

UserActionWatcher::MenuletState UserActionWatcher::agentState()
{
    // Held across the query as well, so callers on other threads wait for one answer instead of
    // asking side by side. The returned copy is made before the lock is released.
    const std::lock_guard lock(m_agentStateLock);
    // Taken before the registry is read: a change told meanwhile asks once more at the next tick.
    const bool mayHaveChanged = m_agentMayHaveChanged.exchange(false);
    // The bus can tell the agent's end while it is still ending, when the registry still
    // names it: an agent known to run is asked again once its process has gone.
    const bool agentGone = m_agentState && m_agentState->running && !ProcessProbe::startTime(m_agentState->pid);
    // The cached state is reused only when no change was told, an agent known to run still has its
    // process, and the presence is watching. Without that watch each call asks anew. The test for
    // an empty cache also makes the dereference below valid.
    if (mayHaveChanged || agentGone || !m_agentState || !m_agentPresence->isWatching())
        m_agentState = isMenuletRunning();
    return *m_agentState;
}

// While the agent is not running, each call removes the login window state and returns the
// message, but the log line is written once per stop: the member flag turns true with the first
// line and goes back to false when the agent is seen running.
UserActionWatcher::Reset UserActionWatcher::clearloginScreenFlag()
{
    const MenuletState agent = agentState();
    if (agent.running) {
        showResetMessageOnStateChange = false;
        return {};
    }
    const QString message =
        QStringLiteral("***") + agent.statusMessage + QStringLiteral(". Resetting login screen visible flag...");
    NotificationController::removeloginWindowState();
    if (!showResetMessageOnStateChange) {
        showResetMessageOnStateChange = true;
        log(message);
    }
    return {true, message};
}
