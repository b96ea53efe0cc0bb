#include "Platform/DistributedNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kPath = QStringLiteral("/com/corvane/DistributedNotifications");
const QString kInterface = QStringLiteral("com.corvane.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");

// The bus takes a connection's messages in order, so after a round trip every
// message sent before it has arrived there: the match rule of a new observer,
// or a signal of a program that quits right after posting.
bool roundTrip(QDBusConnection& bus)
{
    return bus.interface() && bus.interface()->isServiceRegistered(bus.baseService()).isValid();
}

}  // namespace

DistributedNotifications::DistributedNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_observing = bus.isConnected() &&
                  bus.connect(QString(), kPath, kInterface, kMember, this, SLOT(onSignal(QString, QString))) &&
                  roundTrip(bus);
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
    return bus.send(message) && roundTrip(bus);
}

void DistributedNotifications::onSignal(const QString& name, const QString& object) { emit received(name, object); }
