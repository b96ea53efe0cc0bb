/*
 * Turns the kernel's routing messages into one signal for each change between online and offline.
 * A readable socket leads to drain(), which empties it and starts the settle timer; the timer
 * leads to weigh(), which compares the fresh state with the last one known. startNotifier() and
 * stopNotifier() may be repeated.
 */
#include "Platform/ReachabilityMonitor.h"

#include "Platform/Reachability.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Long enough for the kernel to finish the tables that one change touches
// (a link going down takes its routes with it), short for a person.
constexpr std::chrono::milliseconds kSettleTime{150};

}  // namespace

DefaultRouteMonitor::DefaultRouteMonitor(QObject* parent)
    : ReachabilityMonitor(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleTime);
    connect(&m_settle, &QTimer::timeout, this, &DefaultRouteMonitor::weigh);
}

DefaultRouteMonitor::~DefaultRouteMonitor()
{
    stopNotifier();
}

ReachabilityMonitor::Connection DefaultRouteMonitor::connection() const
{
    return Reachability::hasDefaultRoute() ? Connection::WiFi : Connection::NotReachable;
}

bool DefaultRouteMonitor::startNotifier()
{
    if (m_socket >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_socket = fd;
    // Read after the bind, so a change during this reading is already queued on the socket and
    // gets weighed later.
    m_online = isOnline(connection());
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DefaultRouteMonitor::drain);
    return true;
}

void DefaultRouteMonitor::stopNotifier()
{
    m_settle.stop();
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void DefaultRouteMonitor::drain()
{
    // What the messages say does not matter: the tables are read afresh.
    char buffer[8192];
    while (::recv(m_socket, buffer, sizeof buffer, 0) > 0) {
    }
    // Starting a running timer restarts it, so a burst is weighed 150 ms after its last message.
    m_settle.start();
}

void DefaultRouteMonitor::weigh()
{
    const bool online = isOnline(connection());
    // Moving from one working interface to another ends here without a signal.
    if (online == m_online)
        return;
    m_online = online;
    emit reachabilityChanged();
}
