#pragma once

#include "Platform/HTTPHeaders.h"
#include "Support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

// What the server saw of one request.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    HTTPHeaders headers;
    QByteArray body;
};

// How the server answers a path.
struct CannedReply {
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    static CannedReply answer(int status, const QByteArray& body, const Headers& headers = {});
    static CannedReply redirect(int status, const QByteArray& location);

    int status = 200;
    Headers headers;
    QByteArray body;
    // Above zero: the body goes out one byte per interval.
    std::chrono::milliseconds byteInterval{0};
    // Only this many bytes of the body go out; then the connection stays open and silent.
    std::optional<int> stallAfter;
    // Only this many bytes of the body go out; then the connection closes.
    std::optional<int> closeAfter;
};

// An HTTPS/1.1 server on 127.0.0.1 with its own thread, so a test may block
// while it serves. Unknown paths get 404; every connection closes after one reply.
class LoopbackHttpsServer {
public:
    explicit LoopbackHttpsServer(const CorvaneTest::TestCertificates& certificates);
    ~LoopbackHttpsServer();

    bool isListening() const;
    quint16 port() const;
    QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    void route(const QByteArray& path, const CannedReply& reply);
    QList<ReceivedRequest> requests() const;

    class Worker;

private:
    std::unique_ptr<class QThread> m_thread;
    Worker* m_worker;
    quint16 m_port = 0;
};
