/*
 * Starts a child with fork and execve, its standard streams on pipes, and follows it from a
 * watcher thread. A status pipe tells the parent whether the exec succeeded before the watcher
 * starts. The watcher collects output, reaps the child and signals one condition variable, on
 * which the waiting methods sleep; one mutex guards the output, the end flag and the exit result.
 * Destruction kills the child, stops the watcher and only then closes the descriptors the watcher
 * polls.
 */
#include "Support/TestProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CorvaneTest {

namespace {

// Bounds each wait after a signal, and the time writeInput may take in total.
constexpr auto kGrace = std::chrono::seconds(5);

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // The -1 marks the descriptor as given up, so closing it again does nothing.
    fd = -1;
}

// A descriptor that closes on exec and is none of the standard streams, so
// that the child's dup2 onto 0, 1 and 2 never overwrites another pipe's end.
int aboveStandardStreams(int fd)
{
    // A pipe end that already had its target number would also keep its close-on-exec flag, since
    // dup2 onto itself changes nothing, and the stream would vanish at exec.
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Debian's glibc declares the pidfd calls without C linkage, so C++ cannot link
// them: the system calls are made directly.
int openPidFd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

void sendSignal(int pidFd, int signalNumber) { ::syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0); }

bool makeNonBlocking(int fd) { return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

// Owns both ends. An end that is handed on is replaced by -1, so the destructor closes only what
// is left.
struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeDescriptor(readEnd);
        closeDescriptor(writeEnd);
    }

    bool open()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        // Both results are stored before the check, so if one move fails the destructor still
        // closes the other end.
        readEnd = aboveStandardStreams(ends[0]);
        writeEnd = aboveStandardStreams(ends[1]);
        return readEnd >= 0 && writeEnd >= 0;
    }
};

// What execve needs, made before the fork: the child may not allocate.
class ExecArguments {
public:
    ExecArguments(const QString& path, const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment)
        : m_path(QFile::encodeName(path))
    {
        m_arguments.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            m_arguments.push_back(argument.toLocal8Bit());
        // Taken once the list is complete, as the pointers lead into the byte arrays this object
        // holds and are valid only while it lives.
        m_argv = pointers(m_arguments);
        if (!environment.inheritsFromParent()) {
            for (const QString& variable : environment.toStringList())
                m_environment.push_back(variable.toLocal8Bit());
            m_envp = pointers(m_environment);
        }
    }

    const char* path() const { return m_path.constData(); }
    char* const* argv() const { return m_argv.data(); }
    // An empty vector means the parent's environment. An explicitly empty environment still holds
    // the closing null pointer, so it is not mistaken for that.
    char* const* envp() const { return m_envp.empty() ? environ : m_envp.data(); }

private:
    static std::vector<char*> pointers(std::vector<QByteArray>& texts)
    {
        std::vector<char*> result;
        for (QByteArray& text : texts)
            result.push_back(text.data());
        // execve finds the end of the list by this null: two texts give three pointers.
        result.push_back(nullptr);
        return result;
    }

    QByteArray m_path;
    std::vector<QByteArray> m_arguments;
    std::vector<QByteArray> m_environment;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

// Runs in the child between fork and exec: async-signal-safe calls only, as
// another thread of the test may have held any lock at the fork. An exec that
// fails writes its errno to `status`.
[[noreturn]] void execChild(const ExecArguments& exec, int input, int output, int error, int status)
{
    // dup2 clears close-on-exec on the copies, so the standard streams survive the exec while the
    // original pipe ends close.
    if (::dup2(input, STDIN_FILENO) >= 0 && ::dup2(output, STDOUT_FILENO) >= 0 &&
        ::dup2(error, STDERR_FILENO) >= 0) {
        // An ignored signal stays ignored across exec; the child gets the default back.
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(exec.path(), exec.argv(), exec.envp());
    }
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(status, &failure, sizeof failure);
    ::_exit(127);
}

// The errno of a failed exec, or 0 once the child runs the program.
int execFailure(int status)
{
    // A successful exec closes the status pipe's last write end, so the read gives 0 bytes. A
    // failed one delivers its errno: a missing program gives ENOENT. The call blocks until one of
    // the two happens.
    int failure = 0;
    ssize_t read = 0;
    do
        read = ::read(status, &failure, sizeof failure);
    while (read < 0 && errno == EINTR);
    return read > 0 ? failure : 0;
}

// Writing to a child that has ended must fail with EPIPE, not end the test:
// the test ignores SIGPIPE, as Qt does for the processes it starts.
void ignoreBrokenPipes()
{
    // A static initialiser runs once, so a handler installed after the first start is not replaced
    // by later ones.
    [[maybe_unused]] static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

}  // namespace

TestProcess::TestProcess(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment)
{
    start(program, arguments, environment);
}

TestProcess::~TestProcess()
{
    // The wake byte ends the watcher even when a descendant of the child still holds the output
    // pipes open. The join must come before the descriptors are closed, or the watcher could poll
    // a number already reused.
    end(SIGKILL);
    if (m_watcher.joinable()) {
        const char wake = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
        m_watcher.join();
    }
    for (int* fd : {&m_pidFd, &m_input, &m_output, &m_error, &m_wakeRead, &m_wakeWrite})
        closeDescriptor(*fd);
}

void TestProcess::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return;
    ignoreBrokenPipes();
    const ExecArguments exec(path, program, arguments, environment);
    Pipe input, output, error, status, wake;
    if (!input.open() || !output.open() || !error.open() || !status.open() || !wake.open())
        return;
    const pid_t pid = ::fork();
    if (pid < 0)
        return;
    if (pid == 0)
        execChild(exec, input.readEnd, output.writeEnd, error.writeEnd, status.writeEnd);

