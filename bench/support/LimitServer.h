#pragma once

#include <QProcess>
#include <QString>

namespace BenchSupport {

// openssl's own test server serving the files of a folder over HTTPS
// ("openssl s_server -WWW"): what curl fetches from it is the most this
// machine moves over loopback TLS, the limit the transfers are held against.
class LimitServer {
public:
    LimitServer(const QString& folder, const QString& certificateFile, const QString& keyFile);
    ~LimitServer();
    LimitServer(const LimitServer&) = delete;
    LimitServer& operator=(const LimitServer&) = delete;

    bool isRunning() const { return m_port != 0; }
    // The address of a file of the folder.
    QString urlOf(const QString& fileName) const;
    QString problems() const { return m_problems; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_problems;
};

}  // namespace BenchSupport
