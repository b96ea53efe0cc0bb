#pragma once

#include "StreamServer.h"
#include "Support/TestHome.h"
#include "TransferFigures.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// What the benchmarks against a peer share: their output, the clock, the
// process's memory figures, curl and the runs of a transfer.
namespace BenchSupport {

using Clock = std::chrono::steady_clock;

constexpr qint64 kMebibyte = 1024 * 1024;

void say(const QString& line);
double secondsSince(Clock::time_point start);

// A "<key>: <n> kB" line of /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKiB(const char* key);
// Sets the peak resident size back to the present one.
bool resetPeakMemory();

// Whether two files hold the same bytes; false when either cannot be read.
bool sameContent(const QString& path, const QString& otherPath);
// Writes `size` bytes that differ along the file, so that no layer can
// shortcut them; false when the file cannot be written.
bool writeDocument(const QString& path, qint64 size);

double median(std::vector<double> values);

// The moments the suite's programs marked in the file that CORVANE_TIMING_MARKS
// names (Platform/TimingMarks.h), on the clock of Clock.
class MarksFile {
public:
    // Empty when the file cannot be read.
    static MarksFile read(const QString& file);

    // The first moment of the mark `name`, of any process; none when no program made it.
    std::optional<Clock::time_point> first(const QString& name) const;
    // How long from the first moment of `from` to the first of `to`, in seconds; none when either is missing.
    std::optional<double> between(const QString& from, const QString& to) const;
    // How long the first span `name` took ("<name>.begin" to "<name>.end" of its process), in seconds.
    std::optional<double> span(const QString& name) const;
    // How long all spans `name` took together, and how many there were; none when there was none.
    struct Spans {
        double seconds = 0;
        int count = 0;
    };
    std::optional<Spans> spans(const QString& name) const;

private:
    struct Mark {
        QString name;
        qint64 pid = 0;
        Clock::time_point at;
    };
    std::vector<Mark> m_marks;
};

// The medians of phases measured over runs, printed one phase a line in the order they were first added.
class PhaseTable {
public:
    void add(const QString& phase, std::optional<double> seconds);
    void print(const QString& title) const;
    // The phases in the order they were first added.
    QStringList names() const;
    // The phase's median in seconds; none when it was not seen.
    std::optional<double> median(const QString& phase) const;

private:
    std::vector<std::pair<QString, std::vector<double>>> m_phases;
};

// Writes `headers` (the token among them) to a file for curl, never to its
// command line; the file's path, or empty when it cannot be written.
QString writeCurlHeaders(const QString& path, const QByteArray& headers);

// How long a leg of a run took, on the clock and on the processors.
struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
};

// Runs curl with `arguments`; its own time for the transfer (from its start
// to its last byte, without the start of the program) and the CPU time it
// took, or none (said) when it failed or `delivered` then finds that it did
// not move the bytes (said as `mismatch`).
std::optional<Timing> curlRun(const QStringList& arguments, const std::function<bool()>& delivered,
                              const QString& mismatch);

// Points the session at the running benchmark server, its authority trusted
// and the version-2 client installed, for the user JDOE; false when it did not start.
bool useServer(const StreamServer& server);
// Signs JDOE in with the server's token, handed over as a sign-in does.
void signIn(const StreamServer& server);

// The full size, run until the figures are settled; or with "--small" a few
// megabytes once without the targets. "--size <MB>" sets another size,
// "--verbose" prints each run's legs.
struct Settings {
    qint64 size = 100 * kMebibyte;
    int minimumRuns = 7;
    int maximumRuns = 41;
    bool enforceTargets = true;
    // Against a server that offers only version 1.
    bool version1 = false;
    bool verbose = false;
};
Settings settingsFrom(const QStringList& arguments);

struct ClientRun {
    Timing timing;
    qint64 growthKiB = 0;  // peak resident memory over the resident memory before
};

// The processor time this process has taken so far, all its threads.
double processCpuSeconds();

// Times `call`, its CPU time and the growth of the peak resident memory
// during it; none (said) when the process's memory figures cannot be read.
template <typename Call>
std::optional<ClientRun> measureClient(Call call)
{
    const qint64 before = statusKiB("VmRSS");
    if (!resetPeakMemory() || before < 0) {
        say("bench: cannot read the process's memory figures");
        return std::nullopt;
    }
    const double cpuBefore = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    call();
    const double seconds = secondsSince(start);
    return ClientRun{{seconds, processCpuSeconds() - cpuBefore}, statusKiB("VmHWM") - before};
}

// A transfer of the client against curl on the same route of the benchmark
// server and against curl at the limit, each run afresh.
class TransferBenchmark {
public:
    explicit TransferBenchmark(Settings settings)
        : m_settings(settings)
        , m_server(settings.version1)
    {
    }
    virtual ~TransferBenchmark() = default;

    // The session pointed at the server and signed in, then the benchmark's own data.
    bool prepare();
    // The three legs back to back, in turn forwards and backwards so that
    // none always runs on the caches the others warmed.
    std::optional<Sample> run(int index);

protected:
    virtual bool prepareData() = 0;
    virtual std::optional<ClientRun> clientRun() = 0;
    virtual std::optional<Timing> curlRun() = 0;
    virtual std::optional<Timing> limitRun() = 0;

    Settings m_settings;
    StreamServer m_server;
    QString m_document;  // the bytes every leg must move
};

// Prepares `benchmark`, runs it until its figures are settled (or as often
// as the settings allow) and prints them as `what`; the program's exit status.
int runTransfer(TransferBenchmark& benchmark, const Settings& settings, const QString& what);

// The whole program of a benchmark: `what` names the figures, "%1" the size in MB.
template <typename Benchmark>
int benchMain(int argc, char** argv, const QString& what)
{
    QCoreApplication application(argc, argv);
    const Settings settings = settingsFrom(application.arguments());
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    CorvaneTest::currentHome();
    Benchmark benchmark(settings);
    const QString version = settings.version1 ? QStringLiteral(" (v1)") : QStringLiteral(" (v2)");
    return runTransfer(benchmark, settings, what.arg(settings.size / kMebibyte) + version);
}

}  // namespace BenchSupport