    // While the parent held this copy, the status pipe would never reach its end and execFailure
    // would block forever.
    closeDescriptor(status.writeEnd);
    // The child is not reaped yet, so its id cannot have passed to another process, even if it has
    // already ended.
    const int pidFd = execFailure(status.readEnd) == 0 ? openPidFd(pid) : -1;
    if (pidFd < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    m_pid = pid;
    m_pidFd = pidFd;
    // The ends that stay in the local pipes close on return. Until the parent's write ends are
    // gone, the output pipes cannot report end of file.
    m_input = std::exchange(input.writeEnd, -1);
    m_output = std::exchange(output.readEnd, -1);
    m_error = std::exchange(error.readEnd, -1);
    m_wakeRead = std::exchange(wake.readEnd, -1);
    m_wakeWrite = std::exchange(wake.writeEnd, -1);
    // drain relies on this to return from an empty pipe, and writeInput to keep its deadline. The
    // child's ends are separate and stay blocking.
    for (const int fd : {m_input, m_output, m_error})
        makeNonBlocking(fd);
    // Set before the thread exists and not changed afterwards, so started() can read it without
    // the lock.
    m_started = true;
    m_watcher = std::thread([this] { watch(); });
}

void TestProcess::watch()
{
    enum { Output, Error, Ended, Wake };
    std::array<pollfd, 4> watched{{{m_output, POLLIN, 0}, {m_error, POLLIN, 0}, {m_pidFd, POLLIN, 0},
                                   {m_wakeRead, POLLIN, 0}}};
    // poll skips negative descriptors, so -1 retires a source. The loop outlasts the child while a
    // descendant keeps an output pipe open; the wake pipe does not count.
    while (watched[Output].fd >= 0 || watched[Error].fd >= 0 || watched[Ended].fd >= 0) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[Wake].revents)
            return;
        // revents also reports a hang-up, which was not asked for; drain then reads the end of
        // file and the source is retired.
        if (watched[Output].revents && !drain(m_output, m_standardOutput))
            watched[Output].fd = -1;
        if (watched[Error].revents && !drain(m_error, m_standardError))
            watched[Error].fd = -1;
        if (watched[Ended].revents) {
            // All the child wrote is in the pipes by now: taken first, so that
            // whoever sees the end also sees the whole output.
            drain(m_output, m_standardOutput);
            drain(m_error, m_standardError);
            reap();
            watched[Ended].fd = -1;
        }
    }
}

bool TestProcess::drain(int fd, QByteArray& into)
{
    std::array<char, 65536> chunk;
    while (true) {
        const ssize_t read = ::read(fd, chunk.data(), chunk.size());
        if (read > 0) {
            {
                // Locked for the append alone, so readers of the output do not wait for a read.
                const std::lock_guard lock(m_mutex);
                into.append(chunk.data(), read);
            }
            m_changed.notify_all();
        } else if (read == 0 || errno != EINTR) {
            // EAGAIN means empty but still open and gives true; end of file or another error gives
            // false.
            return read < 0 && errno == EAGAIN;
        }
    }
}

void TestProcess::reap()
{
    {
        // Under the lock, so a signal is never sent to a reaped (maybe reused) id.
        const std::lock_guard lock(m_mutex);
        int status = 0;
        pid_t reaped = 0;
        do
            reaped = ::waitpid(m_pid, &status, 0);
        while (reaped < 0 && errno == EINTR);
        // A child killed by SIGKILL gives CrashExit with code 9; one that calls exit(3) gives
        // NormalExit with code 3.
        if (reaped == m_pid && WIFSIGNALED(status)) {
            m_exitStatus = QProcess::CrashExit;
            m_exitCode = WTERMSIG(status);
        } else if (reaped == m_pid) {
            m_exitCode = WEXITSTATUS(status);
        }
        // Set even when waitpid failed, so that no waiter sleeps on for an end that was missed.
        m_ended = true;
    }
    m_changed.notify_all();
}

