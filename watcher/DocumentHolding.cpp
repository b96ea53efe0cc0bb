#include "DocumentHolding.h"

#include "UserActionWatcher.h"

#include "Platform/ProcessProbe.h"

#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace {

// Shorter lives are a launcher's that handed the document to a running instance.
constexpr qint64 kEditorLifeMilliseconds = 5000;
// A signal seen on this many polls in a row is no passing file of a save.
constexpr int kPollsInARow = 2;
// Longer than a large document's load or save on a slow disk holds its
// descriptor, over more polls than a save's few.
constexpr auto kShowingHold = std::chrono::seconds(5);
constexpr int kShowingPolls = 4;

}  // namespace

void DocumentHolding::recorded(const QString& path, const QDateTime& at, bool signalLearnt)
{
    const std::lock_guard lock(m_lock);
    m_released.remove(path);
    Document& document = m_documents[path];
    // Kept in UTC, as the process's start is read: each poll compares the two
    // without a look at the time zone.
    document.recordedAt = at.toUTC();
    document.signalLearnt = document.signalLearnt || signalLearnt;
}

void DocumentHolding::restarted(const QString& path, const QDateTime& at)
{
    {
        const std::lock_guard lock(m_lock);
        m_documents.remove(path);
    }
    recorded(path, at);
}

void DocumentHolding::forget(const QString& path)
{
    const std::lock_guard lock(m_lock);
    const auto document = m_documents.constFind(path);
    if (document == m_documents.cend())
        return;
    m_released.insert(path, {document->recordedAt, document->signalLearnt});
    m_documents.erase(document);
}

bool DocumentHolding::heldForRetry(qint64 pid, const QString& path)
{
    if (hasOwnerFile(path) || holdsDescriptor(pid, path))
        return true;
    std::optional<Released> released;
    {
        const std::lock_guard lock(m_lock);
        if (m_documents.contains(path))
            released = Released{m_documents.value(path).recordedAt, m_documents.value(path).signalLearnt};
        else if (m_released.contains(path))
            released = m_released.value(path);
    }
    if (!released)
        return ProcessProbe::exists(pid);
    return !released->signalLearnt && processHolding(pid, released->recordedAt) != Holding::None;
}

bool DocumentHolding::hasOwnerFile(const QString& path)
{
    const QStringList sideFiles = sideFilePaths(path);
    return std::any_of(sideFiles.cbegin(), sideFiles.cend(), [](const QString& file) { return QFileInfo::exists(file); });
}

QStringList DocumentHolding::sideFilePaths(const QString& path)
{
    const SideFiles sideFiles = sideFilesOf(path);
    // A document of no Office type is its own owner file.
    return sideFiles.ownerFile == path ? QStringList{sideFiles.lockFile}
                                       : QStringList{sideFiles.lockFile, sideFiles.ownerFile};
}

DocumentHolding::SideFiles DocumentHolding::sideFilesOf(const QString& path)
{
    {
        const std::lock_guard lock(m_lock);
        const auto document = m_documents.constFind(path);
        if (document != m_documents.cend() && document->sideFiles)
            return *document->sideFiles;
    }
    const SideFiles sideFiles{m_helper.getTemporaryFile(path), m_helper.getLibreOfficeLockFile(path)};
    const std::lock_guard lock(m_lock);
    const auto document = m_documents.find(path);
    if (document != m_documents.end())
        document->sideFiles = sideFiles;
    return sideFiles;
}

void DocumentHolding::beginPoll()
{
    const std::lock_guard lock(m_lock);
    ++m_poll;
}

DocumentHolding::Holding DocumentHolding::holding(qint64 pid, const QString& path, bool counted)
{
    Sighting sighting;
    sighting.ownerFile = hasOwnerFile(path);
    // A search that found no descriptor has just read the process's start: the process's own check goes by it.
    std::optional<quint64> startTicks;
    sighting.signal = sighting.ownerFile || holdsDescriptor(pid, path, &startTicks);
    if (sighting.signal && !sighting.ownerFile)
        sighting.file = FileIdentity::of(path);
    const Learnt learnt = count(path, sighting, counted);
    if (learnt.newlyLearnt && m_learnt)
        m_learnt(path);
    if (sighting.signal)
        return Holding::Held;
    if (!learnt.tracked)
        return Holding::None;
    if (learnt.signalsDecide)
        return learnt.released ? Holding::None : Holding::Held;
    return processHolding(pid, learnt.recordedAt, startTicks);
}

DocumentHolding::Holding DocumentHolding::processHolding(qint64 pid, const std::optional<QDateTime>& recordedAt,
                                                         std::optional<quint64> startTicks) const
{
    if (!recordedAt || !UserActionWatcher::isSameProcess(pid, *recordedAt, startTicks))
        return Holding::None;
    return recordedAt->msecsTo(QDateTime::currentDateTimeUtc()) >= kEditorLifeMilliseconds ? Holding::Held
                                                                                         : Holding::Young;
}

