#include "Support/FakeNotificationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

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
    QFile file(m_record);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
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
    QFile file(record);
    QList<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    return calls;
}

}  // namespace CorvaneTest
