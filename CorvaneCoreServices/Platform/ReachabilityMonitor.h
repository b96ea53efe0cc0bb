#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// Follows the machine's network connection and says when it changes, for a
// program that must react to losing and regaining the network. Made and used
// on one thread, whose event loop delivers the change notices.
class ReachabilityMonitor : public QObject {
    Q_OBJECT
public:
    // The states a connection can be in; the first two count as offline.
    enum class Connection { NotReachable, Unavailable, WiFi, Cellular };

    using QObject::QObject;

    static bool isOnline(Connection connection)
    {
        return connection == Connection::WiFi || connection == Connection::Cellular;
    }

    virtual Connection connection() const = 0;
    // Begins the change notices; false when they cannot be had.
    virtual bool startNotifier() = 0;
    virtual void stopNotifier() = 0;

signals:
    // The connection went online or offline; connection() tells which.
    void reachabilityChanged();
};

// The monitor of the machine: online while it has a usable default route
// (Reachability::hasDefaultRoute), which every link but a mobile one reports
// as Wi-Fi, as the suite's other platforms do. The kernel announces changes of
// links, addresses and routes on a routing socket; each burst of them is
// weighed once, after the tables have settled, and only a change between
// online and offline is passed on.
class DefaultRouteMonitor : public ReachabilityMonitor {
    Q_OBJECT
public:
    explicit DefaultRouteMonitor(QObject* parent = nullptr);
    ~DefaultRouteMonitor() override;

    Connection connection() const override;
    bool startNotifier() override;
    void stopNotifier() override;

private:
    void drain();
    void weigh();

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle;
    bool m_online = false;
};
