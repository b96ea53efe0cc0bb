/*
 * Times file transfers against curl and a third, limit run, and turns logs of timing marks into
 * phase durations. A transfer benchmark reads its settings, then runTransfer prepares the server
 * and session, repeats rounds of three legs and feeds each sample to the figures, whose targets
 * decide the exit code. The mark half is separate: MarksFile parses a log into an ordered list and
 * answers with durations, which PhaseTable gathers over runs and prints as medians. The session
 * lives in process-wide state (Global and the environment), so useServer has to come before
 * signIn, and both before any leg.
 */
#include "BenchSupport.h"

#include "Messaging/NotificationController.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/Global.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <map>

#include <sys/resource.h>

namespace BenchSupport {

namespace {

double secondsOf(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// The processor time of `who` (RUSAGE_SELF, or RUSAGE_CHILDREN for the children waited for so far).
double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

}  // namespace

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Finds the line by key plus colon, so that a key which only begins another name does not match.
// From "VmHWM:   5120 kB" it keeps the text after the prefix, trims it and takes the first word,
// 5120. The result is -1 when the file cannot be opened or holds no such key.
qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    // Writing 5 here makes Linux lower the process's peak resident size to its current one, so a
    // VmHWM read afterwards covers only what follows.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double processCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_SELF);
}

bool sameContent(const QString& path, const QString& otherPath)
{
    QFile file(path);
    QFile other(otherPath);
    if (!file.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || file.size() != other.size())
        return false;
    // The sizes are equal by now, so the end of one file is the end of both, and two empty files
    // count as the same.
    while (!file.atEnd()) {
        if (file.read(kMebibyte) != other.read(kMebibyte))
            return false;
    }
    return file.error() == QFileDevice::NoError && other.error() == QFileDevice::NoError;
}

bool writeDocument(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(kMebibyte, Qt::Uninitialized);
    // Each byte depends only on its offset: the product wraps at 32 bits and its top byte is kept,
    // so offset 0 gives 0 and offset 1 gives 0x9E. Two documents of one size are therefore
    // identical. The last block is cut to what remains: for 2.5 MiB the third pass writes half a
    // block.
    for (qint64 written = 0; written < size; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((quint32(written + i) * 2654435761u) >> 24);
        const qint64 length = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), length) != length)
            return false;
    }
    // Closing flushes what QFile still buffers, and a full disk may show only then, so the error
    // is asked for afterwards.
    file.close();
    return file.error() == QFileDevice::NoError;
}

double median(std::vector<double> values)
{
    return spreadOf(std::move(values)).median;
}

QString writeCurlHeaders(const QString& path, const QByteArray& headers)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(headers) != headers.size())
        return {};
    return file.fileName();
}

