/*
 * Keeps one small JSON file per registered process, named after its process id, and works out from
 * those files which programs run. An entry is only a claim: stillRuns() compares the recorded
 * start time with the one the system reports for that id, so leftovers drop out of the answers
 * though their files stay. Listing, signalling and waiting all rest on that check, and the latter
 * two take a RunningProgram such as list() returns.
 */
#include "Platform/RunningPrograms.h"

#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ProcessProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>

namespace {

const QString kEntrySuffix = QStringLiteral(".program");
constexpr unsigned long kEndPollMilliseconds = 50;

QString entryPath(const QString& folder, qint64 pid)
{
    return folder + '/' + QString::number(pid) + kEntrySuffix;
}

std::optional<RunningProgram> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object();
    RunningProgram program{entry.value("bundleIdentifier").toString(), entry.value("name").toString(),
                           entry.value("pid").toInteger(), quint64(entry.value("startTime").toInteger())};
    // Content that is no JSON object parses to an empty one, so its id reads as 0 and is turned
    // away here too.
    if (program.pid <= 0)
        return std::nullopt;
    return program;
}

bool stillRuns(const RunningProgram& program)
{
    // An ended process has no start time, and an empty optional equals no value. An entry with id
    // 4200 and start 900 fails as well once id 4200 belongs to a process started at 1500.
    return ProcessProbe::startTime(program.pid) == program.startTime;
}

}  // namespace

QString RunningPrograms::registryFolder()
{
    return PrivateFolder::path() + "/programs";
}

bool RunningPrograms::registerCurrentProcess(const QString& bundleIdentifier, const QString& name)
{
    // The private folder is ensured first, because mkpath() would otherwise create it as an
    // ordinary parent directory.
    if (PrivateFolder::ensure().isEmpty() || !QDir().mkpath(registryFolder()))
        return false;
    const qint64 pid = QCoreApplication::applicationPid();
    const std::optional<quint64> started = ProcessProbe::startTime(pid);
    if (!started)
        return false;
    const QJsonObject entry{{"bundleIdentifier", bundleIdentifier},
                            {"name", name},
                            {"pid", pid},
                            {"startTime", qint64(*started)}};
    return AtomicFile::write(entryPath(registryFolder(), pid), QJsonDocument(entry).toJson(QJsonDocument::Compact),
                             0600)
        .isEmpty();
}

void RunningPrograms::unregisterCurrentProcess()
{
    QFile::remove(entryPath(registryFolder(), QCoreApplication::applicationPid()));
}

QList<RunningProgram> RunningPrograms::list()
{
    QList<RunningProgram> running;
    const QString folder = registryFolder();
    const QStringList entries = QDir(folder).entryList({'*' + kEntrySuffix}, QDir::Files);
    for (const QString& name : entries) {
        const std::optional<RunningProgram> program = readEntry(folder + '/' + name);
        if (program && stillRuns(*program))
            running.append(*program);
    }
    return running;
}

bool RunningPrograms::requestTermination(const RunningProgram& program)
{
    // Checked right before the signal, so a process id that was handed on to
    // another process is never signalled.
    return stillRuns(program) && ::kill(pid_t(program.pid), SIGTERM) == 0;
}

bool RunningPrograms::waitForEnd(const RunningProgram& program, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    while (stillRuns(program)) {
        // Tested after the process, so even a patience of zero looks once. With 120 ms the looks
        // come at about 0, 50, 100 and 150 ms, and the last one gives up.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kEndPollMilliseconds);
    }
    return true;
}
