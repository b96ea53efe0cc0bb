#include "Platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kKillGraceMs = 5000;

// The argument vector of a start, made before the fork: the children may not allocate.
class ExecVector {
public:
    ExecVector(const QString& path, const QStringList& arguments)
    {
        m_words.push_back(QFile::encodeName(path));
        for (const QString& argument : arguments)
            m_words.push_back(argument.toLocal8Bit());
        for (QByteArray& word : m_words)
            m_pointers.push_back(word.data());
        m_pointers.push_back(nullptr);
    }
    const char* path() const { return m_pointers.front(); }
    char* const* argv() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_words;
    std::vector<char*> m_pointers;
};

void writeAll(int fd, const void* data, size_t size)
{
    while (::write(fd, data, size) < 0 && errno == EINTR) {
    }
}

// Marks every descriptor above the standard streams close-on-exec; the report
// pipe already is, and must stay open until the exec.
void closeOnExecAbove(int lowest, rlim_t limit)
{
    if (::syscall(SYS_close_range, unsigned(lowest), ~0U, unsigned(CLOSE_RANGE_CLOEXEC)) == 0)
        return;
    for (rlim_t fd = rlim_t(lowest); fd < limit; ++fd)
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
}

// The program, in a session of its own, gets nothing of this process but its
// environment: the null device as its standard streams (it keeps its own log
// files), no other descriptor, and no blocked signal. Runs between fork and
// exec: async-signal-safe calls only.
[[noreturn]] void execDetached(const ExecVector& exec, int nullDevice, int report, rlim_t limit)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(nullDevice, STDIN_FILENO) >= 0 && ::dup2(nullDevice, STDOUT_FILENO) >= 0 &&
        ::dup2(nullDevice, STDERR_FILENO) >= 0) {
        closeOnExecAbove(STDERR_FILENO + 1, limit);
        ::execv(exec.path(), exec.argv());
    }
    const int failure = errno;
    writeAll(report, &failure, sizeof failure);
    ::_exit(127);
}

// Reads exactly `size` bytes; false at an early end.
bool readAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// A program named without a folder is looked for on the search path, as a shell would.
QString executableOf(const QString& program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

void reap(QProcess& process)
{
    process.kill();
    process.waitForFinished(kKillGraceMs);
}

}  // namespace

ProcessResult ProcessRunner::run(const QString& program, const QStringList& arguments,
                                 std::optional<std::chrono::milliseconds> deadline,
                                 const QByteArray& standardInput)
{
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return result;
    result.started = true;

    if (!standardInput.isEmpty())
        process.write(standardInput);
    process.closeWriteChannel();

    const int waitMs = deadline ? int(deadline->count()) : -1;
    if (!process.waitForFinished(waitMs)) {
        result.timedOut = true;
        reap(process);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

std::optional<qint64> ProcessRunner::startDetached(const QString& program, const QStringList& arguments)
{
    const QString path = executableOf(program);
    if (path.isEmpty())
        return std::nullopt;
    const ExecVector exec(path, arguments);
    rlimit limit{};
    const rlim_t descriptors = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                   ? limit.rlim_cur
                                   : rlim_t(65536);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The middle process leaves at once, so the program is nobody's child here
    // and is reaped by the system when it ends.
    const pid_t middle = nullDevice < 0 ? -1 : ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0)
            execDetached(exec, nullDevice, report[1], descriptors);
        writeAll(report[1], &started, sizeof started);
        ::_exit(0);
    }
    ::close(report[1]);
    if (nullDevice >= 0)
        ::close(nullDevice);
    std::optional<qint64> result;
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_t started = -1;
        int failure = 0;
        // After the pid, the pipe ends without a word once the exec succeeded.
        if (readAll(report[0], &started, sizeof started) && started > 0 &&
            !readAll(report[0], &failure, sizeof failure))
            result = started;
    }
    ::close(report[0]);
    return result;
}
