#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>



// Tells when one process ends, through a process descriptor: a later process
// that gets the same id is never taken for it. Lives on the thread that starts
// it, which must run an event loop.
class ProcessEndWatch : public QObject {
    Q_OBJECT
public:
    ProcessEndWatch() = default;
    ~ProcessEndWatch() override;
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    // False for an id below 1, a process that is gone already, or one whose
    // start time (clock ticks after boot; 0 when unknown) is not `startTime`.
    // One that has ended but waits to be reaped is told ended at once.
    bool start(qint64 pid, quint64 startTime = 0);
    bool isWatching() const { return m_notifier != nullptr; }
    // Asks the watched process to end (SIGTERM through its descriptor).
    bool terminate() const;
    void stop();

signals:
    void ended();

private:
    void processEnded();

    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
