#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

// Changes below one folder, at any depth and in hidden folders too, from one
// inotify descriptor read on the thread that starts the stream, so nothing
// polls. Each change carries its own 64-bit id and a flag word in the layout
// of the macOS event streams, which the watcher's log names.
class FileEventStream : public QObject {
public:
    enum Flag : std::uint32_t {
        MustScanSubDirs = 0x1,
        KernelDropped = 0x4,
        ItemCreated = 0x100,
        ItemRemoved = 0x200,
        ItemInodeMetaMod = 0x400,
        ItemRenamed = 0x800,
        ItemModified = 0x1000,
        ItemIsFile = 0x10000,
        ItemIsDir = 0x20000,
    };

    struct Change {
        std::uint64_t id = 0;
        QString path;
        std::uint32_t flags = 0;
    };
    // One read of the descriptor. A queue overflow arrives as one change on the
    // root with MustScanSubDirs and KernelDropped: what was lost must be found
    // by comparing the folder with what is known of it.
    using Delivery = std::function<void(const QList<Change>&)>;

    FileEventStream(QString root, Delivery deliver);
    ~FileEventStream() override;
    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    // Only changes after the start are delivered. False, and nothing running,
    // when the kernel refuses the descriptor.
    bool start();
    void stop();
    bool isRunning() const { return m_descriptor >= 0; }

    // The flag word of an inotify event mask.
    static std::uint32_t flagsOf(std::uint32_t mask);

private:
    void readChanges();
    // Watches the folder and every folder below it; the contents of a folder
    // that appeared after the start are reported as created into `created`.
    void watchTree(const QString& folder, QList<Change>* created);
    void watchFolder(const QString& folder);
    void forgetTree(const QString& folder);
    Change change(const QString& path, std::uint32_t flags);

    QString m_root;
    Delivery m_deliver;
    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folders;
    std::uint64_t m_nextId = 1;
};
