#include "BenchSupport.h"

#include "Messaging/NotificationController.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/Global.h"
#include "TestServerFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <algorithm>

namespace BenchSupport {

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int report(const QString& what, const std::vector<double>& ratios, qint64 worstGrowthKiB, bool enforceTargets)
{
    const double ratio = median(ratios);
    say(QStringLiteral("%1: throughput %2x curl's (median of %3), peak RSS growth %4 MB")
            .arg(what)
            .arg(ratio, 0, 'f', 2)
            .arg(ratios.size())
            .arg(double(worstGrowthKiB) / 1024, 0, 'f', 1));
    if (!enforceTargets)
        return 0;
    const bool met = ratio >= kMinimumRatio && worstGrowthKiB < kMaximumGrowthKiB;
    say(met ? QStringLiteral("targets met (>= 0.9x curl, < 16 MB)")
            : QStringLiteral("targets NOT met (>= 0.9x curl, < 16 MB)"));
    return met ? 0 : 1;
}

QString writeCurlHeaders(const QString& path, const QByteArray& headers)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(headers) != headers.size())
        return {};
    return file.fileName();
}

std::optional<double> curlSeconds(const QStringList& arguments, const std::function<bool()>& delivered,
                                  const QString& mismatch)
{
    QProcess curl;
    const Clock::time_point start = Clock::now();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
        say("bench: curl failed: " + QString::fromLocal8Bit(curl.readAllStandardError()));
        return std::nullopt;
    }
    const double seconds = secondsSince(start);
    if (!delivered()) {
        say(mismatch);
        return std::nullopt;
    }
    return seconds;
}

std::optional<Run> ServerBenchmark::run()
{
    const std::optional<double> client = clientSeconds();
    const std::optional<double> peer = client ? curlSeconds() : std::nullopt;
    if (!peer)
        return std::nullopt;
    return Run{*peer / *client, m_lastGrowthKiB};
}

bool useServer(const CorvaneTest::TestServerFixture& server)
{
    if (!server.isRunning()) {
        say("bench: the test server did not start: " + server.problems());
        return false;
    }
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    NotificationController::installPorts();
    Global::setServerURL(server.serverName());
    RestApiVersion2::install();
    Global::setUserID(QStringLiteral("JDOE"));
    return true;
}

QString signIn(CorvaneTest::TestServerFixture& server)
{
    const QString token = server.issueToken(QStringLiteral("JDOE"));
    Global::setSAMLToken(token);
    Global::handOverSession();
    return token;
}

Settings settingsFrom(const QStringList& arguments)
{
    Settings settings = arguments.contains(QStringLiteral("--small")) ? Settings{4 * kMebibyte, 1, false} : Settings{};
    settings.version1 = arguments.contains(QStringLiteral("--v1"));
    return settings;
}

}  // namespace BenchSupport
