/*
 * Starts openssl's test server as a child process and blocks until its printed output gives the
 * port, which stays 0 with the reason kept as text when that fails.
 */
#include "LimitServer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace BenchSupport {

LimitServer::LimitServer(const QString& folder, const QString& certificateFile, const QString& keyFile)
{
    m_process.setWorkingDirectory(folder);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("openssl"), {"s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert",
                                                 certificateFile, "-key", keyFile});
    // It names its port once it listens: "ACCEPT 127.0.0.1:<port>".
    const QRegularExpression accepting(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    // One limit of 20 seconds covers the whole wait, as each pass waits only for what remains. The
    // wait also returns false when the process ends or cannot be started, so a missing openssl
    // does not use up the full time.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        output += m_process.readAll();
        const QRegularExpressionMatch match = accepting.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
    m_problems = QStringLiteral("openssl s_server did not start: ") + QString::fromUtf8(output + m_process.readAll());
}

LimitServer::~LimitServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString LimitServer::urlOf(const QString& fileName) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(fileName);
}

}  // namespace BenchSupport
