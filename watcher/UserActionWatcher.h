#pragma once

#include "AutomationSwitches/Automation.h"
#include "DocumentHolding.h"
#include "FileInfo.h"
#include "IntervalThread.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ProgramPresence;

// The watcher's engine: the list of open documents it follows, keyed by the
// document's path and shared with its worker threads under openDocumentsLock;
// the polling thread that checks each document in once its editor has let it
// go, the retry thread that takes up failed check-ins, and the scheduler that
// keeps the configuration in step with the server's.
class UserActionWatcher {
public:
    // What the engine asks of the watcher's registry of documents.
    struct Registry {
        // An object of the main thread, where the two removals run.
        QObject* mainThread = nullptr;
        // The newest event item of a path; from any thread.
        std::function<QString(const QString&)> newestEvent;
        // Drops the document's controller; true when it had one or a cache file.
        std::function<bool(const QString& path, const QString& documentID)> removeController;
        std::function<void(const QString& path)> removeCacheFile;
        // Takes up a document opened during its check-in, once that ended; on the main thread.
        std::function<void(const QString& path, const FileInfo& record)> trackAgain;
        // Writes the record over the document's cache file; on the main thread.
        std::function<void(const QString& path, const FileInfo& record)> rewriteCacheFile;
    };

    UserActionWatcher();
    ~UserActionWatcher();
    UserActionWatcher(const UserActionWatcher&) = delete;
    UserActionWatcher& operator=(const UserActionWatcher&) = delete;

    void setRegistry(Registry registry) { m_registry = std::move(registry); }

    // ---- The engine; main thread ----
    void startActionWatcher();
    // Stops the engine. A run under way (a check-in, a configuration sync)
    // finishes its step first, and one step may wait a minute for the server:
    // after `patience` a run still under way is left running, and false says so.
    bool stopActionWatcher(std::optional<std::chrono::milliseconds> patience = std::nullopt);
    // One polling tick, as the polling thread runs it.
    void backgroundAction();
    void initConfiguration();

    // ---- The open-documents list; each call holds the lock for its one step ----
    // `recordedAt` is when the record was made: now, or for a restored one its cache file's time.
    void setOpenDocument(const QString& path, const FileInfo& record,
                         const QDateTime& recordedAt = QDateTime::currentDateTime());
    QMap<QString, FileInfo> openDocuments() const;
    bool isTracked(const QString& path) const;
    // Marks the check-in of an untracked file as under way; false when the
    // file is tracked or its check-in is under way already.
    bool beginCheckIn(const QString& path);
    qsizetype getOpenDocumentsCount() const;
    // Marks a check-in under way, so that no other thread starts one of the
    // same file. Its end hands a document opened meanwhile to trackAgain.
    void setCheckingIn(const QString& path, bool checkingIn);
    // Tracks a closed document again, with its cache file: a later save of it is still to send. From a worker thread.
    void trackAgain(const QString& path, const FileInfo& record);
    // For a retry pass: waits, false at once when the engine is being stopped.
    bool pauseRetry(std::chrono::milliseconds duration) { return retryTimer.pause(duration); }
    bool isStopping() { return timer.isStopping(); }
    // Whether the copy moved on from what its last check-in sent (its row marked so): its save is still to send.
    static bool isSavedAgain(const QString& documentID, const QString& path);
    void removeOpenDocumentsList(const QString& filePath);
    void updateOpenDocumentsList(const QString& filePath);
    void updateOpenDocumentsListRetryCount(const QString& filePath);
    void updateOpenDocumentsListHOLDING(const QString& filePath);
    // The launched process `pid` of the document ended: the poll need not wait
    // for the document to be ready. `closedIt`: it had changed the document,
    // so it was the editor and its end is the document's close, which the
    // next poll takes for one; else it handed the document on or left it as it was.
    void launchedProcessEnded(const QString& filePath, std::int32_t pid, bool closedIt);
    // The process `followed` of the document (its launched process, which ended, or one followed in its
    // place) let `taker` take the document: the poll follows `taker` from now on, as a new editor of the
    // document, and its end is the close. The record as it is now; none where a later open watches a
    // process of its own.
    std::optional<FileInfo> followTaker(const QString& filePath, std::int32_t followed, std::int32_t taker);
    // Whether the user is yet to be told that the document's close is learnt from the end of `taker`, a
    // process that shows nothing of it: true once for each process, until the document's check-in.
    bool isToBeToldOf(const QString& filePath, std::int32_t taker);
    void updateOpenDocumentsListProcess(const QString& filePath, std::int32_t pid);

    // What a document's start of tracking did to the list.
    enum class Insertion { Added, Reopened, Restarted, AlreadyListed, AfterItsCheckIn };
    // Adds the record unless the path is listed; a listed record whose "open" is
    // false is replaced by the given one marked open, and one of another
    // process by the given one, its decision started afresh with that process
    // as the one watched (the document opened again). A path whose check-in is
    // under way is kept back: that check-in's end would forget the new record
    // and remove its cache file.
    Insertion addOpenDocument(const QString& path, const FileInfo& record);

    // ---- The configuration scheduler ----
    void startBackgroundTaskScheduler();
    void stopBackgroundTaskScheduler();

