#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace CorvaneTest {

// Plays the desktop's notification service: each Notify call becomes one JSON
// line of the record. It announces the capabilities it is given, none by default.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationServer(QString record, QStringList capabilities = {})
        : m_record(std::move(record)), m_capabilities(std::move(capabilities))
    {
    }

public slots:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    QString m_record;
    QStringList m_capabilities;
    uint m_lastId = 0;
};

// The body of a child mode: serves notifications on the session bus into the
// record, printing "ready" once it has the service's name.
int serveNotifications(const QString& record, const QStringList& capabilities = {});

QList<QJsonObject> recordedNotifications(const QString& record);

}  // namespace CorvaneTest
