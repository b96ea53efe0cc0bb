#pragma once

#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// What the benchmarks against a peer share: their output, the clock, the
// process's memory figures, curl and the median of their runs.
namespace BenchSupport {

using Clock = std::chrono::steady_clock;

constexpr qint64 kMebibyte = 1024 * 1024;
// Every benchmark against curl holds the client to these.
constexpr double kMinimumRatio = 0.9;
constexpr qint64 kMaximumGrowthKiB = 16 * 1024;

void say(const QString& line);
double secondsSince(Clock::time_point start);

// A "<key>: <n> kB" line of /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKiB(const char* key);
// Sets the peak resident size back to the present one.
bool resetPeakMemory();

// The SHA-256 of a file in hex; empty when it cannot be read.
QString sha256Of(const QString& path);

double median(std::vector<double> values);

// Prints the figures of `runs` ratios and the worst growth, and whether the
// targets are met; the exit status of the benchmark.
int report(const QString& what, const std::vector<double>& ratios, qint64 worstGrowthKiB, bool enforceTargets);

// Writes `headers` (the token among them) to a file for curl, never to its
// command line; the file's path, or empty when it cannot be written.
QString writeCurlHeaders(const QString& path, const QByteArray& headers);
// Runs curl with `arguments`; its seconds, or none (said) when it failed or
// `delivered` then finds that it did not move the bytes (said as `mismatch`).
std::optional<double> curlSeconds(const QStringList& arguments, const std::function<bool()>& delivered,
                                  const QString& mismatch);

// Points the session at the running test server, its authority trusted and
// the version-2 client installed, for the user JDOE; false when it did not start.
bool useServer(const CorvaneTest::TestServerFixture& server);
// Signs JDOE in with a token the server issues, handed over as a sign-in does; the token.
QString signIn(CorvaneTest::TestServerFixture& server);

// The full size, or with "--small" a few megabytes once without the targets.
struct Settings {
    qint64 size = 100 * kMebibyte;
    int runs = 5;
    bool enforceTargets = true;
    // Against a server that offers only version 1.
    bool version1 = false;
};
Settings settingsFrom(const QStringList& arguments);

struct Run {
    double ratio = 0;      // client throughput / curl throughput
    qint64 growthKiB = 0;  // peak resident memory over the resident memory before
};

struct ClientRun {
    double seconds = 0;
    qint64 growthKiB = 0;  // as in Run
};

// Times `call` and the growth of the peak resident memory during it; none
// (said) when the process's memory figures cannot be read.
template <typename Call>
std::optional<ClientRun> measureClient(Call call)
{
    const qint64 before = statusKiB("VmRSS");
    if (!resetPeakMemory() || before < 0) {
        say("bench: cannot read the process's memory figures");
        return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    call();
    const double seconds = secondsSince(start);
    return ClientRun{seconds, statusKiB("VmHWM") - before};
}

// A benchmark against the test server, which each benchmark starts afresh,
// with what both of its sides need.
class ServerBenchmark {
public:
    explicit ServerBenchmark(Settings settings)
        : m_settings(settings)
    {
    }
    virtual ~ServerBenchmark() = default;

    // The session pointed at the server, then the benchmark's own data.
    bool prepare() { return useServer(m_server) && prepareData(); }
    // The client's run, then curl's if the client's succeeded.
    std::optional<Run> run();

protected:
    virtual bool prepareData() = 0;
    virtual std::optional<double> clientSeconds() = 0;
    virtual std::optional<double> curlSeconds() = 0;

    Settings m_settings;
    CorvaneTest::TestServerFixture m_server;
    QString m_token;
    QString m_sha256;       // of the document's bytes, which both sides must move
    QString m_curlHeaders;  // the file of curl's headers
    qint64 m_lastGrowthKiB = 0;
};

// Prepares `benchmark`, runs it as often as the settings say and reports on
// `what`; the exit status of the program.
template <typename Benchmark>
int runAgainstCurl(Benchmark& benchmark, const Settings& settings, const QString& what)
{
    if (!benchmark.prepare())
        return 2;
    std::vector<double> ratios;
    qint64 worstGrowthKiB = 0;
    for (int i = 0; i < settings.runs; ++i) {
        const std::optional<Run> run = benchmark.run();
        if (!run)
            return 2;
        ratios.push_back(run->ratio);
        worstGrowthKiB = std::max(worstGrowthKiB, run->growthKiB);
    }
    return report(what, ratios, worstGrowthKiB, settings.enforceTargets);
}

// The whole program of a benchmark: `what` names the figures, "%1" the size in MB.
template <typename Benchmark>
int benchMain(int argc, char** argv, const QString& what)
{
    QCoreApplication application(argc, argv);
    const Settings settings = settingsFrom(application.arguments());
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    CorvaneTest::currentHome();
    Benchmark benchmark(settings);
    return runAgainstCurl(benchmark, settings, what.arg(settings.size / kMebibyte));
}

}  // namespace BenchSupport
