#pragma once

#include "FileInfo.h"

#include <QString>
#include <QStringList>

// The watcher's cache files: one record per "<UUID>.dat" file in the cache
// folder, so tracking survives a restart. Holds no state; make one per use.
class PersistentManager {
public:
    PersistentManager();

    struct SerializeResult {
        bool state = false;
        QString dataaFileName;  // without folder; set even when the write failed
    };

    // Writes the record into a new file, as a whole or not at all, readable by
    // the user alone, and names the file in the local store's row of the
    // record's document.
    SerializeResult serialize(const FileInfo& fInfo) const;
    // Writes the record over the cache file of that name, as a whole or not at all.
    bool rewrite(const QString& dataFileName, const FileInfo& fInfo) const;
    // The record of the file; the record without fields when it cannot be read.
    FileInfo deserialize(const QString& dataFileName) const;
    // The names of the cache files, in listing order.
    QStringList getDataFiles() const;

    static QString cacheFolder();
};
