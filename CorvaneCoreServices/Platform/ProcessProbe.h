#pragma once

#include <QByteArray>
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

    // What the last search of a process for a file name found, kept by a
    // caller that asks about the same process at every poll: the descriptor
    // that named the file, looked at first the next time, and whether the
    // memory map named it, with what shows that the map may have changed since
    // (the process's start, its mapped size and its descriptors). The map is
    // the costliest thing the kernel makes of a process.
    struct NameSearch {
        QByteArray fileName;
        // The file's path with its links resolved; empty while it could not be resolved.
        QByteArray realPath;
        qint64 pid = 0;
        // The file's device and inode when a file, not a name, was looked for.
        quint64 device = 0;
        quint64 inode = 0;
        int namingDescriptor = -1;
        bool mapSearched = false;
        quint64 startTicks = 0;
        // Whether the last search read the process's start: then `startTicks` is what it read.
        bool startRead = false;
        quint64 virtualSize = 0;
        QList<int> descriptors;
        bool mapNamesFile = false;
    };

    // Whether any file the process has open, mapped or runs in has a path that
    // contains `fileName`. False for a process that does not exist. With
    // `lastSearch` less is read: the descriptor that named the file last time
    // is looked at first, and the map is searched again only when the
    // process's start, mapped size or descriptors changed (so a file mapped,
    // and its descriptor closed, between two searches goes unseen only if the
    // mapped size stays the same). `lastSearch` then describes this search.
    static bool holdsFileNamed(qint64 pid, const QString& fileName, NameSearch* lastSearch = nullptr);
    // Whether the process has the file at `path` open, mapped or runs in it:
    // by that very path, by the form the kernel gives the path once the file
    // was replaced or removed ("<path> (deleted)"), or as the same device and
    // inode. A file whose name merely contains the document's, such as an
    // editor's "<name>.saving", is another file. `lastSearch` as above.
    static bool holdsFile(qint64 pid, const QString& path, NameSearch* lastSearch = nullptr);
    // The processes that hold the file at `path` open (the same file, whatever
    // name they opened it by); none when nothing exists at the path.
    static QList<qint64> processesHoldingFile(const QString& path);
    // Whether a process has the file at `path` open for writing by a
    // descriptor; false when nothing exists at the path. Mappings are not
    // read: they cost the kernel far more than descriptors.
    static bool isOpenForWriting(const QString& path);
    // How many processes show `text` in their line of the full process list
    // (owner, process ids and command line); lines that contain "grep" do not count.
    static int countProcessesListedWith(const QString& text);

    // This user's processes that run the executable at `executablePath`, also
    // one whose file has been deleted or replaced since it started.
    static QList<qint64> processesRunning(const QString& executablePath);

    // Whether the process belongs to this process's session: the same login
    // session and the same session bus, as far as the kernel tells either for
    // both (a session or bus that cannot be read does not set the two apart).
    static bool inThisSession(qint64 pid);

    // The children of the process, their children and so on, by the parent ids
    // of the process table; none for a process without any.
    static QList<qint64> descendants(qint64 pid);

    // When the process started, in clock ticks after boot; none when it does not
    // exist or has ended and waits only to be collected by its parent (a zombie).
    static std::optional<quint64> startTime(qint64 pid);
    // Whether a process of that id exists; cheaper than its start time.
    static bool exists(qint64 pid);
    // Whether the process that put its id into the name of the file at `path` still runs: this process, or one
    // of that id that started before the file last changed. False for an id that now names a process started
    // since, and for a file that is gone.
    static bool namerRuns(qint64 pid, const QString& path);

    // The machine's hardware name, as `uname -m` prints it.
    static QString machineArchitecture();
    // The processor's model name from the kernel's processor table; empty when it has none.
    static QString processorName();
};
