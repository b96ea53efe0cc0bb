/*
 * Collects notifications in a list guarded by a mutex, and puts the collector in place for the
 * whole process until its handle is destroyed.
 */
#include "Doubles/RecordingUserNotifications.h"

bool RecordingUserNotifications::deliver(const UserNotification& notification)
{
    const std::lock_guard lock(m_mutex);
    m_delivered.append(notification);
    return true;
}

QList<UserNotification> RecordingUserNotifications::delivered() const
{
    const std::lock_guard lock(m_mutex);
    return m_delivered;
}

RecordingUserNotifications::Installation::~Installation()
{
    // The handle keeps no earlier deliverer to put back.
    UserNotifications::install(nullptr);
}

RecordingUserNotifications::Installation RecordingUserNotifications::installed()
{
    Installation installation{std::make_shared<RecordingUserNotifications>()};
    UserNotifications::install(installation.recorder);
    return installation;
}
