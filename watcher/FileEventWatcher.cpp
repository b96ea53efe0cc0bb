/*
 * Turns the raw changes of one FileEventStream per watched path into Event values and hands them
 * one at a time to the callback given at construction. Constructing a watcher also fills the
 * process-wide flag-name table, which GetFlags() reads when Event::description() builds a log
 * entry. start() makes the streams, deliver() runs for each batch they report, and stop() destroys
 * them, so the stream list itself is the running state.
 */
#include "FileEventWatcher.h"

#include "FSEventsLog.h"

#include "Session/Global.h"

#include <utility>

namespace {

const QString kTag = QStringLiteral("UAW:EL");
const QString kStartTag = QStringLiteral("UAW:EL:IP");
constexpr int kNamedBits = 16;

QString flagTableText()
{
    QStringList pairs;
    // QMap iterates in ascending key order, so the logged table runs from 0x0 to 0x80000.
    for (auto entry = FlagEventString().cbegin(); entry != FlagEventString().cend(); ++entry)
        pairs.append(QStringLiteral("%1: %2").arg(entry.key()).arg(entry.value()));
    return QStringLiteral("[") + pairs.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace

QMap<std::uint32_t, QString>& FlagEventString()
{
    static QMap<std::uint32_t, QString> names;
    return names;
}

void CreateDictionaryForFSEventStreamEventFlagsAndCorrespodingString()
{
    // The assignment replaces the whole table, so each further watcher leaves the same entries
    // instead of adding to them.
    FlagEventString() = {
        {0x0, QStringLiteral("None")},
        {0x1, QStringLiteral("MustScanSubDirs")},
        {0x2, QStringLiteral("UserDropped")},
        {0x4, QStringLiteral("KernelDropped")},
        {0x8, QStringLiteral("EventIdsWrapped")},
        {0x10, QStringLiteral("HistoryDone")},
        {0x20, QStringLiteral("RootChanged")},
        {0x40, QStringLiteral("Mount")},
        {0x80, QStringLiteral("Unmount")},
        {0x100, QStringLiteral("ItemCreated")},
        {0x200, QStringLiteral("ItemRemoved")},
        {0x400, QStringLiteral("ItemInodeMetaMod")},
        {0x800, QStringLiteral("ItemRenamed")},
        {0x1000, QStringLiteral("ItemModified")},
        {0x2000, QStringLiteral("ItemFinderInfoMod")},
        {0x4000, QStringLiteral("ItemChangeOwner")},
        {0x8000, QStringLiteral("ItemXattrMod")},
        {0x10000, QStringLiteral("ItemIsFile")},
        {0x20000, QStringLiteral("ItemIsDir")},
        {0x40000, QStringLiteral("ItemIsSymlink")},
        {0x80000, QStringLiteral("OwnEvent")},
    };
    CORVANE_STRESS_LOG(flagTableText(), LogLevel::Debug, kTag);
}

QString GetFlags(std::uint32_t flags)
{
    QStringList names;
    // Only bits 0 to 15 are looked at, which leaves out the item kinds from 0x10000 up. For
    // 0x11100 the result is "ItemCreated, ItemModified" and the file bit is dropped. Flags of 0
    // give an empty text, since the entry for 0x0 matches no bit.
    for (int bit = 0; bit < kNamedBits; ++bit) {
        const std::uint32_t value = 1u << bit;
        if (flags & value)
            names.append(FlagEventString().value(value, QStringLiteral("None")));
    }
    return names.join(QStringLiteral(", "));
}

QString Event::description() const
{
    const QString entry = QLatin1Char('\n') + FSEventsLog::timeText() + QStringLiteral(" :") + eventPath +
                          QStringLiteral(" : ") + GetFlags(eventFlags) + QLatin1Char('\n');
    CORVANE_STRESS_LOG(entry, LogLevel::Info, kTag);
    // A value here means the write failed. The failure is only logged, and the path is answered
    // either way.
    if (const auto failure = FSEventsLog::write(entry)) {
        if (failure->appending)
            CORVANE_STRESS_LOG(QStringLiteral("Can't open fileHandle ") + failure->error, LogLevel::Error, kTag);
        else
            CORVANE_STRESS_LOG(QStringLiteral("Log writing failed : ") + entry, LogLevel::Warning, kTag);
    }
    return eventPath;
}

FileEventWatcher::FileEventWatcher(QStringList pathsToWatch, Callback callback)
    : m_callback(std::move(callback))
    , m_pathsToWatch(std::move(pathsToWatch))
{
    CORVANE_LOG(QStringLiteral("\nWatcher intialised paths to watch:") + m_pathsToWatch.join(QStringLiteral(", ")) +
                    QStringLiteral(" \n"),
                LogLevel::Debug, kStartTag);
    CreateDictionaryForFSEventStreamEventFlagsAndCorrespodingString();
}

FileEventWatcher::~FileEventWatcher() { stop(); }

void FileEventWatcher::start()
{
    // A second start would add another stream per path and deliver every event twice. If no stream
    // could be started, the list is still empty and a later call tries again.
    if (started())
        return;
    for (const QString& path : std::as_const(m_pathsToWatch)) {
        auto stream = std::make_unique<FileEventStream>(
            path, [this](const QList<FileEventStream::Change>& changes) { deliver(changes); });
        // A path the kernel will not watch delivers nothing, like a stream never made.
        if (stream->start())
            m_streams.push_back(std::move(stream));
    }
}

void FileEventWatcher::stop() { m_streams.clear(); }

void FileEventWatcher::deliver(const QList<FileEventStream::Change>& changes)
{
    for (qsizetype index = 0; index < changes.size(); ++index) {
        CORVANE_STRESS_LOG(QStringLiteral("index %1").arg(index), LogLevel::Info, kTag);
        const FileEventStream::Change& change = changes[index];
        m_callback(Event{change.id, change.path, change.flags});
        // Set after the callback returns, so during a callback lastEventId() still names the event
        // before it.
        m_lastEventId = change.id;
    }
}
