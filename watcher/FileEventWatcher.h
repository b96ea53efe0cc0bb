#pragma once

#include "Platform/FileEventStream.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One file-system event as the watcher records it.
struct Event {
    std::uint64_t eventId = 0;
    QString eventPath;
    std::uint32_t eventFlags = 0;

    // Writes the event's entry to the FS-events log and answers its path.
    QString description() const;
};

// The names of the event flags, empty until the first watcher is made.
QMap<std::uint32_t, QString>& FlagEventString();
void CreateDictionaryForFSEventStreamEventFlagsAndCorrespodingString();
// The names of the flags set among the low 16 bits, joined by ", ".
QString GetFlags(std::uint32_t flags);

// Delivers the events below its paths, each to the callback, on the thread
// that starts it (the main thread in the watcher). Only events after the start
// are delivered.
class FileEventWatcher {
public:
    using Callback = std::function<void(const Event&)>;

    FileEventWatcher(QStringList pathsToWatch, Callback callback);
    ~FileEventWatcher();
    FileEventWatcher(const FileEventWatcher&) = delete;
    FileEventWatcher& operator=(const FileEventWatcher&) = delete;

    void start();
    void stop();
    bool started() const { return !m_streams.empty(); }
    std::uint64_t lastEventId() const { return m_lastEventId; }

private:
    void deliver(const QList<FileEventStream::Change>& changes);

    Callback m_callback;
    QStringList m_pathsToWatch;
    std::vector<std::unique_ptr<FileEventStream>> m_streams;
    std::uint64_t m_lastEventId = ~std::uint64_t(0);
};
