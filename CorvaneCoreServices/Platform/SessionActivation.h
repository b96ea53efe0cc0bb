#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Tells when this user's login session becomes the active one again, as when
// the user switches back to it from another user's session. It follows the
// "Active" property of logind's object for the session on the system bus;
// where there is no system bus or logind knows no session of this process,
// it never tells.
class SessionActivation : public QObject {
    Q_OBJECT
public:
    explicit SessionActivation(QObject* parent = nullptr);
    // Follows the session on `bus` instead of the system bus.
    explicit SessionActivation(QDBusConnection bus, QObject* parent = nullptr);

    bool isWatching() const { return m_watching; }

signals:
    void becameActive();

private slots:
    void onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void watch();
    bool readActive() const;

    QDBusConnection m_bus;
    QString m_sessionPath;
    bool m_active = false;
    bool m_watching = false;
};
