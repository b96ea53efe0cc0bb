#pragma once

#include <QObject>
#include <QString>

class QDBusServiceWatcher;

// The presence of a program of the suite that runs once per user, told by its
// name on the session bus: the program takes its bundle identifier as a bus
// name once it runs, and the bus gives the name up the moment the process
// ends, however it ends. A program that follows another asks the
// running-programs registry again only when the name changes owner.
class ProgramPresence : public QObject {
    Q_OBJECT
public:
    // Takes the name for the calling process; false without a session bus or
    // while another process holds it.
    static bool announce(const QString& bundleIdentifier);

    // Follows the owner of the program's name. Lives on a thread with an event
    // loop, which delivers the change notices.
    explicit ProgramPresence(const QString& bundleIdentifier, QObject* parent = nullptr);
    ~ProgramPresence() override;

    // False without a session bus: then no change is ever told.
    bool isWatching() const { return m_watcher != nullptr; }

signals:
    // The program started or ended.
    void changed();

private:
    QDBusServiceWatcher* m_watcher = nullptr;
};
