/*
 * Answers questions about running processes and starts other programs. ProcessProbe and
 * RunningPrograms supply the facts, taken anew for each question, so an answer is a snapshot that
 * may be outdated a moment later. bash finds a command on the search path and passes its full path
 * to shell, which runs it and returns its output as text; both report failure as an empty string
 * and a log line. launchAgentIfNotRunning starts the agent and blocks its thread until the agent
 * shows up in the program list or the time is over.
 */
#include "Session/Global.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessRunner.h"
#include "Platform/RunningPrograms.h"
#include "Session/ApiHelper.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");

QString joinedIds(const QList<qint64>& pids)
{
    QStringList texts;
    for (qint64 pid : pids)
        texts.append(QString::number(pid));
    return texts.join('\n');
}

// Commands end their output with a line end, which may be a CR LF pair; a
// character outside the basic plane is two UTF-16 units and goes whole.
QString withoutLastCharacter(QString text)
{
    // Exactly one character goes, whatever it is: "arm64\n" gives "arm64", "a\n\n" keeps one line
    // end, and "ab" gives "a". CR LF counts as one character here, and an empty text stays empty.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        text.chop(2);
    else
        text.chop(1);
    return text;
}

}  // namespace

bool Global::isFileClosed(qint64 pid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin isFileClosed(pid)"), LogLevel::Debug, kTag);
    // The probe is asked by file name alone, so the folder in `filePath` plays no part in the
    // answer.
    const QString fileName = QFileInfo(filePath).fileName();
    // What a launch returns is often a launcher whose child opens the document.
    const QList<qint64> processes = QList<qint64>{pid} + ProcessProbe::descendants(pid);
    // One holder is enough to count as open: if launcher 100 holds nothing but its child 101 holds
    // "Plan.docx", the result is false.
    const bool closed = std::none_of(processes.begin(), processes.end(),
                                     [&](qint64 process) { return ProcessProbe::holdsFileNamed(process, fileName); });
    if (closed)
        CORVANE_LOG("*****" + filePath + " file has been closed", LogLevel::Info, kTag);
    else
        CORVANE_LOG("*****" + filePath + " file has been opened and process id is " + QString::number(pid),
                    LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("End isFileClosed(pid)"), LogLevel::Debug, kTag);
    return closed;
}

bool Global::isFileClosed(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin isFileClosed"), LogLevel::Debug, kTag);
    // This form needs no process id: it looks for holders by the full path, and an empty list
    // means closed.
    const QList<qint64> holders = ProcessProbe::processesHoldingFile(filePath);
    const bool closed = holders.isEmpty();
    if (closed)
        CORVANE_LOG(filePath + " file has been closed", LogLevel::Info, kTag);
    else
        CORVANE_LOG(filePath + " file has been opened and process id is " + joinedIds(holders), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("End isFileClosed"), LogLevel::Info, kTag);
    return closed;
}

bool Global::checkIfMultipleInstancesRunning(const QString& processName)
{
    CORVANE_LOG(QStringLiteral("Begin checkIfMultipleInstancesRunning"), LogLevel::Info, "UI");
    // The process list shows executables, not the titles the callers know the programs by.
    const QString executable = InstalledPrograms::executableNameForTitle(processName);
    // A title with no known executable is searched for as it was given. The limit is two because a
    // single match is just the program itself: a count of 1 gives false, 2 gives true.
    const bool multiple = ProcessProbe::countProcessesListedWith(executable.isEmpty() ? processName : executable) >= 2;
    if (multiple)
        CORVANE_LOG("***** Multiple instances of " + processName + " are running  ", LogLevel::Info, "UI");
    else
        CORVANE_LOG("***** Multiple instances of " + processName + " are not running  ", LogLevel::Info, "UI");
    CORVANE_LOG(QStringLiteral("End isProcessRunning"), LogLevel::Info, "UAW");
    return multiple;
}

