/*
 * Answers the watcher's questions about the running system: whether a document is held open, and
 * whether a process still runs and is the one recorded earlier. Open files and start times come
 * from ProcessProbe, the boot time from /proc/stat; the start time in ticks since boot becomes a
 * date that can be compared with a recorded one. The boot time is the only value the helpers here
 * keep between calls.
 */
#include "UserActionWatcher.h"

#include "AgentRelauncher.h"

#include "Foundation/Constants.h"
#include "Platform/ProcessProbe.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("UAW");

// `message` is the line's text, or what makes it when the line is written.
template <typename Message>
void log(Message&& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    // `where` defaults at the call, so the line names the caller and not this wrapper.
    SourceLog::writeAt(std::forward<Message>(message), level, kTag, where);
}

// ASCII digits alone pass: a sign, a space, another script's digits or an empty text is no pid.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar character : text)
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return false;
    return true;
}

// The boot time of /proc/stat in seconds, read once.
std::optional<qint64> bootSeconds()
{
    // A failed read is kept too: processStart() then has no answer for the rest of the program's
    // life.
    static const std::optional<qint64> seconds = []() -> std::optional<qint64> {
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Files in /proc report size 0, so the whole is read at once instead of looping until
        // atEnd().
        for (const QByteArray& line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
        return std::nullopt;
    }();
    return seconds;
}

// The boot time plus the process's start in clock ticks, in UTC.
std::optional<QDateTime> processStart(std::optional<quint64> ticks)
{
    const std::optional<qint64> boot = bootSeconds();
    if (!ticks || !boot)
        return std::nullopt;
    const qint64 ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps the milliseconds: 12345 ticks at 100 a second are 123450
    // ms after boot.
    return QDateTime::fromMSecsSinceEpoch(*boot * 1000 + qint64(*ticks) * 1000 / ticksPerSecond, Qt::UTC);
}

}  // namespace

// Only Holding::None counts as closed; any other answer keeps the document open.
bool UserActionWatcher::isFileClosed(qint64 pid, const QString& filePath)
{
    return m_holding.holding(pid, filePath) == DocumentHolding::Holding::None;
}

// One entry for each side file, in the order of sideFilePaths(); without a newestEvent callback
// the entries are empty, but their number stays.
QStringList UserActionWatcher::sideFileEvents(const QString& path)
{
    QStringList events;
    for (const QString& file : m_holding.sideFilePaths(path))
        events << (m_registry.newestEvent ? m_registry.newestEvent(file) : QString());
    return events;
}

bool UserActionWatcher::holdsDocumentOpen(qint64 pid, const QString& filePath, ProcessProbe::NameSearch* lastSearch)
{
    log(QStringLiteral("Begin isFileClosed(pid)"));
    const bool open = ProcessProbe::holdsFile(pid, filePath, lastSearch);
    // Asked for every document at every poll: the line is made only when written.
    if (open)
        log([&] {
            // arg() binds to the last literal alone, so a "%1" in the path stays as it is.
            return QStringLiteral("***** ") + filePath +
                   QStringLiteral(" file has been opened and process id is %1").arg(pid);
        });
    else
        log([&] { return QStringLiteral("***** ") + filePath + QStringLiteral(" file has been closed"); });
    log(QStringLiteral("End isFileClosed(pid)"));
    return open;
}

bool UserActionWatcher::isProcessRunning(const QString& pid, const QString& processName)
{
    log(QStringLiteral("Begin isProcessRunning"));
    const QString name = processName.toUpper();
    log(QStringLiteral("Process Name: [") + name + QStringLiteral("] -- pid : [") + pid + QLatin1Char(']'),
        LogLevel::Debug);
    // The pid alone decides, the name is only logged. The digits are checked first because
    // toLongLong() turns other text into 0.
    const bool running = isDigits(pid) && ProcessProbe::startTime(pid.toLongLong()).has_value();
    CORVANE_LOG(QStringLiteral("Data - ") + (running ? pid : QString()), LogLevel::Info, QString());
    // Read from /proc, the answer has no error output.
    CORVANE_LOG(QStringLiteral("Error - "), LogLevel::Info, QString());
    if (running)
        log(QStringLiteral("***** [") + name + QStringLiteral("] with pid:[") + pid +
            QStringLiteral("] has been opened - ") + pid);
    else
        log(QStringLiteral("***** [") + name + QStringLiteral("] with pid:[") + pid + QStringLiteral("] has been closed"));
    log(QStringLiteral("End isProcessRunning"));
    return running;
}

UserActionWatcher::MenuletState UserActionWatcher::isMenuletRunning()
{
    const QString name = Constants::CorvaneAgentAppTitle().toUpper();
    const auto agent = AgentRelauncher::runningAgent();
    if (!agent)
        return {false, QLatin1Char('[') + name + QStringLiteral("] - NOT RUNNING")};
    return {true, QLatin1Char('[') + name + QStringLiteral("] with pid:[%1] - RUNNING").arg(agent->pid), agent->pid};
}

QString UserActionWatcher::getTemporaryFile(const QString& filePath)
{
    return ApiHelper().getTemporaryFile(filePath);
}

bool UserActionWatcher::isLibreOfficeLockPresent(const QString& filePath)
{
    return QFileInfo::exists(ApiHelper().getLibreOfficeLockFile(filePath));
}

// A pid can be reused, but its new owner starts after the record was made: recorded at 10:05, a
// start at 10:02 is the same process, one at 10:07 is not. An unknown start counts as not the
// same.
bool UserActionWatcher::isSameProcess(qint64 pid, const QDateTime& recordedAt, std::optional<quint64> startTicks)
{
    const std::optional<QDateTime> started = processStart(startTicks ? startTicks : ProcessProbe::startTime(pid));
    return started && *started <= recordedAt;
}

QList<qint64> UserActionWatcher::holdersOfFile(const QString& path)
{
    QList<qint64> holders;
    // Keeps this user's processes. One that ended since the search has no /proc entry, so
    // ownerId() gives -2 and it drops out.
    for (const qint64 pid : ProcessProbe::processesHoldingFile(path))
        if (QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() == ::getuid())
            holders.append(pid);
    return holders;
}
