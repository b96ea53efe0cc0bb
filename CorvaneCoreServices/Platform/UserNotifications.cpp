#include "Platform/UserNotifications.h"

#include "Platform/ProgramIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <mutex>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The service answers at once; a hung one must not hold the caller for long.
constexpr int kReplyTimeoutMs = 5000;
// The service's own choice of how long the notice stays.
constexpr int kDefaultExpiry = -1;

std::mutex& centerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserNotifications>& installedCenter()
{
    static std::shared_ptr<UserNotifications> center;
    return center;
}

// Whether the service reads markup in bodies. Asked for each notice: another
// service may have taken the name since the last one.
bool readsBodyMarkup(QDBusConnection& bus)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
}

// The texts come from the server, links and file names: a service that reads
// markup gets them escaped, so they show as written and carry no link or image.
QString body(const UserNotification& notification, bool escapeMarkup)
{
    QStringList lines;
    for (const QString& line : {notification.subtitle, notification.informativeText})
        if (!line.isEmpty())
            lines << (escapeMarkup ? line.toHtmlEscaped() : line);
    return lines.join('\n');
}

QVariantMap hints(const UserNotification& notification)
{
    QVariantMap hints;
    for (auto it = notification.presentation.cbegin(); it != notification.presentation.cend(); ++it)
        hints.insert(UserNotifications::HintPrefix + it.key(), it.value());
    if (!notification.identifier.isEmpty())
        hints.insert(UserNotifications::HintPrefix + "identifier", notification.identifier);
    if (!notification.contentImage.isEmpty())
        hints.insert(QStringLiteral("image-path"), notification.contentImage);
    hints.insert(QStringLiteral("suppress-sound"), !notification.playsDefaultSound);
    return hints;
}

QString applicationName()
{
    const QString name = ProgramIdentity::applicationName();
    return name.isEmpty() ? ProgramIdentity::bundleName() : name;
}

}  // namespace

bool UserNotifications::deliver(const UserNotification& notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // No action button: the notice offers no actions.
    call << applicationName() << quint32(0) << notification.identityImage << notification.title
         << body(notification, readsBodyMarkup(bus)) << QStringList() << hints(notification) << qint32(kDefaultExpiry);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::shared_ptr<UserNotifications> UserNotifications::center()
{
    static const auto desktop = std::make_shared<UserNotifications>();
    std::lock_guard lock(centerMutex());
    return installedCenter() ? installedCenter() : desktop;
}

void UserNotifications::install(std::shared_ptr<UserNotifications> center)
{
    std::lock_guard lock(centerMutex());
    installedCenter() = std::move(center);
}
