/*
 * Ends, counts and starts the processes of one executable under the caller's real user id, and
 * words each result as an Outcome for the caller to show or act on.
 */
#include "UserPrograms.h"

#include "Platform/ProcessRunner.h"
#include "ProgramProcesses.h"

#include <QFileInfo>

#include <unistd.h>

namespace UserPrograms {

namespace {

// As long as the helper gives the watcher.
constexpr std::chrono::seconds kEndWait(10);

}  // namespace

Outcome quit(const QString& executable)
{
    const ProgramProcesses::Ending ending = ProgramProcesses::terminate(executable, ::getuid(), kEndWait);
    // Only processes left after the wait make this a failure. With none found and none left it
    // succeeds, and found stays 0.
    if (ending.remaining > 0)
        return {false, QString::number(ending.remaining) + " processes of " + executable + " did not end", ending.found};
    return {true, "Quit " + QString::number(ending.found) + " processes of " + executable, ending.found};
}

bool runs(const QString& executable) { return ProgramProcesses::count(executable, ::getuid()) > 0; }

Outcome start(const QString& executable)
{
    // Nothing to start counts as success, so only the message tells this case from a real start.
    if (!QFileInfo(executable).isExecutable())
        return {true, executable + " is not installed"};
    const std::optional<qint64> pid = ProcessRunner::startDetached(executable, {});
    if (!pid)
        return {false, executable + " could not be started"};
    return {true, "Started " + executable + " as process " + QString::number(*pid)};
}

}  // namespace UserPrograms
