#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into a
// Qt signal on the thread that watches them. A signal handler may do almost
// nothing, so it only writes the signal's number into a pipe whose other end
// the event loop reads. One watcher per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives the signals back their default action.
    ~TerminationSignals() override;

    // False when the pipe or the handlers cannot be set up, or another watcher exists.
    bool watch();

signals:
    void received(int signalNumber);

private:
    void readPipe();
    void stopWatching(void (*restored)(int));

    std::unique_ptr<QSocketNotifier> m_notifier;
};
