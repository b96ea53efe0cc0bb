#include "Support/FakeNotificationService.h"

#include "Support/FakeBusService.h"

#include <QJsonArray>

namespace CorvaneTest {

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    QJsonObject call{{"app_name", appName},       {"replaces_id", qint64(replacesId)},
                     {"app_icon", appIcon},       {"summary", summary},
                     {"body", body},              {"actions", QJsonArray::fromStringList(actions)},
                     {"hints", QJsonObject::fromVariantMap(hints)}, {"expire_timeout", expireTimeout}};
    appendCall(m_record, call);
    return ++m_lastId;
}

int serveNotifications(const QString& record, const QStringList& capabilities)
{
    FakeNotificationServer server(record, capabilities);
    return serveOnSessionBus(server, QStringLiteral("/org/freedesktop/Notifications"),
                             QStringLiteral("org.freedesktop.Notifications"));
}

QList<QJsonObject> recordedNotifications(const QString& record)
{
    return recordedCalls(record);
}

}  // namespace CorvaneTest
