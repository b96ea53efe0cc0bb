/*
 * Runs the watcher's background work on four interval threads: the document poll, the retry pass,
 * the look for unfinished check-ins and the configuration task. They share the open documents
 * list, the check-in marks and the documents opened meanwhile, guarded by openDocumentsLock. Work
 * that belongs to the main thread goes there through blocking hops, made after the lock is
 * released. Starting reads the configuration first, since the periods come from it. Stopping asks
 * all threads to end and keeps serving their hops until they have.
 */
#include "UserActionWatcher.h"

#include "AgentRelauncher.h"
#include "RetryManager.h"
#include "SyncConfiguration.h"

#include "Foundation/CorvaneReachability.h"
#include "Platform/ProgramPresence.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kTag = QStringLiteral("UAW");
constexpr long long kDefaultTimeOutInterval = 40;
// Long enough for the start's own work (the restored documents, the checkout folder's snapshot) to go first.
constexpr std::chrono::milliseconds kFirstJournalLook{2000};
constexpr std::chrono::milliseconds kLongestJournalWait{30000};

void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

// Fractions of a millisecond are cut off: 0.5 gives 500 ms, and 0.0004 gives 0.
std::chrono::milliseconds periodOf(double seconds)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

// Whole seconds, truncated; a value no 64-bit count can hold gives the default.
long long wholeSeconds(double seconds)
{
    // As a double the largest long long rounds up to 2^63, one past what fits, so the test below
    // must use >= for the cast to stay defined. For example 39.9 gives 39, while NaN or 1e30 gives
    // 40.
    constexpr double limit = double(std::numeric_limits<long long>::max());
    if (!std::isfinite(seconds) || seconds >= limit || seconds <= -limit)
        return kDefaultTimeOutInterval;
    return static_cast<long long>(seconds);
}

}  // namespace

UserActionWatcher::UserActionWatcher()
    : m_agentPresence(std::make_unique<ProgramPresence>(AgentRelauncher::agentIdentifier))
{
    m_holding.onLearnt([this](const QString& path) { keepLearnt(path); });
    // The lambda only raises an atomic flag, so it needs no lock; with the presence object as
    // context, the connection ends with that object.
    QObject::connect(m_agentPresence.get(), &ProgramPresence::changed, m_agentPresence.get(),
                     [this] { m_agentMayHaveChanged = true; });
}

// Without a patience this waits until every thread has ended, because they use the members that
// are destroyed next.
UserActionWatcher::~UserActionWatcher() { stopActionWatcher(); }

void UserActionWatcher::setOpenDocument(const QString& path, const FileInfo& record, const QDateTime& recordedAt)
{
    // The holding decision gets its starting time before the list shows the document to the
    // polling thread. A record without signalLearnt counts as not learnt.
    m_holding.recorded(path, recordedAt, record.signalLearnt.value_or(false));
    const std::lock_guard lock(openDocumentsLock);
    dictOpenDocumentsList.insert(path, record);
}

bool UserActionWatcher::isTracked(const QString& path) const
{
    const std::lock_guard lock(openDocumentsLock);
    return dictOpenDocumentsList.contains(path);
}

// The test and the mark share one lock, so of two threads asking for the same path only one gets
// true. The one that does must end the mark with setCheckingIn(path, false), or later calls for
// the path keep returning false.
bool UserActionWatcher::beginCheckIn(const QString& path)
{
    const std::lock_guard lock(openDocumentsLock);
    if (dictOpenDocumentsList.contains(path) || m_checkingIn.contains(path))
        return false;
    m_checkingIn.insert(path);
    return true;
}

void UserActionWatcher::setCheckingIn(const QString& path, bool checkingIn)
{
    std::optional<FileInfo> opened;
    {
        const std::lock_guard lock(openDocumentsLock);
        if (checkingIn) {
            m_checkingIn.insert(path);
            return;
        }
        // The mark and the waiting record go under one lock, so an open arriving at this moment is
        // either found here or, coming later, enters the list directly.
        m_checkingIn.remove(path);
        const auto waiting = m_openedDuringCheckIn.find(path);
        if (waiting == m_openedDuringCheckIn.end())
            return;
        // A check-in that kept the document listed (open again) tracks it already.
        if (!dictOpenDocumentsList.contains(path))
            opened = *waiting;
        m_openedDuringCheckIn.erase(waiting);
    }
    if (!opened || !m_registry.mainThread || !m_registry.trackAgain)
        return;
    log(QStringLiteral("The check-in of ") + path + QStringLiteral(" ended; the document opened meanwhile is tracked"));
    // Queued and not blocking, so the caller does not wait for the main thread. Path and record
    // are captured by value because the locals are gone by the time the lambda runs.
    QMetaObject::invokeMethod(
        m_registry.mainThread, [trackAgain = m_registry.trackAgain, path, record = *opened] { trackAgain(path, record); },
        Qt::QueuedConnection);
}

