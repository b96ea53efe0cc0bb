/*
 * Carries out each step on a launch agent in one of two ways, picked once when the object is made.
 * With systemd, a step becomes a systemctl command whose exit status decides the outcome. Without
 * it, load() starts the executable detached, and stop() and state() find the process again by its
 * bundle identifier in the registry. endProcesses() stands apart from both: it looks for processes
 * by executable path and signals them directly.
 */
#include "Platform/LaunchAgents.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessRunner.h"
#include "Platform/RunningPrograms.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

const QString kSystemctl = QStringLiteral("systemctl");
// A user manager that does not answer in this time is taken for none.
constexpr std::chrono::milliseconds kProbeDeadline = 5s;
constexpr std::chrono::milliseconds kCommandDeadline = 60s;
// How long a stop waits for a background process to end.
constexpr std::chrono::milliseconds kEndPatience = 30s;

// Meant for a result that did not succeed. A failed start and a timeout are told first; otherwise
// systemctl's own error text is used, or its exit status when it wrote none, as in "systemctl
// ended with status 5".
QString failureOf(const ProcessResult& result)
{
    if (!result.started)
        return QStringLiteral("systemctl could not be started");
    if (result.timedOut)
        return QStringLiteral("systemctl did not end in time");
    const QString said = QString::fromLocal8Bit(result.standardError).trimmed();
    return said.isEmpty() ? QStringLiteral("systemctl ended with status %1").arg(result.exitCode) : said;
}

LaunchAgentOutcome systemctl(const QStringList& arguments)
{
    const ProcessResult result = ProcessRunner::run(kSystemctl, QStringList{"--user"} + arguments, kCommandDeadline);
    return result.succeeded() ? LaunchAgentOutcome{true, {}} : LaunchAgentOutcome{false, failureOf(result)};
}

QList<RunningProgram> registeredProcesses(const LaunchAgent& agent)
{
    QList<RunningProgram> found;
    for (const RunningProgram& program : RunningPrograms::list()) {
        // Letter case counts here, though InstalledPrograms ignores it, so the agent's identifier
        // must be spelled as the registry has it.
        if (program.bundleIdentifier == agent.bundleIdentifier)
            found.append(program);
    }
    return found;
}

LaunchAgentOutcome startProcess(const LaunchAgent& agent)
{
    // An agent already registered counts as loaded, so a repeated load() does not start a second
    // process.
    if (!registeredProcesses(agent).isEmpty())
        return {true, {}};
    const QString executable = InstalledPrograms::executablePath(agent.bundleIdentifier);
    if (ProcessRunner::startDetached(executable, {}))
        return {true, {}};
    return {false, executable + QStringLiteral(" could not be started")};
}

LaunchAgentOutcome endRegisteredProcesses(const LaunchAgent& agent)
{
    const QList<RunningProgram> running = registeredProcesses(agent);
    if (running.isEmpty())
        return {false, agent.bundleIdentifier + QStringLiteral(" is not running")};
    // A stop ends when the processes have gone, as systemctl's does: a start
    // right after it must not meet the old process still ending.
    for (const RunningProgram& program : running) {
        // Processes are ended one at a time, each with up to 30 seconds, so two can take a minute.
        // The first that stays ends the loop, and those after it are not asked.
        RunningPrograms::requestTermination(program);
        if (!RunningPrograms::waitForEnd(program, kEndPatience))
            return {false, QStringLiteral("%1 (process %2) did not end").arg(program.name).arg(program.pid)};
    }
    return {true, {}};
}

}  // namespace

// The probe runs a command, so making an object can block for up to the probe's 5 seconds.
LaunchAgents::LaunchAgents() : m_systemd(systemdAnswers()) {}

bool LaunchAgents::systemdAnswers()
{
    // show-environment changes nothing but needs a reply from the user manager, so its success
    // shows that later commands can reach one.
    return ProcessRunner::run(kSystemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")},
                              kProbeDeadline)
        .succeeded();
}

QString LaunchAgents::userUnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

bool LaunchAgents::isInstalled(const LaunchAgent& agent) const
{
    if (m_systemd)
        return QFileInfo(userUnitFolder() + '/' + agent.unitName).isFile();
    return InstalledPrograms::isInstalled(agent.bundleIdentifier);
}

LaunchAgentOutcome LaunchAgents::load(const LaunchAgent& agent) const
{
    // "enable" covers later sessions and "--now" starts the unit at once; without systemd only the
    // process is started.
    return m_systemd ? systemctl({QStringLiteral("enable"), QStringLiteral("--now"), agent.unitName})
                     : startProcess(agent);
}

LaunchAgentOutcome LaunchAgents::stop(const LaunchAgent& agent) const
{
    return m_systemd ? systemctl({QStringLiteral("stop"), agent.unitName}) : endRegisteredProcesses(agent);
}

LaunchAgentOutcome LaunchAgents::unload(const LaunchAgent& agent) const
{
    // "disable" without "--now" leaves a running agent running; ending it takes stop().
    return m_systemd ? systemctl({QStringLiteral("disable"), agent.unitName}) : LaunchAgentOutcome{true, {}};
}

LaunchAgentOutcome LaunchAgents::endProcesses(const LaunchAgent& agent)
{
    const QString executable = InstalledPrograms::executablePath(agent.bundleIdentifier);
    const QList<qint64> running = ProcessProbe::processesRunning(executable);
    if (running.isEmpty())
        return {false, QStringLiteral("no process runs ") + executable};
    bool asked = false;
    // kill() stands left of the || so that each process is signalled even after one has accepted;
    // the other way round, the first success would skip the rest. One accepted signal is enough
    // for success, and nothing here waits for the processes to end.
    for (const qint64 pid : running)
        asked = ::kill(pid_t(pid), SIGTERM) == 0 || asked;
    return asked ? LaunchAgentOutcome{true, {}}
                 : LaunchAgentOutcome{false, QStringLiteral("the processes of ") + executable +
                                                 QStringLiteral(" could not be asked to end")};
}

LaunchAgentState LaunchAgents::state(const LaunchAgent& agent) const
{
    if (m_systemd) {
        const ProcessResult result = ProcessRunner::run(
            kSystemctl, {QStringLiteral("--user"), QStringLiteral("is-active"), agent.unitName}, kCommandDeadline);
        // is-active exits with 0 for an active unit and prints the state either way, so the
        // description also says something, such as "inactive", when the agent does not run.
        return {result.succeeded(), QString::fromLocal8Bit(result.standardOutput).trimmed()};
    }
    const QList<RunningProgram> running = registeredProcesses(agent);
    if (running.isEmpty())
        return {false, {}};
    // With several registered processes, the first one listed stands for the agent.
    return {true, QStringLiteral("%1 (process %2)").arg(running.first().name).arg(running.first().pid)};
}