DocumentHolding::Learnt DocumentHolding::count(const QString& path, const Sighting& sighting, bool counted)
{
    const bool signal = sighting.signal;
    const std::lock_guard lock(m_lock);
    const auto found = m_documents.find(path);
    if (found == m_documents.end())
        return {};
    Document& document = *found;
    bool newlyLearnt = false;
    // Asked again within one poll (its readiness, then its poll), a finding counts once.
    if (counted && document.countedPoll != m_poll) {
        document.countedPoll = m_poll;
        document.ownerFilePolls = sighting.ownerFile ? document.ownerFilePolls + 1 : 0;
        const bool learns =
            document.ownerFilePolls >= kPollsInARow || (!sighting.ownerFile && countDescriptor(document, sighting));
        document.absentPolls = signal || !document.signalLearnt ? 0 : document.absentPolls + 1;
        if (learns && !document.signalLearnt) {
            document.signalLearnt = true;
            newlyLearnt = true;
        }
    } else if (counted && signal) {
        document.absentPolls = 0;
    }
    return {document.signalLearnt, document.absentPolls >= kPollsInARow, document.recordedAt, true, newlyLearnt};
}

bool DocumentHolding::countDescriptor(Document& document, const Sighting& sighting)
{
    if (!sighting.signal) {
        // A moment without the descriptor keeps the count; a longer one ends it.
        if (++document.missedPolls >= kPollsInARow) {
            document.heldPolls = 0;
            document.heldFile.reset();
        }
        return false;
    }
    document.missedPolls = 0;
    const auto now = std::chrono::steady_clock::now();
    // A descriptor over a file that changed since the last poll is a save under way: it starts the count anew.
    if (!sighting.file || document.heldFile != sighting.file) {
        document.heldFile = sighting.file;
        document.heldSince = now;
        document.heldPolls = 1;
        return false;
    }
    ++document.heldPolls;
    return document.heldPolls >= kShowingPolls && now - document.heldSince >= kShowingHold;
}

std::optional<qint64> DocumentHolding::refreshedHolder(qint64 pid, const QString& path)
{
    {
        const std::lock_guard lock(m_lock);
        Document& document = m_documents[path];
        if (document.refreshedFor.contains(pid))
            return std::nullopt;
        document.refreshedFor.insert(pid);
    }
    for (const qint64 holder : UserActionWatcher::holdersOfFile(path))
        if (holder != pid && holder != ::getpid())
            return holder;
    return std::nullopt;
}

std::optional<DocumentHolding::Taker> DocumentHolding::takerOf(const QString& path, const QString& program,
                                                               qint64 launcher)
{
    const auto other = [launcher](qint64 pid) { return pid != launcher && pid != ::getpid(); };
    const QStringList shown = QStringList{path} + sideFilePaths(path);
    QList<qint64> holders;
    bool sideFileSeen = false;
    for (const QString& file : shown) {
        for (const qint64 holder : UserActionWatcher::holdersOfFile(file))
            if (other(holder))
                holders << holder;
        sideFileSeen = sideFileSeen || (file != path && QFileInfo::exists(file));
    }
    QList<qint64> running;
    for (const qint64 pid : program.isEmpty() ? QList<qint64>() : ProcessProbe::processesRunning(program))
        if (other(pid) && ProcessProbe::inThisSession(pid))
            running << pid;
    // The program's own processes first: another program may hold the document for a moment (an indexer, a
    // backup), and is no editor of it.
    for (const qint64 holder : holders)
        if (running.contains(holder))
            return Taker{holder, true};
    const auto startOf = [](qint64 pid) { return ProcessProbe::startTime(pid).value_or(~quint64(0)); };
    const auto oldest = std::min_element(running.cbegin(), running.cend(),
                                         [&](qint64 one, qint64 another) { return startOf(one) < startOf(another); });
    if (oldest != running.cend())
        return Taker{*oldest, false};
    if (!holders.isEmpty())
        return Taker{holders.first(), true};
    if (sideFileSeen)
        return Taker{0, true};
    return std::nullopt;
}

bool DocumentHolding::holdsDescriptor(qint64 pid, const QString& path, std::optional<quint64>* startTicks)
{
    ProcessProbe::NameSearch search;
    {
        const std::lock_guard lock(m_lock);
        search = m_documents.value(path).nameSearch;
    }
    const bool held = UserActionWatcher::holdsDocumentOpen(pid, path, &search);
    if (startTicks && search.startRead)
        *startTicks = search.startTicks;
    const std::lock_guard lock(m_lock);
    // Kept for tracked documents only: one asked about otherwise is no record of its own.
    const auto document = m_documents.find(path);
    if (document != m_documents.end())
        document->nameSearch = std::move(search);
    return held;
}
