#include "DocumentHolding.h"

#include "UserActionWatcher.h"

#include "Platform/ProcessProbe.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

// Shorter lives are a launcher's that handed the document to a running instance.
constexpr qint64 kEditorLifeMilliseconds = 5000;

}  // namespace

void DocumentHolding::recorded(const QString& path, const QDateTime& at)
{
    const std::lock_guard lock(m_lock);
    m_documents[path].recordedAt = at;
}

void DocumentHolding::forget(const QString& path)
{
    const std::lock_guard lock(m_lock);
    m_documents.remove(path);
}

bool DocumentHolding::hasOwnerFile(const QString& path) const
{
    const QString ownerFile = m_helper.getTemporaryFile(path);
    return (ownerFile != path && QFileInfo::exists(ownerFile)) || QFileInfo::exists(m_helper.getLibreOfficeLockFile(path));
}

DocumentHolding::Holding DocumentHolding::holding(qint64 pid, const QString& path)
{
    if (hasOwnerFile(path) || holdsDescriptor(pid, path)) {
        noteSignal(path);
        return Holding::Held;
    }
    std::optional<QDateTime> recorded;
    {
        const std::lock_guard lock(m_lock);
        const auto document = m_documents.constFind(path);
        if (document == m_documents.cend())
            return Holding::None;
        // Once a signal was seen the process no longer counts: its start need not be read.
        if (document->signalSeen)
            return Holding::None;
        recorded = document->recordedAt;
    }
    if (!recorded || !UserActionWatcher::isSameProcess(pid, *recorded))
        return Holding::None;
    return recorded->msecsTo(QDateTime::currentDateTime()) >= kEditorLifeMilliseconds ? Holding::Held
                                                                                       : Holding::Young;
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

bool DocumentHolding::holdsDescriptor(qint64 pid, const QString& path)
{
    ProcessProbe::NameSearch search;
    {
        const std::lock_guard lock(m_lock);
        search = m_documents.value(path).nameSearch;
    }
    const bool held = UserActionWatcher::holdsDocumentOpen(pid, path, &search);
    const std::lock_guard lock(m_lock);
    m_documents[path].nameSearch = std::move(search);
    return held;
}

void DocumentHolding::noteSignal(const QString& path)
{
    const std::lock_guard lock(m_lock);
    m_documents[path].signalSeen = true;
}
