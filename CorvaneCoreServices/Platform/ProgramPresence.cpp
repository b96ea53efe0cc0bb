#include "Platform/ProgramPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

bool ProgramPresence::announce(const QString& bundleIdentifier)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.registerService(bundleIdentifier);
}

ProgramPresence::ProgramPresence(const QString& bundleIdentifier, QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    m_watcher = new QDBusServiceWatcher(bundleIdentifier, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &ProgramPresence::changed);
    // The bus takes a connection's messages in order: once this question has
    // its answer, the watch's match rule is in place, and no change after the
    // return goes untold.
    bus.interface()->isServiceRegistered(bundleIdentifier);
}

ProgramPresence::~ProgramPresence() = default;
