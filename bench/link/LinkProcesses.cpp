/*
 * Starts programs with a given environment, waited for or detached, and tells from /proc whether a
 * process has ended.
 */
#include "LinkProcesses.h"

#include "BenchSupport.h"

#include <QFile>
#include <QProcess>

namespace LinkProcesses {

using BenchSupport::say;

bool runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that could not start also fails the wait, so it is reported here like a timeout
    // after 120 seconds.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        say(QStringLiteral("bench: %1 failed: %2").arg(program, QString::fromUtf8(process.readAllStandardError())));
        return false;
    }
    return true;
}

bool xdgOpen(const QString& target, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram("xdg-open");
    process.setArguments({target});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold spaces or a ')', so the last one counts: in "42 (a)
    // b) Z 1" the state letter stands two places after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

}  // namespace LinkProcesses
