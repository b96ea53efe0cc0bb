/*
 * Looks the agent up among the running programs, asks it to end, waits for the process to go and
 * starts its executable again. All of this runs in one pass on the caller's thread and keeps no
 * state between calls; the steps are logged under one tag.
 */
#include "AgentRelauncher.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kTag = QStringLiteral("UAW");

// The default argument is evaluated at the call, so the log names the place that called this
// helper and not the line inside it.
void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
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

void AgentRelauncher::restartMacDeskopApps()
{
    log(QStringLiteral("Begin restartMacDeskopApps"));
    log(QStringLiteral("Finding Mac desktop app from running apps list.."));
    if (const std::optional<RunningProgram> agent = runningAgent()) {
        // This only asks, and the process may live on, so the wait below decides whether a new one
        // is started. That wait can hold the caller for up to endPatience, 8 seconds.
        RunningPrograms::requestTermination(*agent);
        log(QStringLiteral("Found menulet running. Restarting it for applying new config file updates...."));
        if (!RunningPrograms::waitForEnd(*agent, endPatience)) {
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
    // Without a pid the start failed, which is logged as a warning and not reported to the caller.
    const std::optional<qint64> pid = ProcessRunner::startDetached(appPath, {});
    log(QStringLiteral("**Begin appCompletionHandler"));
    if (pid)
        log(QStringLiteral("Application launched SUCCESSFULLY"));
    else
        log(QStringLiteral("FAILED to launch application - ") + appPath + QStringLiteral(" could not be started"),
            LogLevel::Warning);
    log(QStringLiteral("**End appCompletionHandler"));
    log(QStringLiteral("End openZuvEruviroApp"));
}
