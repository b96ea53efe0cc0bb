#pragma once

#include <QString>

#include <memory>

namespace CorvaneTest {
class TestProcess;
}

namespace BenchSupport {

// Runs corvane-stream-server for one benchmark, with certificates of the
// test's own authority, an access token of its own and its files in a folder
// of the test's home, and stops it when it goes.
class StreamServer {
public:
    explicit StreamServer(bool version1Only);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    bool isRunning() const { return m_port != 0; }
    QString baseUrl() const;     // "https://127.0.0.1:<port>"
    QString serverName() const;  // "127.0.0.1:<port>", as the session's server setting holds it
    // The authorities to trust: the system's and the one that signed the server's certificate.
    QString caFile() const { return m_caFile; }
    QString certificateFile() const { return m_certificateFile; }
    QString keyFile() const { return m_keyFile; }
    QString token() const { return m_token; }
    // What every check-out answers with; the benchmark writes it.
    QString documentPath() const { return m_folder + QStringLiteral("/document.bin"); }
    // The file of the last upload, without the multipart framing.
    QString receivedPath() const { return m_folder + QStringLiteral("/received.bin"); }
    // Why the server did not start, or what it refused.
    QString problems() const;

private:
    std::unique_ptr<CorvaneTest::TestProcess> m_process;
    QString m_folder;
    QString m_caFile;
    QString m_certificateFile;
    QString m_keyFile;
    QString m_token;
    QString m_startProblem;
    quint16 m_port = 0;
};

}  // namespace BenchSupport
