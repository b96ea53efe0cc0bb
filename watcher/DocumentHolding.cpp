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
    if (hasOwnerFile(path) || UserActionWatcher::holdsDocumentOpen(pid, path)) {
        noteSignal(path);
        return Holding::Held;
    }
    const std::optional<QDateTime> recorded = recordedAt(path);
    if (!recorded || !UserActionWatcher::isSameProcess(pid, *recorded))
        return Holding::None;
    {
        const std::lock_guard lock(m_lock);
        if (m_documents.value(path).signalSeen)
            return Holding::None;
    }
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

void DocumentHolding::noteSignal(const QString& path)
{
    const std::lock_guard lock(m_lock);
    m_documents[path].signalSeen = true;
}

std::optional<QDateTime> DocumentHolding::recordedAt(const QString& path)
{
    const std::lock_guard lock(m_lock);
    const auto entry = m_documents.constFind(path);
    return entry == m_documents.cend() ? std::nullopt : entry->recordedAt;
}
