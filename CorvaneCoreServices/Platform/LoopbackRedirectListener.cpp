/*
 * Runs a small HTTP server on a thread of its own and hands what the browser brings to a handler.
 * listen() starts the thread and blocks until it has tried to take the port; the outcome comes
 * back through a promise, while the handler and the listening flag sit in a state both threads
 * share. Entrance then answers requests in an event loop that runs until an answer is done, the
 * lifetime has passed or the destructor ends it.
 */
#include "Platform/LoopbackRedirectListener.h"

#include <QAbstractHttpServer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>

struct LoopbackRedirectListener::Shared {
    Handler handler;
    // Fulfilled once by the listener's thread: empty when the port is taken, else the reason it
    // was not.
    std::promise<QString> bound;
    std::atomic<bool> listening{false};
};

namespace {

// A browser that keeps the connection open does not hold the listener's end up for longer.
constexpr std::chrono::seconds kLastAnswerWritten{2};

void endThisThread() { QThread::currentThread()->quit(); }

class Entrance : public QAbstractHttpServer {
public:
    Entrance(QUrl address, std::shared_ptr<LoopbackRedirectListener::Shared> shared)
        : m_address(std::move(address))
        , m_shared(std::move(shared))
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // False passes the request on to missingHandler(), so another path or method gets a 404
        // and the listener keeps running.
        if (request.method() != QHttpServerRequest::Method::Get || request.url().path() != m_address.path())
            return false;
        QUrl redirect = m_address;
        // Only the query comes from the request; scheme, host and port stay those of m_address. It
        // is kept percent-encoded, so a value such as a%26b is not split at its ampersand.
        redirect.setQuery(request.url().query(QUrl::FullyEncoded), QUrl::StrictMode);
        const LoopbackRedirectListener::Answer answer = m_shared->handler(redirect);
        write(request, socket, answer.status, answer.page);
        if (answer.done)
            stopListening(socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        write(request, socket, 404, QStringLiteral("<!DOCTYPE html><html><body>Not found</body></html>"));
    }

private:
    static void write(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QString& page)
    {
        const QByteArray body = page.toUtf8();
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        responder.writeHeader("Content-Type", "text/html; charset=utf-8");
        responder.writeHeader("Cache-Control", "no-store");
        responder.writeHeader("Connection", "close");
        // Counted in UTF-8 bytes, not characters: "é" counts as 2.
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(body);
        // Closes only after the bytes still waiting have been written.
        socket->disconnectFromHost();
    }

    // No other connection is taken; the thread ends once the answer has gone out.
    void stopListening(QTcpSocket* socket)
    {
        m_shared->listening = false;
        // Closing a server leaves the connection it has accepted open, so the page can still go
        // out.
        for (QTcpServer* server : servers())
            server->close();
        // On a socket that is closed already, no disconnected signal would come to end the thread.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            endThisThread();
            return;
        }
        QObject::connect(socket, &QAbstractSocket::disconnected, this, endThisThread);
        QTimer::singleShot(kLastAnswerWritten, this, endThisThread);
    }

    QUrl m_address;
    std::shared_ptr<LoopbackRedirectListener::Shared> m_shared;
};

// QHostAddress reads numeric addresses only, so "localhost" comes out null and is served on
// 127.0.0.1.
QHostAddress interfaceOf(const QUrl& address)
{
    const QHostAddress host(address.host());
    return host.isNull() ? QHostAddress(QHostAddress::LocalHost) : host;
}

}  // namespace

bool LoopbackRedirectListener::isLoopbackAddress(const QUrl& address)
{
    if (!address.isValid() || address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QHostAddress host(address.host());
    return host.isNull() ? address.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                         : host.isLoopback();
}

LoopbackRedirectListener::Started LoopbackRedirectListener::listen(const QUrl& address, Handler handler,
                                                                   std::chrono::milliseconds lifetime)
{
    if (!isLoopbackAddress(address))
        return {nullptr, QStringLiteral("not an http address of the loopback interface")};
    auto shared = std::make_shared<Shared>();
    shared->handler = std::move(handler);
    std::future<QString> bound = shared->bound.get_future();
    std::unique_ptr<QThread> thread(QThread::create([shared, address, lifetime] {
        // Made inside the thread, so that the server and its sockets belong to this thread's event
        // loop.
        Entrance entrance(address, shared);
        auto* server = new QTcpServer(&entrance);
        if (!server->listen(interfaceOf(address), quint16(address.port(80)))) {
            shared->bound.set_value(server->errorString());
            return;
        }
        entrance.bind(server);
        // Set before the promise is fulfilled, or a caller just back from listen() could still
        // read false.
        shared->listening = true;
        shared->bound.set_value(QString());
        QTimer::singleShot(lifetime, &entrance, [shared] {
            shared->listening = false;
            endThisThread();
        });
        QEventLoop loop;
        loop.exec();
        // The destructor's quit() ends the loop without clearing the flag.
        shared->listening = false;
        // What the handler holds goes with the listening, not with this object.
        shared->handler = nullptr;
    }));
    thread->start();
    const QString failure = bound.get();
    if (!failure.isEmpty()) {
        // The thread returns by itself after a failure, but a QThread must have finished before it
        // is destroyed.
        thread->wait();
        return {nullptr, failure};
    }
    return {std::unique_ptr<LoopbackRedirectListener>(new LoopbackRedirectListener(std::move(thread), shared)), {}};
}

LoopbackRedirectListener::LoopbackRedirectListener(std::unique_ptr<QThread> thread, std::shared_ptr<Shared> shared)
    : m_thread(std::move(thread))
    , m_shared(std::move(shared))
{
}

// Blocks until a handler call under way has returned. The handler itself must not destroy the
// listener: its thread would wait for itself.
LoopbackRedirectListener::~LoopbackRedirectListener()
{
    m_thread->quit();
    m_thread->wait();
}

bool LoopbackRedirectListener::isListening() const { return m_shared->listening; }
