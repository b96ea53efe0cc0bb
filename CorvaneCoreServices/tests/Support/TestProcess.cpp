#include "Support/TestProcess.h"

#include <QDeadlineTimer>
#include <QDirIterator>

namespace CorvaneTest {

TestProcess::TestProcess(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.start();
    m_started = m_process.waitForStarted(10000);
}

TestProcess::~TestProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TestProcess::started() const { return m_started; }

bool TestProcess::running() const { return m_process.state() != QProcess::NotRunning; }

bool TestProcess::waitForExit(std::chrono::milliseconds deadline)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    if (m_process.waitForFinished(int(deadline.count())))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QString TestProcess::waitForLine(const QString& marker, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    qsizetype scanned = 0;
    while (true) {
        m_output += m_process.readAllStandardOutput();
        while (true) {
            const qsizetype end = m_output.indexOf('\n', scanned);
            if (end < 0)
                break;
            const QString line = QString::fromUtf8(m_output.mid(scanned, end - scanned));
            scanned = end + 1;
            if (line.contains(marker))
                return line;
        }
        if (timer.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(timer.remainingTime(), 200))));
    }
}

qint64 TestProcess::processId() const
{
    return m_process.processId();
}

bool TestProcess::writeInput(const QByteArray& bytes)
{
    return m_process.write(bytes) == bytes.size() && m_process.waitForBytesWritten(5000);
}

void TestProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int TestProcess::exitCode() const { return m_process.exitCode(); }

QProcess::ExitStatus TestProcess::exitStatus() const { return m_process.exitStatus(); }

QByteArray TestProcess::standardOutput()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray TestProcess::standardError() { return m_process.readAllStandardError(); }

QString builtProgram(const QString& name)
{
    QDirIterator it(QStringLiteral(CORVANE_BUILD_DIR), {name}, QDir::Files | QDir::Executable,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

}  // namespace CorvaneTest
