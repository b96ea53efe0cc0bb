#pragma once

#include <QList>
#include <QString>

#include <chrono>

// The suite's programs that run for this user. Each program enters itself at
// start-up (bundle identifier, name, process id) in a folder of the user's
// private folder; an entry whose process has ended, or whose id now belongs to
// another process, counts as gone.
struct RunningProgram {
    QString bundleIdentifier;
    QString name;
    qint64 pid = 0;
    quint64 startTime = 0;

    bool operator==(const RunningProgram&) const = default;
};

class RunningPrograms {
public:
    RunningPrograms() = delete;

    static QString registryFolder();
    // Enters the calling process; false when the entry cannot be written.
    static bool registerCurrentProcess(const QString& bundleIdentifier, const QString& name);
    static void unregisterCurrentProcess();

    // The programs whose processes still run, in no particular order.
    static QList<RunningProgram> list();
    // Asks the program to end (a normal termination request); false when its
    // process is gone or the request could not be sent.
    static bool requestTermination(const RunningProgram& program);
    // Waits until the program's process has gone; false when it still runs
    // after `patience`.
    static bool waitForEnd(const RunningProgram& program, std::chrono::milliseconds patience);
};
