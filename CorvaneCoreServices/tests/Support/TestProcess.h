#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace CorvaneTest {

// A child process of a test, started without a shell and always reaped: the
// destructor kills it if the test did not wait for it.
class TestProcess {
public:
    TestProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool started() const;
    // Whether the process runs, as far as the event loop has seen; never waits.
    bool running() const;
    qint64 processId() const;
    // True when the process ended before the deadline; a late one is killed.
    bool waitForExit(std::chrono::milliseconds deadline);
    // Reads standard output until a line containing `marker` arrives; gives that line.
    QString waitForLine(const QString& marker, std::chrono::milliseconds deadline);
    void terminate();
    // Hands `bytes` to the process's standard input; false when they could not be written.
    bool writeInput(const QByteArray& bytes);

    int exitCode() const;
    // NormalExit when the process ended by itself, not by a signal.
    QProcess::ExitStatus exitStatus() const;
    QByteArray standardOutput();
    QByteArray standardError();

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

// The path of a program built beside the test executable, by target name.
QString builtProgram(const QString& name);

}  // namespace CorvaneTest
