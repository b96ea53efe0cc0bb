// A stand-in for pkexec in the helper's tests, installed by a test as a
// root-owned set-user-id copy. Like pkexec it runs its first argument as root
// with a clean environment that names the caller in PKEXEC_UID; it asks no
// password. It appends its arguments to <its own path>.record, one per line
// and an empty line after them.
//
// What the tests need besides: CORVANE_TEST_PKEXEC_UID names another user
// than the caller; CORVANE_TEST_PKEXEC_REFUSE makes it end as pkexec does when
// the administrator's password was not given, running nothing; the test users of NSS_WRAPPER_PASSWD reach the helper,
// which the dynamic loader would otherwise drop for a set-user-id program; and
// the sanitizers' settings pass.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <grp.h>
#include <unistd.h>

namespace {

void record(int argc, char** argv)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    const std::string path = std::string(self, size_t(length)) + ".record";
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        for (int i = 1; i < argc; ++i)
            std::fprintf(file, "%s\n", argv[i]);
        std::fprintf(file, "\n");
        std::fclose(file);
    }
}

void keep(std::vector<std::string>& environment, const char* name)
{
    if (const char* value = std::getenv(name))
        environment.push_back(std::string(name) + '=' + value);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 127;
    record(argc, argv);
    if (std::getenv("CORVANE_TEST_PKEXEC_REFUSE"))
        return 126;
    const char* named = std::getenv("CORVANE_TEST_PKEXEC_UID");
    std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                         "PKEXEC_UID=" + (named ? std::string(named) : std::to_string(::getuid()))};
    keep(environment, "LANG");
    keep(environment, "NSS_WRAPPER_PASSWD");
    keep(environment, "NSS_WRAPPER_GROUP");
    // So that a sanitizer build of the helper runs with the test's settings.
    keep(environment, "ASAN_OPTIONS");
    keep(environment, "UBSAN_OPTIONS");
    if (std::getenv("NSS_WRAPPER_PASSWD"))
        environment.push_back("LD_PRELOAD=" CORVANE_NSS_WRAPPER_LIBRARY);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0 || ::chdir("/") != 0)
        return 126;
    ::execve(argv[1], argv + 1, envp.data());
    return 127;
}