qsizetype UserActionWatcher::getOpenDocumentsCount() const
{
    const std::lock_guard lock(openDocumentsLock);
    return dictOpenDocumentsList.size();
}

void UserActionWatcher::removeOpenDocumentsList(const QString& filePath)
{
    const std::lock_guard lock(openDocumentsLock);
    dictOpenDocumentsList.remove(filePath);
}

void UserActionWatcher::updateOpenDocumentsList(const QString& filePath)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(filePath);
    if (entry != dictOpenDocumentsList.end())
        entry->readyForPolling = true;
}

// A missing count is taken as 0, so the first call leaves 1; a path that is no longer listed is
// ignored.
void UserActionWatcher::updateOpenDocumentsListRetryCount(const QString& filePath)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(filePath);
    if (entry != dictOpenDocumentsList.end())
        entry->retryCount = entry->retryCount.value_or(0) + 1;
}

void UserActionWatcher::updateOpenDocumentsListHOLDING(const QString& filePath)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(filePath);
    if (entry != dictOpenDocumentsList.end())
        entry->holding = true;
}

void UserActionWatcher::launchedProcessEnded(const QString& filePath, std::int32_t pid, bool closedIt)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(filePath);
    // A later open of the document watches its own process, and a holder found since decides.
    if (entry == dictOpenDocumentsList.end() || entry->pid != std::optional<std::int32_t>(pid))
        return;
    entry->readyForPolling = true;
    // Once holding is true it stays true, whatever closedIt says.
    entry->holding = entry->holding.value_or(false) || closedIt;
}

std::optional<FileInfo> UserActionWatcher::followTaker(const QString& filePath, std::int32_t followed,
                                                      std::int32_t taker)
{
    FileInfo record;
    {
        const std::lock_guard lock(openDocumentsLock);
        const auto entry = dictOpenDocumentsList.find(filePath);
        // Only the process the caller was following may be replaced. If a later open has set
        // another pid, the record is left alone and the caller gets nothing to follow.
        if (entry == dictOpenDocumentsList.end() || entry->pid != std::optional<std::int32_t>(followed))
            return std::nullopt;
        entry->pid = taker;
        entry->readyForPolling = true;
        record = *entry;
    }
    // What was learnt of the process before is nothing of the taker's; it is young as an editor of the document.
    m_holding.restarted(filePath, QDateTime::currentDateTime());
    return record;
}

bool UserActionWatcher::isToBeToldOf(const QString& filePath, std::int32_t taker)
{
    const std::lock_guard lock(openDocumentsLock);
    // Just the last pid told is kept for each path, and a new path starts at 0. Pid 50 thus gives
    // true, then false when asked again, and pid 60 after it gives true.
    return std::exchange(m_toldTakers[filePath], taker) != taker;
}

void UserActionWatcher::keepLearnt(const QString& path)
{
    FileInfo record;
    {
        const std::lock_guard lock(openDocumentsLock);
        const auto entry = dictOpenDocumentsList.find(path);
        if (entry == dictOpenDocumentsList.end())
            return;
        entry->signalLearnt = true;
        // The record is copied so that the lock is free before the blocking hop below; a main
        // thread waiting for this lock could otherwise never run the step.
        record = *entry;
    }
    if (m_registry.rewriteCacheFile)
        onMainThread([&] { m_registry.rewriteCacheFile(path, record); });
}

void UserActionWatcher::updateOpenDocumentsListProcess(const QString& filePath, std::int32_t pid)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(filePath);
    if (entry != dictOpenDocumentsList.end())
        entry->pid = pid;
}

// Returns a copy, so a caller can go through the documents without the lock while other threads
// change the list. An entry may therefore be out of date when it is used.
QMap<QString, FileInfo> UserActionWatcher::openDocuments() const
{
    const std::lock_guard lock(openDocumentsLock);
    return dictOpenDocumentsList;
}

UserActionWatcher::Insertion UserActionWatcher::addOpenDocument(const QString& path, const FileInfo& record)
{
    const Insertion insertion = insertOpenDocument(path, record);
    // The holding decision is started afresh only when the list took the record. AlreadyListed and
    // AfterItsCheckIn leave it as it was, so a repeated open does not reset what the polls have
    // gathered.
    if (insertion == Insertion::Added || insertion == Insertion::Reopened)
        m_holding.recorded(path, QDateTime::currentDateTime());
    if (insertion == Insertion::Restarted)
        m_holding.restarted(path, QDateTime::currentDateTime());
    return insertion;
}