// Returns "Chip: " and the processor's name for the two known architectures, or a fixed text for
// each when the name cannot be had. Another architecture, say "riscv64", comes back bare, without
// the prefix, because `name` stays empty and `fallback` still holds the architecture. If that is
// unknown too, the result is empty.
QString Global::getProcessorArchitecture()
{
    const QString architecture = ProcessProbe::machineArchitecture().trimmed();
    if (!architecture.isEmpty())
        CORVANE_LOG("*****" + architecture, LogLevel::Info, kTag);
    QString name;
    QString fallback = architecture;
    if (architecture.compare(QLatin1String("x86_64"), Qt::CaseInsensitive) == 0) {
        name = ProcessProbe::processorName();
        fallback = QStringLiteral("Chip: Intel Core");
    } else if (architecture.compare(QLatin1String("arm64"), Qt::CaseInsensitive) == 0) {
        name = ProcessProbe::processorName();
        fallback = QStringLiteral("Chip: Apple M1");
    }
    return name.isEmpty() ? fallback : "Chip: " + name;
}

bool Global::IsCorvaneAppsRunning(const QString& appName)
{
    const QList<RunningProgram> programs = RunningPrograms::list();
    // The name must match exactly, including upper and lower case.
    return std::any_of(programs.begin(), programs.end(),
                       [&](const RunningProgram& program) { return program.name == appName; });
}

QString Global::shell(const QString& launchPath, const QStringList& arguments)
{
    // The exit status is not looked at: a command that ends with an error still returns what it
    // wrote to standard output. An empty result therefore stands for no output as well as for a
    // failed start or undecodable bytes.
    const ProcessResult result = ProcessRunner::run(launchPath, arguments);
    if (!result.started) {
        CORVANE_LOG(launchPath + " could not be started", LogLevel::Error, kTag);
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString output = decoder.decode(result.standardOutput);
    if (decoder.hasError()) {
        CORVANE_LOG(launchPath + " wrote output that is not UTF-8", LogLevel::Error, kTag);
        return {};
    }
    return withoutLastCharacter(output);
}

QString Global::bash(const QString& command, const QStringList& arguments)
{
    // No shell is started here: the command is looked up and its arguments are passed on as a
    // list, so nothing in this function expands wildcards, pipes or variables.
    const QString path = QStandardPaths::findExecutable(command);
    CORVANE_LOG(path, LogLevel::Debug, kTag);
    if (path.isEmpty()) {
        CORVANE_LOG(command + " is not on the search path", LogLevel::Error, kTag);
        return {};
    }
    return shell(path, arguments);
}

void Global::launchAgentIfNotRunning()
{
    // Static, so that the lambda below can use it without a capture.
    static const QString agent = QStringLiteral("com.corvane.vellagent");
    static constexpr std::chrono::seconds startCap(10);
    static constexpr std::chrono::milliseconds pollInterval(100);
    // Reads a fresh program list at each call, which the polling below depends on, and matches by
    // bundle identifier, not by the displayed name.
    const auto agentRuns = [] {
        const QList<RunningProgram> programs = RunningPrograms::list();
        return std::any_of(programs.begin(), programs.end(),
                           [](const RunningProgram& program) { return program.bundleIdentifier == agent; });
    };

    CORVANE_LOG(QStringLiteral("**Begin launchAgentIfNotRunning"), LogLevel::Info, "CRE");
    if (agentRuns()) {
        CORVANE_LOG(QStringLiteral("***Corvane Agent ALREADY running"), LogLevel::Info, "CRE");
    } else {
        CORVANE_LOG(QStringLiteral("***Corvane Agent not running"), LogLevel::Info, "CRE");
        // The start itself reports nothing that is used here; only the agent's appearance in the
        // program list counts as success.
        ApiHelper().openZuvEruviroApp(InstalledPrograms::executablePath(agent));
        CORVANE_LOG(QStringLiteral("Waiting for NodeJS local servers...."), LogLevel::Info, "CVV");
        QDeadlineTimer deadline(startCap);
        bool started = agentRuns();
        // At 100 ms a step the 10 seconds allow about 100 looks. Each wait is followed by a look
        // before the deadline is tested again, so an agent that appears during the last wait still
        // counts as started.
        while (!started && !deadline.hasExpired()) {
            QThread::msleep(static_cast<unsigned long>(pollInterval.count()));
            started = agentRuns();
        }
        if (started)
            CORVANE_LOG(QStringLiteral("***Corvane Agent launched successfully"), LogLevel::Info, "CRE");
        else
            CORVANE_LOG(QStringLiteral("***Corvane Agent did not come up within 10 seconds"), LogLevel::Error, "CRE");
    }
    CORVANE_LOG(QStringLiteral("**End launchAgentIfNotRunning"), LogLevel::Info, "CRE");
}
