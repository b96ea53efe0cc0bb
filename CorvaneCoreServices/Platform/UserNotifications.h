#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// One desktop notice to the user.
struct UserNotification {
    QString title;
    QString subtitle;
    QString informativeText;
    // Icon names of the desktop's icon theme, or file paths; empty for none.
    QString contentImage;
    QString identityImage;
    bool hasActionButton = false;
    bool playsDefaultSound = false;
    // Empty when the notice names none.
    QString identifier;
    // The suite's own presentation values, by name ("badge-count", "clearable" ...).
    QVariantMap presentation;

    bool operator==(const UserNotification&) const = default;
};

// Delivers notices to the user through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The title becomes the
// summary, subtitle and text the body's lines (escaped where the service reads
// markup in bodies), the images the application icon
// and the "image-path" hint, and every presentation value a hint of its own
// named "x-corvane-<name>", so the service, the suite's tray and the tests
// can all read them.
class UserNotifications {
public:
    static inline const QString HintPrefix = QStringLiteral("x-corvane-");

    virtual ~UserNotifications() = default;

    // False when no notification service took the notice.
    virtual bool deliver(const UserNotification& notification);

    // The deliverer of the process: the desktop's service unless another was installed.
    static std::shared_ptr<UserNotifications> center();
    // Replaces the deliverer of the process; none puts the desktop's back.
    static void install(std::shared_ptr<UserNotifications> center);
};
