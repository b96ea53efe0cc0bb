#pragma once

#include "ConfigurationScheduler.h"
#include "FileInfo.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <mutex>

// The watcher's engine: the list of open documents it follows, keyed by the
// document's path and shared with its worker threads under openDocumentsLock,
// and the scheduler that keeps the configuration in step with the server's.
class UserActionWatcher {
public:
    UserActionWatcher() = default;
    UserActionWatcher(const UserActionWatcher&) = delete;
    UserActionWatcher& operator=(const UserActionWatcher&) = delete;

    // ---- The open-documents list; each call holds the lock for its one step ----
    void setOpenDocument(const QString& path, const FileInfo& record);
    QMap<QString, FileInfo> openDocuments() const;

    // What a document's start of tracking did to the list.
    enum class Insertion { Added, Reopened, AlreadyListed };
    // Adds the record unless the path is listed; a listed record whose "open" is
    // false is replaced by the given one marked open.
    Insertion addOpenDocument(const QString& path, const FileInfo& record);

    // ---- The configuration scheduler ----
    void startBackgroundTaskScheduler();
    void stopBackgroundTaskScheduler();

    // ---- Probes of processes and open files, read from /proc; none starts a program ----
    // Whether the process no longer holds the document: its name from the last
    // "(" on (before any "[") is looked for in the paths the process holds.
    bool isFileClosed(qint64 pid, const QString& filePath) const;
    bool isProcessRunning(const QString& pid, const QString& processName) const;
    struct MenuletState {
        bool running = false;
        QString statusMessage;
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
    static bool isSameProcess(qint64 pid, const QDateTime& recordedAt);
    // This user's processes that hold the file open, by device and inode; a
    // full scan of the process table, for the rare refresh of a holder.
    static QList<qint64> holdersOfFile(const QString& path);

private:
    static void runBackgroundTask();

    static inline const QString ignoreFileNameCharacter = QStringLiteral("[");

    mutable std::mutex openDocumentsLock;
    QMap<QString, FileInfo> dictOpenDocumentsList;
    ConfigurationScheduler activity;
};
