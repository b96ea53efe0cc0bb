#pragma once

#include "ConfigurationScheduler.h"
#include "FileInfo.h"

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

private:
    static void runBackgroundTask();

    mutable std::mutex openDocumentsLock;
    QMap<QString, FileInfo> dictOpenDocumentsList;
    ConfigurationScheduler activity;
};
