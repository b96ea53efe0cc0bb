#include "PeerCheck.h"

#include "HelperLog.h"
#include "RemoteProcessProtocol.h"
#include "UninstallPaths.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Found {
    std::optional<PeerCheck::Peer> peer;
    QString reason;
    QString executable;
};

QString installedUninstaller(const QString& systemRoot)
{
    return UninstallPaths::absolute(UninstallPaths::installedUninstaller(), {systemRoot, {}});
}

std::optional<uid_t> pkexecUid()
{
    const QByteArray text = qgetenv("PKEXEC_UID");
    bool ok = false;
    const qulonglong uid = text.toULongLong(&ok);
    if (!ok || uid >= qulonglong(UINT_MAX))
        return std::nullopt;
    return uid_t(uid);
}

QString executableOf(pid_t pid)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

// The real and effective user ids of a process, from its status.
std::optional<std::pair<uid_t, uid_t>> userIdsOf(pid_t pid)
{
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() >= 2)
            return std::pair(uid_t(ids[0].toULong()), uid_t(ids[1].toULong()));
    }
    return std::nullopt;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The process at the other end of the conversation's socket, as the kernel
// recorded it; none when the conversation is no socket of its own.
std::optional<ucred> socketPeer(int connection, QString* reason)
{
    struct stat in, out;
    if (::fstat(connection, &in) != 0 || !S_ISSOCK(in.st_mode)) {
        *reason = QStringLiteral("the conversation is no socket");
        return std::nullopt;
    }
    if (::fstat(STDOUT_FILENO, &out) != 0 || out.st_ino != in.st_ino || out.st_dev != in.st_dev) {
        *reason = QStringLiteral("the answers go elsewhere than the requests come from");
        return std::nullopt;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    const int on = 1;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        ::setsockopt(connection, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        *reason = QStringLiteral("the socket names no peer");
        return std::nullopt;
    }
    return peer;
}

Found examine(const QString& systemRoot, int connection)
{
    Found found;
    const pid_t parent = ::getppid();
    const std::optional<ucred> peer = socketPeer(connection, &found.reason);
    if (!peer)
        return found;
    const std::optional<uid_t> expectedUid = pkexecUid();
    const QString expected = installedUninstaller(systemRoot);
    found.executable = executableOf(parent);
    struct stat installed, running;
    const QByteArray runningLink = "/proc/" + QByteArray::number(parent) + "/exe";
    const auto ids = userIdsOf(parent);
    if (parent <= 1)
        found.reason = QStringLiteral("no parent process");
    else if (peer->pid != parent)
        found.reason = "the socket's other end is process " + QString::number(peer->pid) + ", not the parent process";
    else if (!expectedUid)
        found.reason = QStringLiteral("not started through pkexec: no PKEXEC_UID");
    else if (::lstat(QFile::encodeName(expected).constData(), &installed) != 0 || !S_ISREG(installed.st_mode))
        found.reason = "the uninstaller is not installed at " + expected;
    else if (installed.st_uid != 0 || (installed.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        found.reason = "the installed uninstaller " + expected + " may be changed by others than root";
    else if (found.executable != expected || ::stat(runningLink.constData(), &running) != 0 || !sameFile(installed, running))
        found.reason = "the parent process runs " + found.executable + ", not " + expected;
    else if (!ids || ids->first != *expectedUid || ids->second != *expectedUid || peer->uid != *expectedUid)
        found.reason = QStringLiteral("the parent process runs as another user than the one pkexec named");
    // Read last: a parent that ended meanwhile has handed its child to another process.
    else if (::getppid() != parent)
        found.reason = QStringLiteral("the parent process has ended");
    else
        found.peer = PeerCheck::Peer{parent, *expectedUid, running.st_dev, running.st_ino};
    return found;
}

}  // namespace

std::optional<PeerCheck::Peer> PeerCheck::connectionIsValid(const QString& systemRoot, HelperLog& log, int connection)
{
    const Found found = examine(systemRoot, connection);
    log.system("Expected peer: the parent process running " + installedUninstaller(systemRoot) + " as uid " +
               QString::fromLocal8Bit(qgetenv("PKEXEC_UID")));
    log.system("Peer: process " + QString::number(::getppid()) + " running " + found.executable);
    if (!found.peer) {
        log.system("Refusing the peer: " + found.reason);
        log.system(QLatin1String(RemoteProcessProtocol::kRefusal));
        return std::nullopt;
    }
    log.system(QStringLiteral("Certificates match!"));
    return found.peer;
}

bool PeerCheck::stillServes(const Peer& peer)
{
    struct stat running;
    const QByteArray runningLink = "/proc/" + QByteArray::number(peer.pid) + "/exe";
    const auto ids = userIdsOf(peer.pid);
    const bool same = ::stat(runningLink.constData(), &running) == 0 && running.st_dev == peer.device &&
        running.st_ino == peer.inode && ids && ids->first == peer.uid && ids->second == peer.uid;
    return same && ::getppid() == peer.pid;
}

ssize_t PeerCheck::receive(int connection, char* buffer, size_t size, const Peer& peer, std::optional<pid_t>* foreign)
{
    iovec data{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    if (received <= 0)
        return received;
    // The kernel names the sender of each piece it hands over; a piece without a name is refused too.
    std::optional<ucred> sender;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            sender = credentials;
        }
    }
    if (sender && sender->pid == peer.pid && sender->uid == peer.uid)
        return received;
    *foreign = sender ? sender->pid : 0;
    return 0;
}
