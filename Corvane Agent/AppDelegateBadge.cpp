// The badge of failed check-ins: the count the status item shows, taken anew
// from the local store whenever something may have changed it.
#include "AppDelegate.h"
#include "StoreChanges.h"

#include "Engine/PersistentController.h"
#include "Platform/DistributedNotifications.h"
#include "Session/ApiHelper.h"
#include "Session/BadgePorts.h"
#include "Session/Global.h"

#include <atomic>
#include <utility>

namespace {

const QString kAppTag = QStringLiteral("MENULET:APP");

}  // namespace

// Every count a notice of the agent carries; the framework may deliver one
// from any thread, the status item shows it on the main thread.
class AppDelegate::Badge : public BadgeDisplay {
public:
    Badge(StatusArea* statusArea, QObject& mainQueue) : m_statusArea(statusArea), m_mainQueue(mainQueue) {}

    void showBadgeCount(std::int64_t count) const override
    {
        m_count = count;
        if (m_statusArea)
            QMetaObject::invokeMethod(&m_mainQueue, [area = m_statusArea, count] { area->showBadgeCount(count); });
    }

    std::int64_t count() const { return m_count; }

private:
    StatusArea* m_statusArea;
    QObject& m_mainQueue;
    mutable std::atomic<std::int64_t> m_count{-1};
};

std::int64_t AppDelegate::badgeCount() const
{
    return m_badge ? m_badge->count() : -1;
}

void AppDelegate::watchBadgeNotices()
{
    m_badge = std::make_shared<Badge>(m_statusArea, m_mainQueue);
    BadgeDisplay::install(m_badge);
    m_distNotificationCenter = std::make_unique<DistributedNotifications>();
    QObject::connect(m_distNotificationCenter.get(), &DistributedNotifications::received, &m_mainQueue,
                     [this](const QString& name, const QString& object) {
                         if (name == ApiHelper::updateBadgeCountNotificationName)
                             updateBadgeCount(object);
                     });
    if (!m_distNotificationCenter->isObserving())
        CORVANE_LOG(QStringLiteral("No session bus: the watcher's badge notices do not reach the agent"),
                    LogLevel::Warning, kAppTag);
}

void AppDelegate::releaseBadge()
{
    if (m_badge && BadgeDisplay::installed() == m_badge)
        BadgeDisplay::install(nullptr);
}

void AppDelegate::setBadgeCount()
{
    if (PersistentController::fetchFailedFilesCount() < 1)
        return;
    ApiHelper().showDetailedNotificationAlertWithoutIcon(true, QStringLiteral("Corvane Vell"),
                                                         QStringLiteral("Pending Check-ins"),
                                                         QStringLiteral("Resolve it manually using Check In Documents menu"));
}

void AppDelegate::updateBadgeCount(const QString& object)
{
    if (object.compare(rawValue(ApiHelper::CorvaneNotifications::UpdateBadgeCount), Qt::CaseInsensitive) != 0)
        return;
    recountBadgeIfChanged();
}

void AppDelegate::recountBadgeIfChanged()
{
    // The watcher tells after every pass of its retries, as often as each
    // second, and so do its requests to refresh: only a store that changed,
    // or a sign-in of another user, can have changed the count.
    if (!m_storeChanges)
        m_storeChanges = std::make_unique<StoreChanges>();
    const bool storeChanged = m_storeChanges->changedSinceLastLook();
    const QString owner = Global::ServerURL() + QLatin1Char('\n') + Global::UserID();
    const bool ownerChanged = std::exchange(m_countedOwner, owner) != owner;
    if (!storeChanged && !ownerChanged)
        return;
    CORVANE_LOG(QStringLiteral("Update badgecount"), LogLevel::Debug, kAppTag);
    // The count alone: nothing of the configuration is read for it.
    if (m_badge)
        m_badge->showBadgeCount(PersistentController::fetchFailedFilesCount());
}