    // ---- The per-document step and its gates; polling thread ----
    void processOpenDocumentsList();
    void processDocument(const QString& path, const FileInfo& record);
    void pollingFile(const FileInfo& fileInfo, const QString& filePath);
    bool IsfileReadyforPolling(const QString& filePath, qint64 pid);
    bool isDocumentReadyforCheckin(const QString& documentName);
    bool isServiceMenuActionRunning(const QString& documentName);
    void resetAppleScriptFlag(const QString& applicationName);
    struct Reset {
        bool status = false;
        QString message;
    };
    Reset clearloginScreenFlag();
    bool isAppleScriptAutomatorStillAlive(const QString& pid);
    bool isCorvaneApplicationIntegrationStillAlive(const QString& pid);

    // ---- Probes of processes and open files, read from /proc; none starts a program ----
    // Whether the document's editor has let it go: no owner file, no
    // descriptor of the recorded process and no other sign (DocumentHolding).
    bool isFileClosed(qint64 pid, const QString& filePath);
    DocumentHolding& documentHolding() { return m_holding; }
    // The newest event the registry saw of each file an editor keeps beside the document, in the order of
    // DocumentHolding::sideFilePaths; empty for a file without one.
    QStringList sideFileEvents(const QString& path);
    // Whether the process holds the document's own file (ProcessProbe::holdsFile).
    static bool holdsDocumentOpen(qint64 pid, const QString& filePath, ProcessProbe::NameSearch* lastSearch = nullptr);
    static bool isProcessRunning(const QString& pid, const QString& processName);
    struct MenuletState {
        bool running = false;
        QString statusMessage;
        qint64 pid = 0;
    };
    // The agent of this user, from the running-programs registry.
    static MenuletState isMenuletRunning();
    // The name an Office application gives the file it keeps beside an open
    // document; any other document's path unchanged.
    static QString getTemporaryFile(const QString& filePath);
    // Whether LibreOffice's lock file lies beside the document.
    static bool isLibreOfficeLockPresent(const QString& filePath);
    // Whether `pid` still names the process recorded at `recordedAt`: it exists
    // and started no later than that moment, so a reused id does not count.
    // `startTicks`: the process's start in clock ticks after boot, when the caller has just read it.
    static bool isSameProcess(qint64 pid, const QDateTime& recordedAt, std::optional<quint64> startTicks = {});
    // This user's processes that hold the file open, by device and inode; a
    // full scan of the process table, for the rare refresh of a holder.
    static QList<qint64> holdersOfFile(const QString& path);

    static inline const QStringList supportedOfficeTypes{
        QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("doc"),  QStringLiteral("xlsm"),
        QStringLiteral("xlsx"), QStringLiteral("pptx"), QStringLiteral("pptm")};

private:
    static void runBackgroundTask();
    // The agent's state as the registry last gave it: asked again once the
    // agent's bus name changed owner, with each line of the network's state,
    // and at every tick where no session bus tells the changes.
    MenuletState agentState();
    Insertion insertOpenDocument(const QString& path, const FileInfo& record);
    void fileWatcherService();
    void giveUp(const QString& path, const FileInfo& record);
    // A ready record that no poll saw held: after the give-up count its row shows a failure.
    void noteNotHeld(const QString& path, const FileInfo& record);
    // Keeps in the record and its cache file that the document's signals decide, for the next start.
    void keepLearnt(const QString& path);
    bool isOpenByOwnerFile(const QString& path, const FileInfo& record);
    // The recorded process, or the one found holding the document in its place.
    qint64 currentHolder(const QString& path, const FileInfo& record, bool atReadiness);
    void finish(const QString& path, const FileInfo& record);
    // What the polls kept of a document whose tracking ended; polling thread.
    void forget(const QString& path);
    // False when the document stays: open again, its check-in held by another run, or the engine is being stopped.
    bool checkIn(const QString& path, const FileInfo& record);
    // Back into the open documents list, for the next poll to decide again.
    void keepInOpenDocumentsList(const QString& path, const FileInfo& record);
    // False when the engine is being stopped.
    bool waitWhileRunning(const QString& pid, const QString& name, bool automator);
    bool onMainThread(const std::function<void()>& step);
    void runRetryPass();
    void takeUpUnfinishedCheckIns();

    mutable std::mutex openDocumentsLock;
    QMap<QString, FileInfo> dictOpenDocumentsList;
    QSet<QString> m_checkingIn;
    // The process of each document whose end the user was told is its close, until the document's check-in.
    QHash<QString, std::int32_t> m_toldTakers;
    QMap<QString, FileInfo> m_openedDuringCheckIn;
    std::mutex backgroundActionLock;
    IntervalThread timer;
    IntervalThread retryTimer;
    // The looks at check-ins that earlier runs left unfinished, with the retry on or off.
    IntervalThread journalTimer;
    IntervalThread activity;
    Registry m_registry;
    std::unique_ptr<ProgramPresence> m_agentPresence;
    std::atomic<bool> m_agentMayHaveChanged{true};
    std::mutex m_agentStateLock;
    std::optional<MenuletState> m_agentState;
    DocumentHolding m_holding;
    Automation automation;
    QSet<QString> m_missingOnce;  // polling thread only
    QHash<QString, long long> m_unheldPolls;  // polling thread only
    std::optional<bool> m_serviceMenuActionFlag;  // polling thread only, for one tick
    double timerInterval = 0.5;
    double retryTimerInterval = 180.0;
    long long m_timeOutInterval = 40;
    long long maxRetryCount = 30;
    QDateTime startTime = QDateTime::currentDateTime();
    bool showResetMessageOnStateChange = false;
};
