#include "Support/FakeNotificationService.h"

#include "Support/CallRecord.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>

#include <cstdio>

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

int serveNotifications(const QString& record)
{
    FakeNotificationServer server(record);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications"))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

QList<QJsonObject> recordedNotifications(const QString& record)
{
    return recordedCalls(record);
}

}  // namespace CorvaneTest