void TestProcess::signalChild(int signalNumber)
{
    const std::lock_guard lock(m_mutex);
    if (m_started && !m_ended)
        sendSignal(m_pidFd, signalNumber);
}

bool TestProcess::waitUntilEnded(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(m_mutex);
    // A process that never started counts as ended, so waiting for it returns at once.
    return m_changed.wait_for(lock, deadline, [this] { return !m_started || m_ended; });
}

void TestProcess::end(int signalNumber)
{
    signalChild(signalNumber);
    // A child that ignores SIGTERM gets 5 seconds, then SIGKILL and up to 5 more.
    if (!waitUntilEnded(kGrace) && signalNumber != SIGKILL) {
        signalChild(SIGKILL);
        waitUntilEnded(kGrace);
    }
}

bool TestProcess::started() const { return m_started; }

bool TestProcess::running() const
{
    const std::lock_guard lock(m_mutex);
    return m_started && !m_ended;
}

qint64 TestProcess::processId() const { return running() ? m_pid : 0; }

bool TestProcess::waitForExit(std::chrono::milliseconds deadline)
{
    if (waitUntilEnded(deadline))
        return true;
    // The answer stays false although the child is normally gone by the return: it missed the
    // deadline.
    end(SIGKILL);
    return false;
}

QString TestProcess::waitForLine(const QString& marker, std::chrono::milliseconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::unique_lock lock(m_mutex);
    // Counts from the start of all output, so a line found by an earlier call is found again. With
    // "a\nready\nbo" and the marker "bound", the scan stops at 8 and keeps "bo" until its newline
    // arrives.
    qsizetype scanned = 0;
    while (true) {
        for (qsizetype end = 0; (end = m_standardOutput.indexOf('\n', scanned)) >= 0; scanned = end + 1) {
            const QString line = QString::fromUtf8(m_standardOutput.mid(scanned, end - scanned));
            if (line.contains(marker))
                return line;
        }
        // Tested after the scan, so lines that came with the child's end are still seen. The lock
        // is held from the scan to the wait, so no new output slips between them.
        if (!m_started || m_ended || std::chrono::steady_clock::now() >= until)
            return {};
        m_changed.wait_until(lock, until);
    }
}

void TestProcess::terminate() { end(SIGTERM); }

bool TestProcess::writeInput(const QByteArray& bytes)
{
    if (m_input < 0)
        return false;
    // One deadline covers all the bytes. On false, a part of them may already have reached the
    // child.
    const auto until = std::chrono::steady_clock::now() + kGrace;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t sent = ::write(m_input, bytes.constData() + written, size_t(bytes.size() - written));
        if (sent > 0) {
            written += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd writable{m_input, POLLOUT, 0};
        // Only a full pipe, EAGAIN, is worth waiting for; EPIPE from a child that has closed its
        // input ends the call.
        if (errno != EAGAIN || left.count() <= 0 || ::poll(&writable, 1, int(left.count())) < 0)
            return false;
    }
    return true;
}

int TestProcess::exitCode() const
{
    // Stays 0 until the watcher has reaped the child, so it tells something only after the end.
    const std::lock_guard lock(m_mutex);
    return m_exitCode;
}

QProcess::ExitStatus TestProcess::exitStatus() const
{
    const std::lock_guard lock(m_mutex);
    return m_exitStatus;
}

QByteArray TestProcess::standardOutput()
{
    const std::lock_guard lock(m_mutex);
    return m_standardOutput;
}

QByteArray TestProcess::standardError()
{
    const std::lock_guard lock(m_mutex);
    return m_standardError;
}

QString builtProgram(const QString& name)
{
    // Takes the first executable match in the build tree; no match gives an empty string.
    QDirIterator it(QStringLiteral(CORVANE_BUILD_DIR), {name}, QDir::Files | QDir::Executable,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

qint64 idOfNoProcess()
{
    QFile limit(QStringLiteral("/proc/sys/kernel/pid_max"));
    // A limit of 32768 gives 32769; an unreadable one counts as 0, and the fallback gives 4194305.
    const qint64 largest = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong() : 0;
    // The kernel's own ceiling where the limit cannot be read.
    return (largest > 0 ? largest : (1 << 22)) + 1;
}

}  // namespace CorvaneTest
