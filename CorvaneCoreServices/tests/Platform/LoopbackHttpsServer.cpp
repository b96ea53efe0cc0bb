#include "LoopbackHttpsServer.h"
#include "Support/TestFiles.h"

#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <mutex>

using CorvaneTest::readBytes;

namespace {

// Gives nothing until the buffer holds the whole head and body, so the caller can simply ask again
// after each read.
std::optional<ReceivedRequest> parseRequest(const QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line; the trimming below takes
    // it off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return std::nullopt;
    ReceivedRequest request;
    request.method = requestLine[0];
    // The query is dropped, so "/a?x=1" is recorded as "/a" and finds the route for "/a".
    request.path = requestLine[1].split('?').first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.add(QString::fromUtf8(lines[i].left(colon).trimmed()),
                                QString::fromUtf8(lines[i].mid(colon + 1).trimmed()));
    }
    // A missing or unreadable length counts as 0, and the request is then complete at the blank
    // line.
    const qsizetype length = request.headers.value(QStringLiteral("Content-Length")).value_or("0").toLongLong();
    if (buffer.size() - end - 4 < length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    return request;
}

QByteArray head(const CannedReply& reply)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    // States the size of the full body even when the reply stalls or closes early, so the client
    // can tell that bytes are missing.
    text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

}  // namespace

CannedReply CannedReply::answer(int status, const QByteArray& body, const Headers& headers)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = headers;
    return reply;
}

CannedReply CannedReply::redirect(int status, const QByteArray& location)
{
    return answer(status, {}, {{"Location", location}});
}

class LoopbackHttpsServer::Worker : public QObject {
public:
    explicit Worker(const CorvaneTest::TestCertificates& certificates)
    {
        m_configuration = QSslConfiguration::defaultConfiguration();
        m_configuration.setLocalCertificate(QSslCertificate(readBytes(certificates.certificateFile)));
        m_configuration.setPrivateKey(QSslKey(readBytes(certificates.keyFile), QSsl::Ec));
        m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }

    // Runs on the server's thread, which then owns the listening socket.
    quint16 listen()
    {
        m_server = new QSslServer(this);
        m_server->setSslConfiguration(m_configuration);
        // QSslServer queues a connection once its handshake is done, and this signal follows the
        // queueing; newConnection may come sooner.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        // Port 0 stands for a failed listen, and isListening() relies on that.
        return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
    }

    void route(const QByteArray& path, const CannedReply& reply)
    {
        std::lock_guard guard(m_mutex);
        m_routes.insert(path, reply);
    }

    QList<ReceivedRequest> requests() const
    {
        std::lock_guard guard(m_mutex);
        return m_requests;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            // Shared with the handler below, which keeps the buffer alive as long as the socket's
            // connection to it.
            auto buffer = std::make_shared<QByteArray>();
            const auto consume = [this, socket, buffer] {
                *buffer += socket->readAll();
                if (const std::optional<ReceivedRequest> request = parseRequest(*buffer)) {
                    // Emptied so that bytes arriving later do not get the same request recorded
                    // and answered twice.
                    buffer->clear();
                    answer(socket, *request);
                }
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, consume);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The request may have come with the end of the handshake.
            consume();
        }
    }

    void answer(QTcpSocket* socket, const ReceivedRequest& request)
    {
        CannedReply reply;
        {
            // Recorded before a byte is written: a client that has its reply finds its request in
            // requests(). The reply is a copy, so writing needs no lock.
            std::lock_guard guard(m_mutex);
            m_requests.append(request);
            reply = m_routes.value(request.path, CannedReply::answer(404, "not here"));
        }
        socket->write(head(reply));
        // The first setting that applies wins: a stall, then an early close, then the slow body.
        if (reply.stallAfter) {
            socket->write(reply.body.left(*reply.stallAfter));
        } else if (reply.closeAfter) {
            socket->write(reply.body.left(*reply.closeAfter));
            socket->disconnectFromHost();
        } else if (reply.byteInterval.count() > 0) {
            trickle(socket, reply.body, reply.byteInterval);
        } else {
            socket->write(reply.body);
            socket->disconnectFromHost();
        }
    }

    void trickle(QTcpSocket* socket, const QByteArray& body, std::chrono::milliseconds interval)
    {
        // A child of the socket, so it ends with it. With 50 ms and the body "abc", bytes leave at
        // about 50, 100 and 150 ms, and the third tick closes.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer] {
            socket->write(body.mid((*sent)++, 1));
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(interval);
    }

    QSslConfiguration m_configuration;
    QSslServer* m_server = nullptr;
    mutable std::mutex m_mutex;
    QMap<QByteArray, CannedReply> m_routes;
    QList<ReceivedRequest> m_requests;
};

LoopbackHttpsServer::LoopbackHttpsServer(const CorvaneTest::TestCertificates& certificates)
    : m_thread(std::make_unique<QThread>())
    , m_worker(new Worker(certificates))
{
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // The blocking call writes m_port before the constructor goes on, so later reads need no lock.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    // The worker's sockets and timers must be deleted on their own thread, and before quit():
    // without a running event loop this call would wait forever.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool LoopbackHttpsServer::isListening() const { return m_port != 0; }

quint16 LoopbackHttpsServer::port() const { return m_port; }

QUrl LoopbackHttpsServer::url(const QString& path, const QString& host) const
{
    return QUrl(QStringLiteral("https://%1:%2%3").arg(host).arg(m_port).arg(path));
}

void LoopbackHttpsServer::route(const QByteArray& path, const CannedReply& reply) { m_worker->route(path, reply); }

QList<ReceivedRequest> LoopbackHttpsServer::requests() const { return m_worker->requests(); }
