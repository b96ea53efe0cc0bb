#include "OtherSessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <systemd/sd-login.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace OtherSessions {

namespace {

// The kernel's name of a process: the file name of what it runs, cut at 15 bytes.
constexpr qsizetype kNameLimit = 15;

// Whether the process runs the executable. The executable of another user's
// process is hidden; its name, which the kernel takes from the file it runs,
// is not, and unlike the command line it is no text the starter chose.
bool runs(const QString& pid, const QByteArray& executable, const QByteArray& name)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName("/proc/" + pid + "/exe").constData(), target, sizeof target - 1);
    if (length > 0) {
        const QByteArray running(target, length);
        return running == executable || running == executable + " (deleted)";
    }
    QFile comm("/proc/" + pid + "/comm");
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name.left(kNameLimit))
        return false;
    // The suite starts its programs by their installed path: a bare name is
    // any program of that name, of anyone's, anywhere on the machine.
    QFile commandLine("/proc/" + pid + "/cmdline");
    if (!commandLine.open(QIODevice::ReadOnly))
        return false;
    const QByteArray arguments = commandLine.readAll();
    return arguments.left(arguments.indexOf('\0')) == executable;
}

std::optional<uid_t> realUser(const QString& pid)
{
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:"))
            return uid_t(line.mid(4).simplified().split(' ').value(0).toULong());
    }
    return std::nullopt;
}

// The logind session of a process; none without logind, or for a process
// outside every session (a service of the user's systemd).
std::optional<QByteArray> sessionOf(pid_t pid)
{
    char* session = nullptr;
    if (sd_pid_get_session(pid, &session) < 0 || !session)
        return std::nullopt;
    const QByteArray name(session);
    std::free(session);
    return name;
}

}  // namespace

bool runsElsewhere(const QString& executable)
{
    const QByteArray path = QFile::encodeName(executable);
    const QByteArray name = QFile::encodeName(QFileInfo(executable).fileName());
    const std::optional<QByteArray> ownSession = sessionOf(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        if (!runs(entry, path, name))
            continue;
        const std::optional<uid_t> uid = realUser(entry);
        if (!uid)
            continue;
        if (*uid != ::getuid())
            return true;
        const std::optional<QByteArray> session = sessionOf(pid);
        if (ownSession && session && *session != *ownSession)
            return true;
    }
    return false;
}

}  // namespace OtherSessions
