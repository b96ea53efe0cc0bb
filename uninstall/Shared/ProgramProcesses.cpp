/*
 * Finds one user's processes of one executable by walking /proc and holds each through a process
 * descriptor while it is signalled and awaited. Both public functions collect the descriptors with
 * the same search and close them again before they return. The calling process is left out, so a
 * program may look for its own executable without counting or ending itself.
 */
#include "ProgramProcesses.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ProgramProcesses {

namespace {

bool runs(pid_t pid, const QByteArray& executable, uid_t uid)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink() adds no null byte, so the length marks the end of the text. A failure, as for a
    // process that has just ended, gives an empty text.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    const QByteArray running(target, length > 0 ? length : 0);
    if (running != executable && running != executable + " (deleted)")
        return false;
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The line lists the real, effective, saved and file system ids between tabs; simplified()
    // makes the tabs blanks, so field 0 is the real id.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toULong() == uid;
    }
    return false;
}

// A process descriptor keeps its process: once it is open and the process
// still matches, the signal cannot reach another that took the same id.
std::vector<int> openMatching(const QByteArray& executable, uid_t uid)
{
    std::vector<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid() || !runs(pid, executable, uid))
            continue;
        const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
        if (descriptor < 0)
            continue;
        // Between the first check and the open the id may have passed to another process, so the
        // match is checked again with the descriptor held.
        if (runs(pid, executable, uid))
            found.push_back(descriptor);
        else
            ::close(descriptor);
    }
    return found;
}

}  // namespace

Ending terminate(const QString& executable, uid_t uid, std::chrono::milliseconds deadline)
{
    const std::vector<int> processes = openMatching(QFile::encodeName(executable), uid);
    std::vector<pollfd> waiting;
    for (const int descriptor : processes) {
        // Only processes that took the signal are awaited: one that ended just before counts in
        // `found` but not in `remaining`.
        if (::syscall(SYS_pidfd_send_signal, descriptor, SIGTERM, nullptr, 0) == 0)
            waiting.push_back({descriptor, POLLIN, 0});
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!waiting.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // A process descriptor becomes readable when its process ends. After an interruption the
        // time left is taken anew from the fixed end, so signals do not lengthen the wait.
        if (::poll(waiting.data(), waiting.size(), int(left.count())) < 0 && errno != EINTR)
            break;
        std::erase_if(waiting, [](const pollfd& process) { return process.revents != 0; });
    }
    for (const int descriptor : processes)
        ::close(descriptor);
    return {int(processes.size()), int(waiting.size())};
}

int count(const QString& executable, uid_t uid)
{
    const std::vector<int> processes = openMatching(QFile::encodeName(executable), uid);
    for (const int descriptor : processes)
        ::close(descriptor);
    return int(processes.size());
}

}  // namespace ProgramProcesses
