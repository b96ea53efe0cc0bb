#pragma once

#include <QDBusContext>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include <sys/types.h>

namespace CorvaneTest {

// The processes whose notices are a test's: the test's process, every process
// it started, and any process started with the test's home (a program that
// the test's program started detached). The session bus is shared by the
// tests that run side by side, so a notice of another test's program reaches
// whichever service holds the name.
struct NoticeSenders {
    pid_t owner = 0;
    QString home;

    // The test of this process, with its home of the moment.
    static NoticeSenders ofThisProcess();
    // The test that started this process (a fake service in a child mode).
    static NoticeSenders ofParentProcess();

    bool includes(pid_t sender) const;
};

// Plays the desktop's notification service: each Notify call of the senders
// becomes one JSON line of the record, with the sender's process id; the
// calls of other processes are answered and not recorded. It announces the
// capabilities it is given, none by default.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // No senders: every call is recorded.
    explicit FakeNotificationServer(QString record, QStringList capabilities = {},
                                    std::optional<NoticeSenders> senders = NoticeSenders::ofThisProcess())
        : m_record(std::move(record)), m_capabilities(std::move(capabilities)), m_senders(std::move(senders))
    {
    }

public slots:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    pid_t senderProcess() const;

    QString m_record;
    QStringList m_capabilities;
    std::optional<NoticeSenders> m_senders;
    uint m_lastId = 0;
};

// The body of a child mode: serves the notifications of the test that started
// this process on the session bus into the record, printing "ready" once it
// has the service's name.
int serveNotifications(const QString& record, const QStringList& capabilities = {});

// As serveNotifications, recording every sender's notices.
int serveEveryonesNotifications(const QString& record);

QList<QJsonObject> recordedNotifications(const QString& record);

}  // namespace CorvaneTest
