// Checks a big document out through the REST facade (discovery included) and
// has curl make the same POST to the same route into the same folder, in the
// same run. Prints the median throughput ratio of the client against curl and
// the client process's peak resident-memory growth during a check-out.
//   corvane-bench-checkout            100 MB, five runs; fails below the targets
//   corvane-bench-checkout --small    a few MB, one run (CI keeps it working)
//   --v1                              against a server that offers only version 1

#include "Messaging/NotificationController.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "RestV1/RestApiVersion1.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kMebibyte = 1024 * 1024;
constexpr double kMinimumRatio = 0.9;
constexpr qint64 kMaximumGrowthKiB = 16 * 1024;

struct Settings {
    qint64 size = 100 * kMebibyte;
    int runs = 5;
    bool enforceTargets = true;
    bool version1 = false;
};

struct Run {
    double ratio = 0;      // client throughput / curl throughput
    qint64 growthKiB = 0;  // peak resident memory over the resident memory before
};

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// A "<key>: <n> kB" line of /proc/self/status.
qint64 statusKiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the present one.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QString sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Benchmark {
public:
    explicit Benchmark(Settings settings)
        : m_settings(settings)
    {
    }

    bool prepare()
    {
        if (!m_server.isRunning()) {
            say("bench: the test server did not start: " + m_server.problems());
            return false;
        }
        qputenv("SSL_CERT_FILE", m_server.caFile().toUtf8());
        NotificationController::installPorts();
        Global::setServerURL(m_server.serverName());
        RestApiVersion2::install();
        if (m_settings.version1) {
            RestApiVersion1::install();
            if (!m_server.setSwitches({{"discovery", "v1-only"}}))
                return false;
        }
        m_token = m_server.issueToken(QStringLiteral("JDOE"));
        Global::setUserID(QStringLiteral("JDOE"));
        Global::setSAMLToken(m_token);
        Global::handOverSession();
        const QJsonObject added =
            m_server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", double(m_settings.size)}})
                .value("data")
                .toObject();
        m_documentID = added.value("id").toString();
        m_sha256 = added.value("sha256").toString();
        m_folder = Global::getDownloadDirectory();
        return !m_documentID.isEmpty() && !m_token.isEmpty() && writeCurlHeaders();
    }

    std::optional<Run> run()
    {
        removeEarlierCopies();
        const std::optional<double> client = clientSeconds();
        const std::optional<double> peer = curlSeconds();
        if (!client || !peer)
            return std::nullopt;
        return Run{*peer / *client, m_lastGrowthKiB};
    }

    qint64 size() const { return m_settings.size; }

private:
    // The token goes to curl in a file, never on its command line.
    bool writeCurlHeaders()
    {
        QFile headers(m_folder + QStringLiteral("../curl-headers"));
        if (!headers.open(QIODevice::WriteOnly))
            return false;
        headers.write("Content-Type: application/json\nAccept: application/json\nX-Auth-Token: " +
                      m_token.toUtf8() + '\n');
        m_curlHeaders = headers.fileName();
        return true;
    }

    void removeEarlierCopies()
    {
        QDir folder(m_folder);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }

    std::optional<double> clientSeconds()
    {
        CorvaneRestApiServices facade(URLSession::shared());
        const qint64 before = statusKiB("VmRSS");
        if (!resetPeakMemory() || before < 0) {
            say("bench: cannot read the process's memory figures");
            return std::nullopt;
        }
        const Clock::time_point start = Clock::now();
        const CheckoutResult result = facade.CheckoutDocument(m_documentID, "Report", "docx", "JDOE", "JDOE");
        const double seconds = secondsSince(start);
        m_lastGrowthKiB = statusKiB("VmHWM") - before;
        if (result.state != ApiReturnState::Success || sha256Of(result.filepath) != m_sha256) {
            say("bench: the check-out failed: " + result.errorDescription);
            return std::nullopt;
        }
        return seconds;
    }

    std::optional<double> curlSeconds()
    {
        const QString tree = m_settings.version1 ? "/api/v1/" : "/api/v2/customers/42/libraries/LIB/";
        const QString url = m_server.baseUrl() + tree + "documents/" + m_documentID + "/checkout";
        const QJsonObject request = m_settings.version1 ? QJsonObject{{"comment", "Checkout on Mac "}}
                                                        : QJsonObject{{"comments", "Checkout on Mac"},
                                                                      {"appname", "Vell for Mac"},
                                                                      {"due_date", "2024-03-05T14:07:09+01:00"}};
        const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
        const QString target = m_folder + QStringLiteral("curl-peer.bin");
        QProcess curl;
        const Clock::time_point start = Clock::now();
        curl.start(QStringLiteral("curl"), {"-sS", "--fail", "--cacert", m_server.caFile(), "-X", "POST", "-H",
                                            '@' + m_curlHeaders, "--data-binary", QString::fromUtf8(body), "-o",
                                            target, url});
        if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
            say("bench: curl failed: " + QString::fromLocal8Bit(curl.readAllStandardError()));
            return std::nullopt;
        }
        const double seconds = secondsSince(start);
        if (sha256Of(target) != m_sha256) {
            say("bench: curl's copy differs from the server's document");
            return std::nullopt;
        }
        return seconds;
    }

    Settings m_settings;
    CorvaneTest::TestServerFixture m_server;
    QString m_token;
    QString m_documentID;
    QString m_sha256;
    QString m_folder;
    QString m_curlHeaders;
    qint64 m_lastGrowthKiB = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Settings settings;
    if (application.arguments().contains(QStringLiteral("--small")))
        settings = {4 * kMebibyte, 1, false};
    settings.version1 = application.arguments().contains(QStringLiteral("--v1"));
    // The home, the system root and UnitTest of a test, so nothing real is touched.
    CorvaneTest::currentHome();

    Benchmark benchmark(settings);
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
    const double ratio = median(ratios);
    say(QStringLiteral("checkout %1 MB through the facade (%5): throughput %2x curl's (median of %3), peak RSS growth %4 MB")
            .arg(benchmark.size() / kMebibyte)
            .arg(ratio, 0, 'f', 2)
            .arg(settings.runs)
            .arg(double(worstGrowthKiB) / 1024, 0, 'f', 1)
            .arg(settings.version1 ? "v1" : "v2"));
    const bool met = ratio >= kMinimumRatio && worstGrowthKiB < kMaximumGrowthKiB;
    if (!settings.enforceTargets)
        return 0;
    say(met ? QStringLiteral("targets met (>= 0.9x curl, < 16 MB)") : QStringLiteral("targets NOT met (>= 0.9x curl, < 16 MB)"));
    return met ? 0 : 1;
}