UserActionWatcher::Insertion UserActionWatcher::insertOpenDocument(const QString& path, const FileInfo& record)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(path);
    // Only an unlisted path is kept back; a listed one goes on to the tests below even during its
    // check-in. A second open in that time replaces the waiting record, so the newest is handed
    // on.
    if (entry == dictOpenDocumentsList.end() && m_checkingIn.contains(path)) {
        m_openedDuringCheckIn.insert(path, record);
        return Insertion::AfterItsCheckIn;
    }
    if (entry == dictOpenDocumentsList.end()) {
        dictOpenDocumentsList.insert(path, record);
        return Insertion::Added;
    }
    // Only an explicit false counts as closed; a record with no value for open is treated as still
    // open.
    if (entry->open == std::optional<bool>(false)) {
        *entry = record;
        entry->open = true;
        return Insertion::Reopened;
    }
    // With pid 100 listed, a record with no pid, a pid of 0 or less, or 100 again changes nothing,
    // while 200 replaces the record and gives Restarted.
    if (record.pid.value_or(0) <= 0 || record.pid == entry->pid)
        return Insertion::AlreadyListed;
    *entry = record;
    return Insertion::Restarted;
}

void UserActionWatcher::initConfiguration()
{
    const auto& configuration = Global::Config();
    timerInterval = configuration.PollingInterval();
    m_timeOutInterval = wholeSeconds(configuration.TimeOutInterval());
    maxRetryCount = configuration.MaxRetryCount();
    retryTimerInterval = configuration.IntervalBetweenRetryAttempts();
}

void UserActionWatcher::startActionWatcher()
{
    // Must come first: the periods passed to the threads below are computed from the fields it
    // fills.
    initConfiguration();
    log(QStringLiteral("Starting watcher in background..."));
    timer.start(periodOf(timerInterval), [this] { backgroundAction(); });
    // Soon after the start, and then as often as the retry would look, but at least twice a minute: a
    // check-in whose server did not tell must not wait for the next start.
    journalTimer.start(std::min(periodOf(retryTimerInterval), kLongestJournalWait),
                       [this] { takeUpUnfinishedCheckIns(); }, kFirstJournalLook);
    if (Global::Config().EnableRetry()) {
        log(QStringLiteral("Starting retry manager in background..."));
        retryTimer.start(periodOf(retryTimerInterval), [this] { runRetryPass(); });
    } else {
        log(QStringLiteral("**Retry option disabled"));
    }
    startBackgroundTaskScheduler();
}

// The threads may be waiting for a step on the main thread, which is this one:
// such steps run here until all its threads have ended.
bool UserActionWatcher::stopActionWatcher(std::optional<std::chrono::milliseconds> patience)
{
    // All four are asked before any is waited for, so they wind down side by side. From here on
    // onMainThread also refuses new steps.
    timer.requestStop();
    retryTimer.requestStop();
    journalTimer.requestStop();
    activity.requestStop();
    const QDeadlineTimer deadline = patience ? QDeadlineTimer(*patience) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (!timer.hasEnded() || !retryTimer.hasEnded() || !journalTimer.hasEnded() || !activity.hasEnded()) {
        // Returns without joining, so the threads still running go on using this object, which
        // must stay alive. A later call, or the destructor, takes up the wait again.
        if (deadline.hasExpired())
            return false;
        // A worker inside onMainThread is blocked until this thread runs its step. Delivering the
        // posted calls here lets it finish; a plain wait would deadlock.
        if (m_registry.mainThread)
            QCoreApplication::sendPostedEvents(m_registry.mainThread, QEvent::MetaCall);
        QThread::msleep(5);
    }
    timer.stop();
    retryTimer.stop();
    journalTimer.stop();
    stopBackgroundTaskScheduler();
    return true;
}

// The lock keeps two ticks from overlapping when this is called from outside the polling thread.
void UserActionWatcher::backgroundAction()
{
    const std::lock_guard lock(backgroundActionLock);
    fileWatcherService();
    processOpenDocumentsList();
}