// The two figures have different sources: the seconds are curl's own time_total, without the start
// of its process, while the processor time covers the whole process.
std::optional<Timing> curlRun(const QStringList& arguments, const std::function<bool()>& delivered,
                              const QString& mismatch)
{
    QProcess curl;
    // This counter sums all children already waited for, so the difference is curl's alone only
    // while no other child is reaped in between.
    const double cpuBefore = cpuSecondsOf(RUSAGE_CHILDREN);
    // The time is written to standard output, so the arguments must send the response body
    // elsewhere, or the number cannot be parsed.
    curl.start(QStringLiteral("curl"), QStringList{"-w", "%{time_total}"} + arguments);
    if (!curl.waitForFinished(300000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        say("bench: curl failed: " + QString::fromLocal8Bit(curl.readAllStandardError()));
        return std::nullopt;
    }
    bool isNumber = false;
    const double seconds = curl.readAllStandardOutput().trimmed().toDouble(&isNumber);
    const double cpuSeconds = cpuSecondsOf(RUSAGE_CHILDREN) - cpuBefore;
    if (!isNumber || seconds <= 0) {
        say("bench: curl did not say how long it took");
        return std::nullopt;
    }
    if (!delivered()) {
        say(mismatch);
        return std::nullopt;
    }
    return Timing{seconds, cpuSeconds};
}

bool useServer(const StreamServer& server)
{
    if (!server.isRunning()) {
        say("bench: the benchmark server did not start: " + server.problems());
        return false;
    }
    // Child processes started later, curl among them, inherit this variable.
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    NotificationController::installPorts();
    Global::setServerURL(server.serverName());
    RestApiVersion2::install();
    Global::setUserID(QStringLiteral("JDOE"));
    return true;
}

void signIn(const StreamServer& server)
{
    Global::setSAMLToken(server.token());
    Global::handOverSession();
}

// --small replaces the whole settings object, so the other flags are read after it. --size thus
// wins over the 4 MiB of --small; "--size 0.5" means half a mebibyte, and --size without a value
// is ignored.
Settings settingsFrom(const QStringList& arguments)
{
    Settings settings;
    if (arguments.contains(QStringLiteral("--small")))
        settings = Settings{.size = 4 * kMebibyte, .minimumRuns = 1, .maximumRuns = 1, .enforceTargets = false};
    settings.version1 = arguments.contains(QStringLiteral("--v1"));
    settings.verbose = arguments.contains(QStringLiteral("--verbose"));
    const qsizetype size = arguments.indexOf(QStringLiteral("--size"));
    if (size >= 0 && size + 1 < arguments.size())
        settings.size = qint64(arguments[size + 1].toDouble() * kMebibyte);
    return settings;
}

bool TransferBenchmark::prepare()
{
    if (!useServer(m_server))
        return false;
    signIn(m_server);
    return prepareData();
}

std::optional<Sample> TransferBenchmark::run(int index)
{
    std::optional<ClientRun> client;
    std::optional<Timing> curl;
    std::optional<Timing> limit;
    // Each leg stores its result and reports whether there was one; the first failure ends the run
    // without a sample, so the optionals are all set once the loop is through.
    std::vector<std::function<bool()>> legs{
        [&] { return bool(client = clientRun()); },
        [&] { return bool(curl = curlRun()); },
        [&] { return bool(limit = limitRun()); },
    };
    // Run 0 goes client, curl, limit and run 1 limit, curl, client, so neither end always has the
    // first place.
    if (index % 2)
        std::reverse(legs.begin(), legs.end());
    for (const std::function<bool()>& leg : legs) {
        if (!leg())
            return std::nullopt;
    }
    if (m_settings.verbose)
        say(QStringLiteral("  run %1 (ms): client %2 (CPU %3), curl %4 (CPU %5), limit %6")
                .arg(index + 1)
                .arg(client->timing.seconds * 1000, 0, 'f', 1)
                .arg(client->timing.cpuSeconds * 1000, 0, 'f', 1)
                .arg(curl->seconds * 1000, 0, 'f', 1)
                .arg(curl->cpuSeconds * 1000, 0, 'f', 1)
                .arg(limit->seconds * 1000, 0, 'f', 1));
    return Sample{client->timing.seconds, curl->seconds,     limit->seconds,
                  client->timing.cpuSeconds, curl->cpuSeconds, client->growthKiB};
}

// Returns 2 when preparation or a run fails, 1 when enforced targets are missed, and 0 otherwise.
int runTransfer(TransferBenchmark& benchmark, const Settings& settings, const QString& what)
{
    if (!benchmark.prepare())
        return 2;
    TransferFigures figures(settings.size);
    // The minimum is run even if the figures settle earlier, and the maximum ends the loop even if
    // they never do. With --small both are 1, which gives exactly one run.
    while (figures.runs() < settings.maximumRuns && (figures.runs() < settings.minimumRuns || !figures.settled())) {
        const std::optional<Sample> sample = benchmark.run(figures.runs());
        if (!sample)
            return 2;
        figures.add(*sample);
    }
    for (const QString& line : figures.lines(what))
        say(line);
    if (!settings.enforceTargets)
        return 0;
    say(figures.verdict());
    return figures.targetsMet() ? 0 : 1;
}

MarksFile MarksFile::read(const QString& file)
{
    MarksFile marks;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return marks;
    for (const QByteArray& line : input.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A mark is a name, a process id and nanoseconds; anything else is skipped, such as the
        // empty piece after the last newline.
        if (fields.size() != 3)
            continue;
        // Read as a point of Clock, so that a caller can subtract a start time it took itself.
        const Clock::time_point at{std::chrono::nanoseconds(fields[2].toLongLong())};
        marks.m_marks.push_back({QString::fromUtf8(fields[0]), fields[1].toLongLong(), at});
    }
    return marks;
}

// First means first in the file, whichever process wrote it.
std::optional<Clock::time_point> MarksFile::first(const QString& name) const
{
    for (const Mark& mark : m_marks) {
        if (mark.name == name)
            return mark.at;
    }
    return std::nullopt;
}

std::optional<double> MarksFile::between(const QString& from, const QString& to) const
{
    const std::optional<Clock::time_point> start = first(from);
    const std::optional<Clock::time_point> end = first(to);
    if (!start || !end)
        return std::nullopt;
    return std::chrono::duration<double>(*end - *start).count();
}

// Only the first begin mark of the name counts. If its own process never wrote the end, the result
// is empty, even when later spans are complete.
std::optional<double> MarksFile::span(const QString& name) const
{
    for (auto begin = m_marks.begin(); begin != m_marks.end(); ++begin) {
        if (begin->name != name + ".begin")
            continue;
        const auto end = std::find_if(begin, m_marks.end(), [&](const Mark& mark) {
            return mark.pid == begin->pid && mark.name == name + ".end";
        });
        return end == m_marks.end() ? std::nullopt
                                    : std::optional(std::chrono::duration<double>(end->at - begin->at).count());
    }
    return std::nullopt;
}

// Adds up all completed spans: 0 to 5 ms and 10 to 13 ms give 8 ms and a count of 2. Spans of
// different processes that overlap in time both count in full.
std::optional<MarksFile::Spans> MarksFile::spans(const QString& name) const
{
    Spans spans;
    // A span begins and ends in one process; several may make spans of one name.
    std::map<qint64, Clock::time_point> begun;
    for (const Mark& mark : m_marks) {
        if (mark.name == name + ".begin") {
            // A second begin in the same process before an end replaces the first, whose time is
            // then not counted.
            begun[mark.pid] = mark.at;
        } else if (const auto start = begun.find(mark.pid); mark.name == name + ".end" && start != begun.end()) {
            spans.seconds += std::chrono::duration<double>(mark.at - start->second).count();
            ++spans.count;
            // Forgetting the begin keeps a stray second end from counting the same span again.
            begun.erase(start);
        }
    }
    return spans.count > 0 ? std::optional(spans) : std::nullopt;
}

// A phase is entered even without a value, so that print can list it as not seen. Phases keep the
// order in which they were first added.
void PhaseTable::add(const QString& phase, std::optional<double> seconds)
{
    auto found = std::find_if(m_phases.begin(), m_phases.end(), [&](const auto& entry) { return entry.first == phase; });
    if (found == m_phases.end())
        found = m_phases.insert(m_phases.end(), {phase, {}});
    if (seconds)
        found->second.push_back(*seconds);
}

void PhaseTable::print(const QString& title) const
{
    say(title);
    for (const auto& [phase, values] : m_phases) {
        if (values.empty())
            say(QStringLiteral("  %1: not seen").arg(phase));
        else
            say(QStringLiteral("  %1: %2 ms (median of %3)").arg(phase).arg(BenchSupport::median(values) * 1e3, 0, 'f', 1).arg(values.size()));
    }
}

QStringList PhaseTable::names() const
{
    QStringList names;
    for (const auto& entry : m_phases)
        names.append(entry.first);
    return names;
}

std::optional<double> PhaseTable::median(const QString& phase) const
{
    const auto found = std::find_if(m_phases.begin(), m_phases.end(), [&](const auto& entry) { return entry.first == phase; });
    if (found == m_phases.end() || found->second.empty())
        return std::nullopt;
    // The qualification is needed because the member of the same name hides the free function.
    return BenchSupport::median(found->second);
}

}  // namespace BenchSupport
