#pragma once

#include "FileEventWatcher.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The event items of one path, oldest first.
struct Queue {
    QStringList list;
};

// Watches the checkout folder: keeps a snapshot of what lies in it, classifies
// every file event against it (created, modified, removed or invalid), records
// each classification in the FS-events log and keeps, per lower-cased path,
// timestamped event items ("HH.mm.ss.SSSS:Kind") for the polling to read.
// Subfolders present at the start and two bookkeeping files are filtered out.
// Everything but `popFromeventHashMap` runs on the main thread.
class FSWatcherManager {
public:
    struct FileAttributes {
        QString size = QStringLiteral("0");
        // Nanoseconds since the epoch, so two saves in one millisecond differ.
        std::int64_t modified = 0;
        QString created = QStringLiteral("0");
    };

    FSWatcherManager() = default;
    FSWatcherManager(const FSWatcherManager&) = delete;
    FSWatcherManager& operator=(const FSWatcherManager&) = delete;

    void startWatching();
    void stop();
    void handler(const Event& e);

    // The newest event item of the path (letter case ignored), or the empty
    // text; from any thread.
    QString popFromeventHashMap(const QString& path) const;

    static QString getCorvaneDirectory();
    static std::optional<FileAttributes> getFileAttributes(const QString& filePath);

private:
    void setpathsTobeFiltered();
    void addDirectoriesToFilterItems(const QStringList& paths);
    bool doesFilterItemContainsPath(const QString& path) const;
    void createSnapShotFor(const QString& folder);
    bool checkIfFileExist(const QString& path) const;
    bool checkIfFileExistInSnapShot(const QString& path) const;
    void compareWithSnapShot(const QString& path);
    bool checkIfModified(const QString& path);
    // After the kernel dropped events: the whole folder against the snapshot, once.
    void compareFolderWithSnapShot();
    QStringList unfilteredItems(const QString& folder, QString* error) const;

    void fileEventIsModified(const QString& path);
    void recordModified(const QString& path);
    void fileEventIsRemoved(const QString& path);
    void fileEventIsCreated(const QString& path);
    void fileEventIsInvalid(const QString& path);
    void pushToeventHashMap(const QString& path, const QString& item);
    void writeLogsIntoTxtFile(const QString& entry);

    std::unique_ptr<FileEventWatcher> fileEventsMonitor;
    QString fileToWatch;
    mutable std::mutex eventHashMapLock;
    QHash<QString, Queue> eventHashMap;
    QStringList FilterFiles;
    QStringList FilterFolders;
    std::map<QString, FileAttributes> snapShot;
};