void UserActionWatcher::fileWatcherService()
{
    const QDateTime now = QDateTime::currentDateTime();
    const double threshold = timerInterval * Global::Config().TraceEventListeningInterval();
    // With a polling interval of 0.5 s and a listening interval of 120 the threshold is 60 s, so
    // the line is written about once a minute and not on each tick.
    const bool lineDue = startTime.msecsTo(now) >= qint64(threshold * 1000);
    // A notice of the bus can come too early for an agent that is still
    // ending: the registry is asked again now and then all the same.
    if (lineDue)
        m_agentMayHaveChanged = true;
    // Done on every tick, so it stands before the early return.
    clearloginScreenFlag();
    if (!lineDue)
        return;
    // Asked only for the line: no other step of the tick uses the answer.
    const bool reachable = CorvaneReachability::isConnectedToNetwork();
    const QString shown = QString::number(threshold, 'f', 1);
    if (reachable)
        log(QStringLiteral("***[Network available now][") + shown +
            QStringLiteral("]Background Thread Handler listening for User Actions | Events..."));
    else
        log(QStringLiteral("***[Network Connection Error][") + shown +
                QStringLiteral("]Background Thread Handler - Internet Connection appears to be offline."),
            LogLevel::Warning);
    // Moved only when a line was written, so the next threshold counts from that line.
    startTime = now;
}

void UserActionWatcher::trackAgain(const QString& path, const FileInfo& record)
{
    // Capturing by reference is sound because onMainThread returns only after the step has run or
    // been refused.
    if (m_registry.trackAgain)
        onMainThread([&] { m_registry.trackAgain(path, record); });
}

void UserActionWatcher::takeUpUnfinishedCheckIns()
{
    CORVANE_LOG(QStringLiteral("-------------Take up unfinished check-ins-------------"), LogLevel::Info,
                QStringLiteral("UAW:RETRY"));
    RetryManager(*this).takeUpUnfinishedCheckIns();
}

void UserActionWatcher::runRetryPass()
{
    CORVANE_LOG(QStringLiteral("-------------Run RetryManager-------------"), LogLevel::Info, QStringLiteral("UAW:RETRY"));
    // A new RetryManager serves each pass, so nothing is carried over in it; what must last lies
    // in the watcher or the store.
    RetryManager(*this).executePendingJobs();
    CORVANE_LOG(QStringLiteral("-------------Stop RetryManager-------------"), LogLevel::Info,
                QStringLiteral("UAW:RETRY"));
}

// Runs the step on the main thread and waits for its end. False means it did not run: there is no
// main-thread object, the engine is stopping, or the call could not be made. The caller must not
// hold a lock that the step or the main thread may want.
bool UserActionWatcher::onMainThread(const std::function<void()>& step)
{
    if (!m_registry.mainThread)
        return false;
    // A blocking queued call to the caller's own thread would wait for itself forever; the
    // assertion catches that in debug builds.
    Q_ASSERT_X(QThread::currentThread() != m_registry.mainThread->thread(), "UserActionWatcher",
               "a blocking hop to the main thread made on the main thread");
    // A stop requested just after this test does no harm, as the stopping loop still delivers the
    // posted step.
    if (timer.isStopping())
        return false;
    return QMetaObject::invokeMethod(m_registry.mainThread, step, Qt::BlockingQueuedConnection);
}

void UserActionWatcher::startBackgroundTaskScheduler()
{
    log(QStringLiteral("Start Backgound Task Scheduler..."));
    if (!Global::Config().EnableSchedulerUpdate()) {
        log(QStringLiteral("**Backgound Task Scheduler is disabled."));
        return;
    }
    log(QStringLiteral("Scheduling Backgound Task..."));
    // The task is a static method, so it runs on its own thread without touching the documents
    // list or its lock.
    activity.start(periodOf(Global::Config().SchedulerInterval()), &UserActionWatcher::runBackgroundTask);
}

void UserActionWatcher::stopBackgroundTaskScheduler()
{
    log(QStringLiteral("Stop Backgound Task Scheduler"));
    activity.stop();
}

void UserActionWatcher::runBackgroundTask()
{
    log(QStringLiteral("~~~~~~~~~~~~~~~~~~Running Backgound Task Scheduler~~~~~~~~~~~~~~~~~~"));
    log(QStringLiteral("**Downloading config file from server ") + Global::ServerURL() + QStringLiteral("...."));
    log(QStringLiteral("**Sync config key changes with user level..."));
    // The order counts: the merged file is on disk before the agents restart and before this
    // process reads its configuration again. When the sync fails, both are skipped and the
    // programs keep running with the settings they have.
    if (SyncConfiguration().sync()) {
        log(QStringLiteral("**Restarting Mac Desktop apps to re-initialize config file parameters"));
        AgentRelauncher::restartMacDeskopApps();
        log(QStringLiteral("Re-initializing Mac Desktop apps..."));
        Global::Config().reInitialize();
    }
    log(QStringLiteral("*** Completed Backgound Task Scheduler ***"));
    log(QStringLiteral("~~~~~~~~~~~~~~~~~~Ending Backgound Task Scheduler~~~~~~~~~~~~~~~~~~"));
}
