#include "PeerCheck.h"

#include "HelperLog.h"
#include "HelperProtocol.h"
#include "UninstallPaths.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

Found examine(const QString& systemRoot)
{
    Found found;
    const pid_t parent = ::getppid();
    const std::optional<uid_t> expectedUid = pkexecUid();
    const QString expected = installedUninstaller(systemRoot);
    found.executable = executableOf(parent);
    struct stat installed, running;
    const QByteArray runningLink = "/proc/" + QByteArray::number(parent) + "/exe";
    const auto ids = userIdsOf(parent);
    if (parent <= 1)
        found.reason = QStringLiteral("no parent process");
    else if (!expectedUid)
        found.reason = QStringLiteral("not started through pkexec: no PKEXEC_UID");
    else if (::lstat(QFile::encodeName(expected).constData(), &installed) != 0 || !S_ISREG(installed.st_mode))
        found.reason = "the uninstaller is not installed at " + expected;
    else if (installed.st_uid != 0 || (installed.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        found.reason = "the installed uninstaller " + expected + " may be changed by others than root";
    else if (found.executable != expected || ::stat(runningLink.constData(), &running) != 0 || !sameFile(installed, running))
        found.reason = "the parent process runs " + found.executable + ", not " + expected;
    else if (!ids || ids->first != *expectedUid || ids->second != *expectedUid)
        found.reason = QStringLiteral("the parent process runs as another user than the one pkexec named");
    // Read last: a parent that ended meanwhile has handed its child to another process.
    else if (::getppid() != parent)
        found.reason = QStringLiteral("the parent process has ended");
    else
        found.peer = PeerCheck::Peer{parent, *expectedUid, running.st_dev, running.st_ino};
    return found;
}

}  // namespace

std::optional<PeerCheck::Peer> PeerCheck::check(const QString& systemRoot, HelperLog& log)
{
    const Found found = examine(systemRoot);
    log.system("Expected peer: the parent process running " + installedUninstaller(systemRoot) + " as uid " +
               QString::fromLocal8Bit(qgetenv("PKEXEC_UID")));
    log.system("Peer: process " + QString::number(::getppid()) + " running " + found.executable);
    if (!found.peer) {
        log.system("Refusing the peer: " + found.reason);
        log.system(QLatin1String(HelperProtocol::kRefusal));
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
