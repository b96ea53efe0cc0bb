/*
 * Forks a child that gives up root, runs the step and reports its answer through the exit code,
 * while the parent waits and then takes the home back.
 */
#include "Support/Unprivileged.h"

#include "Support/TestHome.h"

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CorvaneTest {

namespace {

constexpr uid_t kFallbackUid = 65534;  // nobody

struct Account {
    uid_t uid;
    gid_t gid;
};

Account unprivilegedAccount()
{
    if (const passwd* pw = ::getpwnam("nobody"))
        return {pw->pw_uid, pw->pw_gid};
    return {kFallbackUid, kFallbackUid};
}

}  // namespace

bool runAsUnprivilegedUser(const std::function<bool()>& step)
{
    const bool root = ::geteuid() == 0;
    const Account account = unprivilegedAccount();
    if (root)
        currentHome().giveTo(account.uid, account.gid);

    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The child leaves by _exit, so it runs none of the parent's exit handlers or static
    // destructors.
    if (pid == 0) {
        // The groups go first: after setuid the process may no longer change them.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
            ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (root)
        currentHome().giveTo(0, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace CorvaneTest
