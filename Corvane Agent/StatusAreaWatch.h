#pragma once

#include <QDBusServiceWatcher>
#include <QObject>

// Tells when the desktop has a status area for the agent's item: a
// StatusNotifierWatcher on the session bus with a host (a panel that shows
// the items) registered with it, or else an X tray. A panel that starts after
// the agent, or starts again, is seen when it comes.
//
// Qt asks only once per process whether a StatusNotifierItem host exists and
// keeps that answer for good; asked before the panel is up, it would never
// show the item. So the agent makes its tray icon only once this has seen a
// status area.
class StatusAreaWatch : public QObject {
    Q_OBJECT
public:
    explicit StatusAreaWatch(QObject* parent = nullptr);

    // Watches from now on; true when there is a status area already.
    bool start();

signals:
    // A status area appeared (again).
    void appeared();

private slots:
    void hostRegistered();

private:
    void watcherRegistered();
    // Whether the watcher on the bus has a host registered.
    bool watcherHasHost() const;

    QDBusServiceWatcher m_watcher;
};
