#pragma once

#include "Platform/UserNotifications.h"

#include <QList>

#include <memory>
#include <mutex>

// Keeps every notice it is given in place of showing it. `installed()` puts a
// new one in as the process's deliverer for the lifetime of the returned handle.
class RecordingUserNotifications : public UserNotifications {
public:
    bool deliver(const UserNotification& notification) override;

    QList<UserNotification> delivered() const;

    struct Installation {
        std::shared_ptr<RecordingUserNotifications> recorder;
        ~Installation();
        RecordingUserNotifications* operator->() const { return recorder.get(); }
    };
    static Installation installed();

private:
    mutable std::mutex m_mutex;
    QList<UserNotification> m_delivered;
};
