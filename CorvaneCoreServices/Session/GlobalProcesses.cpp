#include "Session/Global.h"

#include "Platform/ProcessProbe.h"
#include "Platform/RunningPrograms.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");

QString joinedIds(const QList<qint64>& pids)
{
    QStringList texts;
    for (qint64 pid : pids)
        texts.append(QString::number(pid));
    return texts.join('\n');
}

}  // namespace

bool Global::isFileClosed(qint64 pid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin isFileClosed(pid)"), LogLevel::Debug, kTag);
    const QString fileName = QFileInfo(filePath).fileName();
    const bool closed = !ProcessProbe::holdsFileNamed(pid, fileName);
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
    const bool multiple = ProcessProbe::countProcessesListedWith(processName) >= 2;
    if (multiple)
        CORVANE_LOG("***** Multiple instances of " + processName + " are running  ", LogLevel::Info, "UI");
    else
        CORVANE_LOG("***** Multiple instances of " + processName + " are not running  ", LogLevel::Info, "UI");
    CORVANE_LOG(QStringLiteral("End isProcessRunning"), LogLevel::Info, "UAW");
    return multiple;
}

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
    return std::any_of(programs.begin(), programs.end(),
                       [&](const RunningProgram& program) { return program.name == appName; });
}
