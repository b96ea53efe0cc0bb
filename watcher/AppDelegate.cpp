#include "AppDelegate.h"

#include "HelperFunctions.h"

#include "Platform/ProgramIdentity.h"
#include "Platform/RunningPrograms.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <cstdlib>

namespace {

const QString kTag = QStringLiteral("UAW");
const QString kAutomationTag = QStringLiteral("UAW:AUTOMATION");
// How long the end waits for a run of the engine to finish its step.
constexpr std::chrono::milliseconds kEndPatience{3000};
// How long a second start waits for the instance that took the channel to enter the registry.
constexpr std::chrono::milliseconds kRegistryPatience{3000};
constexpr unsigned long kRegistryPollMilliseconds = 20;

// The first step of every start: reading the checkout folder applies the
// configuration's logging switches to every later line.
void logVersionLine()
{
    Global::getDownloadDirectory();
    CORVANE_LOG(QStringLiteral("===============Start Corvane Watcher [%1(%2)] [%3]...")
                    .arg(ProgramIdentity::versionNumber(), ProgramIdentity::buildNumber(),
                         Global::getProcessorArchitecture()),
                LogLevel::Info, kTag);
}

std::optional<RunningProgram> otherInstance()
{
    for (const RunningProgram& program : RunningPrograms::list()) {
        if (program.bundleIdentifier == ProgramIdentity::bundleIdentifier() &&
            program.pid != QCoreApplication::applicationPid())
            return program;
    }
    return std::nullopt;
}

}  // namespace

ProgramDescription AppDelegate::program()
{
    return {QStringLiteral("com.corvane.useractionwatcher"), QStringLiteral("Corvane Watcher"),
            QStringLiteral("Corvane Watcher"), QStringLiteral(CORVANE_VERSION), QStringLiteral(CORVANE_BUILD),
            true};
}

AppDelegate::AppDelegate()
{
    HelperFunctions::install(&m_flags);
    m_userActionWatcher.setRegistry(
        {&m_mainThreadSteps, [this](const QString& path) { return m_fsWatcher.popFromeventHashMap(path); },
         [this](const QString& path, const QString& documentID) {
             return removeApplicationControllerObject(path, documentID);
         },
         [this](const QString& path) { removeCacheFile(path); },
         [this](const QString& path, const FileInfo& record) { updateOpenDocumentsDictionary(path, record); },
         [this](const QString& path, const FileInfo& record) { rewriteCacheFile(path, record); }});
}

AppDelegate::~AppDelegate()
{
    m_userActionWatcher.stopActionWatcher();
    HelperFunctions::install(nullptr);
}

AppDelegate::RunningInstance AppDelegate::isAnotherInstanceRunning()
{
    const QDeadlineTimer deadline(kRegistryPatience);
    std::optional<RunningProgram> other = otherInstance();
    while (!other && !deadline.hasExpired()) {
        QThread::msleep(kRegistryPollMilliseconds);
        other = otherInstance();
    }
    if (!other)
        return {};
    CORVANE_LOG(QStringLiteral("Another instance of ") + ProgramIdentity::bundleName() +
                    QStringLiteral(" is already running. This instance will quit now."),
                LogLevel::Warning, kTag);
    const QString exePath =
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(other->pid)).symLinkTarget();
    return {true, std::int32_t(other->pid), exePath};
}

void AppDelegate::anotherInstanceRuns(const QStringList&)
{
    m_secondInstance = true;
    logVersionLine();
    const RunningInstance runner = isAnotherInstanceRunning();
    CORVANE_LOG(QStringLiteral("****Instance already running with process id %1.Stopping current instance of "
                               "UserActionWatcher.")
                    .arg(runner.pid),
                LogLevel::Info, kTag);
    if (m_automation.CheckIfAutomationServiceMenuAction())
        m_automation.writeComponentTestingResultInPlist(false, runner.exePath, QString::number(runner.pid),
                                                        QStringLiteral("ANOTHER INSTANCE RUNNING.TERMINATING CURRENT "
                                                                       "INSTANCE"));
    applicationWillTerminate();
}

void AppDelegate::applicationDidFinishLaunching()
{
    logVersionLine();
    Global::GetUserCredentials();
    loadCacheAtStart();
    startFileSystemWatcher();
    m_userActionWatcher.startActionWatcher();
}

// Queued, so start-up does not wait for the snapshot; on the main thread,
// where the file events are delivered.
void AppDelegate::startFileSystemWatcher()
{
    QMetaObject::invokeMethod(
        &m_fsWatcherStart,
        [this] {
            CORVANE_LOG(QStringLiteral("Start File System Watcher..."), LogLevel::Info, kTag);
            m_fsWatcher.startWatching();
        },
        Qt::QueuedConnection);
}

void AppDelegate::loadCacheAtStart()
{
    if (!m_automation.CheckIfAutomationServiceMenuAction()) {
        CORVANE_LOG(QStringLiteral("**Automation Mode - OFF. Loading cache data..."), LogLevel::Info, kTag);
        loadCacheData();
    } else if (!Automation::CheckIfComponentTesting()) {
        CORVANE_LOG(QStringLiteral("Automation Mode - ON and Component Testing - OFF. Loading cache data..."),
                    LogLevel::Info, kAutomationTag);
        loadCacheData();
    } else {
        CORVANE_LOG(QStringLiteral("Automation Mode - ON and Component Testing - ON. Skipping Loading cache data..."),
                    LogLevel::Info, kAutomationTag);
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_secondInstance) {
        CORVANE_LOG(QStringLiteral("Terminating second instance of UserActionWatcher."), LogLevel::Warning, kTag);
        return;
    }
    const bool stopped = m_userActionWatcher.stopActionWatcher(kEndPatience);
    CORVANE_LOG(QStringLiteral("Stop File System Watcher"), LogLevel::Info, kTag);
    m_fsWatcher.stop();
    if (!stopped)
        endLeavingTheCheckIn();
    CORVANE_LOG(QStringLiteral("****Stopped Corvane User Action Watcher..."), LogLevel::Info, kTag);
}

// The session's end and the agent's Stop Watcher wait for this process. A
// check-in under way has journaled each step before taking it, and the next
// start asks the server what became of it; a configuration sync replaces its
// files whole. Ending here is what a kill would do, only sooner: the threads
// are not waited for.
void AppDelegate::endLeavingTheCheckIn()
{
    CORVANE_LOG(QStringLiteral("****A check-in or a configuration sync is under way: it ends with the watcher, and "
                               "a check-in is taken up again at the next start"),
                LogLevel::Warning, kTag);
    RunningPrograms::unregisterCurrentProcess();
    std::_Exit(0);
}
