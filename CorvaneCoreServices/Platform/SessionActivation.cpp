/*
 * Asks logind for the session, follows its Active property over D-Bus and emits becameActive()
 * when that turns from false to true. watch() runs once, during construction, and leaves the
 * object idle when the bus or the session is missing. From then on PropertiesChanged signals drive
 * it, each compared with the last known state in m_active.
 */
#include "Platform/SessionActivation.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActive = QStringLiteral("Active");

}  // namespace

SessionActivation::SessionActivation(QObject* parent) : SessionActivation(QDBusConnection::systemBus(), parent) {}

SessionActivation::SessionActivation(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    watch();
}

void SessionActivation::watch()
{
    if (!m_bus.isConnected())
        return;
    // "auto" is the caller's own session, or else the user's graphical one:
    // an agent started by the user's service manager runs outside any session.
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManagerInterface,
                                                       QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    const QDBusReply<QDBusObjectPath> session = m_bus.call(call);
    if (!session.isValid())
        return;
    m_sessionPath = session.value().path();
    // Subscribed before the first read, so a change between the two still arrives as a signal; the
    // other order could lose it.
    m_watching = m_bus.connect(kLogind, m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Only sets the starting point: a session already active at construction is not announced.
    m_active = readActive();
}

bool SessionActivation::readActive() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, m_sessionPath, kProperties, QStringLiteral("Get"));
    call << kSessionInterface << kActive;
    const QDBusReply<QDBusVariant> active = m_bus.call(call);
    // A failed read counts as inactive, so the next report of an active session is announced.
    return active.isValid() && active.value().variant().toBool();
}

void SessionActivation::onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                            const QStringList& invalidated)
{
    // The signal is shared by all interfaces of the object, so changes of others are dropped here.
    if (interfaceName != kSessionInterface)
        return;
    bool active = m_active;
    if (changed.contains(kActive))
        active = changed.value(kActive).toBool();
    else if (invalidated.contains(kActive))
        active = readActive();
    else
        return;
    // Repeated reports of true stay silent, and a change to false is only stored. The new state is
    // stored before the signal goes out, so a slot that leads back here compares against it.
    const bool becomesActive = active && !m_active;
    m_active = active;
    if (becomesActive)
        emit becameActive();
}
