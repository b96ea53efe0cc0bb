/*
 * Looks accounts up in the user database and runs work with their rights in a forked child. In
 * run() the child quiets its streams, drops its ids through dropTo(), does the work and sends the
 * encoded outcome through a pipe; the parent reads that to the end, then reaps the child. As the
 * ids change only in the child, the parent keeps its own.
 */
#include "UserAccount.h"

#include "StreamIO.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using NoFollowFiles::Outcome;

void quietStandardStreams()
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
}

// An outcome crosses from the child as its result's number and its message.
QByteArray encode(const Outcome& outcome) { return QByteArray::number(int(outcome.result)) + outcome.message.toUtf8(); }

// "1abc" gives result 1 with the message "abc". A child that died before writing leaves no bytes,
// which counts as failure, as does a result number above 2.
Outcome decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes[0] < '0' || bytes[0] > '2')
        return Outcome::failed(QStringLiteral("The work as the user did not finish"));
    return {Outcome::Result(bytes[0] - '0'), QString::fromUtf8(bytes.mid(1))};
}

}  // namespace

std::optional<UserAccount> UserAccount::forUid(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so 16384 bytes become 32768 and so on; another error
    // ends the loop with `found` null.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return std::nullopt;
    // The strings are copied because the entry points into `buffer`, which goes away on return.
    return UserAccount{found->pw_uid, found->pw_gid, QByteArray(found->pw_name), QString::fromLocal8Bit(found->pw_dir)};
}

namespace UserProcess {

bool dropTo(const UserAccount& account)
{
    // Groups come first and the user id last: once the user id is dropped, the process may no
    // longer change its groups. If the full group list cannot be set, the primary group alone will
    // do.
    if (::initgroups(account.name.constData(), account.gid) != 0 && ::setgroups(1, &account.gid) != 0)
        return false;
    if (::setresgid(account.gid, account.gid, account.gid) != 0 || ::setresuid(account.uid, account.uid, account.uid) != 0)
        return false;
    uid_t real = 0, effective = 0, saved = 0;
    ::getresuid(&real, &effective, &saved);
    // Root must be out of reach for good, not merely set aside.
    return real == account.uid && effective == account.uid && saved == account.uid &&
        (account.uid == 0 || ::setuid(0) != 0);
}

Outcome run(const UserAccount& account, const std::function<Outcome()>& work)
{
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0)
        return Outcome::failedWithErrno();
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Taken before the close() calls, which could overwrite errno.
        const Outcome failure = Outcome::failedWithErrno();
        ::close(result[0]);
        ::close(result[1]);
        return failure;
    }
    if (pid == 0) {
        ::close(result[0]);
        quietStandardStreams();
        if (!dropTo(account))
            ::_exit(1);
        StreamIO::writeAll(result[1], encode(work()));
        ::_exit(0);
    }
    ::close(result[1]);
    // The end is seen only because the parent closed its own write end first. Reading before
    // waiting also keeps a child whose answer overfills the pipe from blocking for good.
    const QByteArray answer = StreamIO::readToEnd(result[0]);
    ::close(result[0]);
    int status = 0;
    // Reaps the child so that no zombie stays; the outcome comes from the answer alone, not from
    // the exit status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return decode(answer);
}

}  // namespace UserProcess
