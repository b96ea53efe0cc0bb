#include "AgentRelauncher.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString kTag = QStringLiteral("UAW");
constexpr unsigned long kEndPollMilliseconds = 50;

void log(const QString& message, LogLevel level = LogLevel::Info) { CORVANE_LOG(message, level, kTag); }

bool hasEnded(const RunningProgram& program)
{
    return ProcessProbe::startTime(program.pid) != std::optional<quint64>(program.startTime);
}

}  // namespace

std::optional<RunningProgram> AgentRelauncher::runningAgent()
{
    for (const RunningProgram& program : RunningPrograms::list()) {
        if (program.bundleIdentifier == agentIdentifier)
            return program;
    }
    return std::nullopt;
}

bool AgentRelauncher::waitForEnd(const RunningProgram& agent)
{
    const QDeadlineTimer deadline(endPatience);
    while (!hasEnded(agent)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kEndPollMilliseconds);
    }
    return true;
}

void AgentRelauncher::restartMacDeskopApps()
{
    log(QStringLiteral("Begin restartMacDeskopApps"));
    log(QStringLiteral("Finding Mac desktop app from running apps list.."));
    if (const std::optional<RunningProgram> agent = runningAgent()) {
        RunningPrograms::requestTermination(*agent);
        log(QStringLiteral("Found menulet running. Restarting it for applying new config file updates...."));
        if (!waitForEnd(*agent)) {
            log(QStringLiteral("The agent (process %1) did not end; it is not started a second time").arg(agent->pid),
                LogLevel::Warning);
        } else {
            log(QStringLiteral("Restarting mac desktop apps..."));
            log(QStringLiteral("Launching [Corvane Agent.app]..."));
            openZuvEruviroApp(InstalledPrograms::executablePath(agentIdentifier));
            log(QStringLiteral("Launched successfully"));
        }
    } else {
        log(QStringLiteral("Restarting mac desktop apps..."));
    }
    log(QStringLiteral("End restartMacDeskopApps"));
}

void AgentRelauncher::openZuvEruviroApp(const QString& appPath)
{
    log(QStringLiteral("Begin openZuvEruviroApp"));
    const std::optional<qint64> pid = ProcessRunner::startDetached(appPath, {});
    log(QStringLiteral("**Begin appCompletionHandler"));
    if (pid)
        log(QStringLiteral("Application launched SUCCESSFULLY"));
    else
        log(QStringLiteral("FAILED to launch application - ") + appPath + QStringLiteral(" could not be started"));
    log(QStringLiteral("**End appCompletionHandler"));
    log(QStringLiteral("End openZuvEruviroApp"));
}
