#include "Platform/DistributedNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kPath = QStringLiteral("/com/corvane/DistributedNotifications");
const QString kInterface = QStringLiteral("com.corvane.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");

}  // namespace

DistributedNotifications::DistributedNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_observing = bus.isConnected() &&
                  bus.connect(QString(), kPath, kInterface, kMember, this, SLOT(onSignal(QString, QString)));
}

DistributedNotifications::~DistributedNotifications()
{
    if (m_observing)
        QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface, kMember, this,
                                                 SLOT(onSignal(QString, QString)));
}

bool DistributedNotifications::isObserving() const { return m_observing; }

bool DistributedNotifications::post(const QString& name, const QString& object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, kMember);
    message << name << object;
    if (!bus.send(message))
        return false;
    // Sending only queues the signal; a program that posts and then quits would
    // lose it. A round trip to the bus returns after the queue has been written.
    return bus.interface() && bus.interface()->isServiceRegistered(bus.baseService()).isValid();
}

void DistributedNotifications::onSignal(const QString& name, const QString& object) { emit received(name, object); }
