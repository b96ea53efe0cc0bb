#include "OtherSessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <systemd/sd-login.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace OtherSessions {

namespace {

QByteArray firstArgument(const QString& pid)
{
    QFile file("/proc/" + pid + "/cmdline");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    return content.left(content.indexOf('\0'));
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
        const QByteArray started = firstArgument(entry);
        if (started != path && started != name)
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
