#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace CorvaneTest {

// A child process of a test, started without a shell and always reaped: the
// destructor kills it if the test did not wait for it.
//
// The child is started with a plain fork() and exec, never a vfork-like clone
// sharing the test's memory (as QProcess does), which ThreadSanitizer cannot
// follow. A watcher thread reads the child's output as it comes, so a child
// never blocks on a full pipe, and reaps it when it ends.
class TestProcess {
public:
    TestProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool started() const;
    // Whether the process runs, as far as the watcher has seen; never waits.
    bool running() const;
    // 0 once the process ended, as for a process that never started.
    qint64 processId() const;
    // True when the process ended before the deadline; a late one is killed.
    bool waitForExit(std::chrono::milliseconds deadline);
    // Waits until a line of standard output containing `marker` arrives; gives that line.
    QString waitForLine(const QString& marker, std::chrono::milliseconds deadline);
    void terminate();
    // Hands `bytes` to the process's standard input; false when they could not be written.
    bool writeInput(const QByteArray& bytes);

    int exitCode() const;
    // NormalExit when the process ended by itself, not by a signal.
    QProcess::ExitStatus exitStatus() const;
    // All the process printed so far.
    QByteArray standardOutput();
    QByteArray standardError();

private:
    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    void watch();
    // Reads what `fd` holds now into `into`; false once the pipe is closed.
    bool drain(int fd, QByteArray& into);
    void reap();
    void signalChild(int signalNumber);
    bool waitUntilEnded(std::chrono::milliseconds deadline);
    // Sends SIGTERM or SIGKILL, then waits for the end; SIGKILL when SIGTERM is not heeded.
    void end(int signalNumber);

    pid_t m_pid = 0;
    int m_pidFd = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_watcher;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
    bool m_started = false;
    bool m_ended = false;
    int m_exitCode = 0;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
};

// The path of a program built beside the test executable, by target name.
QString builtProgram(const QString& name);

// A process id that no process can hold, above the largest the kernel gives: the id of a process long gone.
qint64 idOfNoProcess();

}  // namespace CorvaneTest
