/*
 * Turns inotify events below a root folder into batches of changes. One inotify watch covers a
 * single folder, so every real folder gets its own, and m_folders maps the watch number back to
 * the path from which an event's full path is built. The map follows the tree while events are
 * read: folders that appear are watched, folders moved away are forgotten. A batch is delivered
 * once the descriptor has been drained.
 */
#include "Platform/FileEventStream.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the watch fail if a file or link has taken the folder's place
// since it was listed.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_DONT_FOLLOW | IN_ONLYDIR;

struct MaskFlag {
    std::uint32_t mask;
    std::uint32_t flag;
};

constexpr std::array kMaskFlags{
    MaskFlag{IN_CREATE, FileEventStream::ItemCreated},
    MaskFlag{IN_DELETE, FileEventStream::ItemRemoved},
    MaskFlag{IN_ATTRIB, FileEventStream::ItemInodeMetaMod},
    MaskFlag{IN_MOVED_FROM, FileEventStream::ItemRenamed},
    MaskFlag{IN_MOVED_TO, FileEventStream::ItemRenamed},
    MaskFlag{IN_MODIFY, FileEventStream::ItemModified},
    MaskFlag{IN_CLOSE_WRITE, FileEventStream::ItemModified},
};

constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Links to folders count as plain entries, so a link pointing back up the tree cannot make
// watchTree recurse forever.
bool isRealFolder(const QFileInfo& info) { return info.isDir() && !info.isSymLink(); }

}  // namespace

FileEventStream::FileEventStream(QString root, Delivery deliver)
    : m_root(std::move(root))
    , m_deliver(std::move(deliver))
{
}

FileEventStream::~FileEventStream() { stop(); }

std::uint32_t FileEventStream::flagsOf(std::uint32_t mask)
{
    // A new folder, IN_CREATE with IN_ISDIR, gives 0x20000 | 0x100 = 0x20100.
    std::uint32_t flags = (mask & IN_ISDIR) ? ItemIsDir : ItemIsFile;
    for (const MaskFlag& entry : kMaskFlags)
        if (mask & entry.mask)
            flags |= entry.flag;
    return flags;
}

bool FileEventStream::start()
{
    if (isRunning())
        return true;
    m_descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_descriptor < 0)
        return false;
    // Passing no list leaves what already exists unreported; events arriving during the walk wait
    // in the descriptor until the notifier reads them.
    watchTree(m_root, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FileEventStream::readChanges);
    return true;
}

void FileEventStream::stop()
{
    if (!isRunning())
        return;
    // The notifier goes first, as it must not watch a closed descriptor.
    m_notifier.reset();
    ::close(m_descriptor);
    m_descriptor = -1;
    m_folders.clear();
}

void FileEventStream::watchFolder(const QString& folder)
{
    const int watch = ::inotify_add_watch(m_descriptor, QFile::encodeName(folder).constData(), kWatchMask);
    if (watch >= 0)
        m_folders.insert(watch, folder);
}

void FileEventStream::watchTree(const QString& folder, QList<Change>* created)
{
    // The watch comes before the listing, so nothing made in between is missed.
    watchFolder(folder);
    const QFileInfoList entries = QDir(folder).entryInfoList(kEverything, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool subfolder = isRealFolder(entry);
        if (created)
            created->append(change(entry.filePath(), ItemCreated | (subfolder ? ItemIsDir : ItemIsFile)));
        if (subfolder)
            watchTree(entry.filePath(), created);
    }
}

// A folder moved away keeps its watches under the old names: they are dropped,
// and the folder is watched afresh where it arrives.
void FileEventStream::forgetTree(const QString& folder)
{
    // The slash keeps siblings apart: forgetting "/a/b" drops "/a/b/c" but leaves "/a/bc" watched.
    const QString below = folder + QLatin1Char('/');
    for (auto entry = m_folders.begin(); entry != m_folders.end();) {
        if (*entry == folder || entry->startsWith(below)) {
            ::inotify_rm_watch(m_descriptor, entry.key());
            entry = m_folders.erase(entry);
        } else {
            ++entry;
        }
    }
}

FileEventStream::Change FileEventStream::change(const QString& path, std::uint32_t flags)
{
    // Ids start at 1 and go on rising over a stop and a new start.
    return {m_nextId++, path, flags};
}

void FileEventStream::readChanges()
{
    alignas(inotify_event) char buffer[64 * 1024];
    QList<Change> changes;
    for (;;) {
        const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
        // The descriptor does not block, so an empty queue ends the loop with an error result
        // instead of waiting.
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length: the header is followed by len bytes of name, padding
            // included.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changes.append(change(m_root, MustScanSubDirs | KernelDropped));
                continue;
            }
            // The kernel has already ended this watch, because its folder was deleted or
            // forgetTree removed it, so only the map entry is left to drop.
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            // Events still queued for a forgotten folder find no path here, and an event without a
            // name concerns the watched folder itself.
            if (folder == m_folders.cend() || event->len == 0)
                continue;
            const QString path = *folder + QLatin1Char('/') + QFile::decodeName(event->name);
            changes.append(change(path, flagsOf(event->mask)));
            // A new folder may have been filled before its watch existed, so its contents are
            // listed too; an entry made between watch and listing can be reported twice.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                watchTree(path, &changes);
            else if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM))
                forgetTree(path);
        }
    }
    if (!changes.isEmpty())
        m_deliver(changes);
}
