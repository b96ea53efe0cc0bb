/*
 * Prepares and launches the HTTPS server a benchmark talks to, as a child process. The constructor
 * works in a fixed order: folder, certificates, trust file, then the process, whose first output
 * names the port. A step that fails records its reason and leaves the port at 0, which is how
 * callers tell that nothing is listening. The URL and the server name are built from that port, so
 * they are meaningful only after a successful start.
 */
#include "StreamServer.h"

#include "Support/TestCertificates.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <chrono>

#include <curl/curl.h>

namespace BenchSupport {

namespace {

// The authorities libcurl trusts when it is told none: the system's.
QString systemAuthorities()
{
    CURL* handle = curl_easy_init();
    char* path = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &path);
    // The path is copied into a QString while the handle that supplied it still exists. When
    // libcurl names no file the result is empty, and writeTrust then fails on opening it.
    const QString file = path ? QFile::decodeName(path) : QString();
    curl_easy_cleanup(handle);
    return file;
}

// The system's authorities and the test's own in one file, so that every TLS
// connection of a leg checks its peer against as many as a user's would.
bool writeTrust(const QString& path, const QString& ownAuthority)
{
    QFile trust(path);
    if (!trust.open(QIODevice::WriteOnly))
        return false;
    for (const QString& source : {systemAuthorities(), ownAuthority}) {
        QFile file(source);
        // The added newline keeps one file's last PEM line apart from the next file's first,
        // should a source end without one.
        if (!file.open(QIODevice::ReadOnly) || trust.write(file.readAll() + '\n') < 0)
            return false;
    }
    // Writes may only have reached QFile's buffer, so flushing here lets a late write error count
    // as a failure.
    return trust.flush();
}

}  // namespace

StreamServer::StreamServer(bool version1Only)
    : m_folder(CorvaneTest::currentHome().root() + QStringLiteral("/bench-server"))
    , m_token(QUuid::createUuid().toString(QUuid::Id128))
{
    QDir().mkpath(m_folder);
    const CorvaneTest::TestCertificates certificates = CorvaneTest::makeTestCertificates(m_folder + "/ca");
    if (!certificates.ok) {
        m_startProblem = certificates.problem;
        return;
    }
    m_caFile = m_folder + QStringLiteral("/trusted.pem");
    if (!writeTrust(m_caFile, certificates.caFile)) {
        m_startProblem = QStringLiteral("cannot write the trusted authorities to ") + m_caFile;
        return;
    }
    m_certificateFile = certificates.certificateFile;
    m_keyFile = certificates.keyFile;
    QStringList arguments{"--cert", m_certificateFile, "--key", m_keyFile, "--token", m_token,
                          "--document", documentPath(), "--received", receivedPath()};
    if (version1Only)
        arguments.append(QStringLiteral("--v1-only"));
    m_process = std::make_unique<CorvaneTest::TestProcess>(CorvaneTest::builtProgram("corvane-stream-server"), arguments);
    const QString line = m_process->waitForLine(QStringLiteral("listening https://127.0.0.1:"), std::chrono::seconds(20));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)$")).match(line.trimmed());
    if (match.hasMatch())
        m_port = quint16(match.captured(1).toUInt());
    else
        m_startProblem = QStringLiteral("corvane-stream-server did not start");
}

// Defined here because the header only forward-declares TestProcess, and unique_ptr needs the
// complete type to delete it.
StreamServer::~StreamServer() = default;

QString StreamServer::baseUrl() const
{
    return QStringLiteral("https://") + serverName();
}

QString StreamServer::serverName() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString StreamServer::problems() const
{
    // There is no process when the certificates or the trust file failed, so only the recorded
    // reason is returned then.
    const QString printed = m_process ? QString::fromUtf8(m_process->standardError()) : QString();
    return m_startProblem.isEmpty() ? printed : m_startProblem + '\n' + printed;
}

}  // namespace BenchSupport
