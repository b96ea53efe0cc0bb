#pragma once

#include <QList>
#include <QString>

#include <optional>

// Questions about processes and their open files, answered from /proc (what
// lsof and ps read) without starting any program. Names are matched as fixed
// text, never as patterns. Processes of other users are seen only as far as
// the kernel lets this process read them.
class ProcessProbe {
public:
    ProcessProbe() = delete;

    // Whether any file the process has open, mapped or runs in has a path that
    // contains `fileName`. False for a process that does not exist.
    static bool holdsFileNamed(qint64 pid, const QString& fileName);
    // The processes that hold the file at `path` open (the same file, whatever
    // name they opened it by); none when nothing exists at the path.
    static QList<qint64> processesHoldingFile(const QString& path);
    // How many processes show `text` in their line of the full process list
    // (owner, process ids and command line); lines that contain "grep" do not count.
    static int countProcessesListedWith(const QString& text);

    // The children of the process, their children and so on, by the parent ids
    // of the process table; none for a process without any.
    static QList<qint64> descendants(qint64 pid);

    // When the process started, in clock ticks after boot; none when it does not exist.
    static std::optional<quint64> startTime(qint64 pid);

    // The machine's hardware name, as `uname -m` prints it.
    static QString machineArchitecture();
    // The processor's model name from the kernel's processor table; empty when it has none.
    static QString processorName();
};
