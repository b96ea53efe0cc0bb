#include "Platform/ProcessRunner.h"

#include <QProcess>

namespace {

constexpr int kKillGraceMs = 5000;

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
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return std::nullopt;
    return pid;
}
