#pragma once

#include "RequestLog.h"
#include "Router.h"
#include "ServerContext.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace TestServer {

// The HTTPS server: turns each request into a Request, applies the test's
// fault rules, routes it, logs it and writes the reply. With a state file, the
// model is written there after every request that may have changed it, so a
// server started again from that file serves what this one held.
class Server : public QAbstractHttpServer {
public:
    Server(DataModel model, const QString& requestLogFile, const QString& stateFile = QString());

    // Listens on 127.0.0.1 only; gives the port, 0 when that failed.
    quint16 listenOnLoopback(quint16 port);
    // Also listens on another loopback port, reached as "localhost": a second
    // origin, whose cookies are not the first one's. Gives the port, 0 when that failed.
    quint16 listenForFrames();
    // Also serves plain HTTP on a third loopback port, reached as "localhost":
    // a page of an origin without TLS. Gives the port, 0 when that failed.
    quint16 listenWithoutTls();
    ServerContext& context() { return m_context; }

    // Serves a request that another listener of this server took.
    bool serve(const QHttpServerRequest& request, QTcpSocket* socket) { return handleRequest(request, socket); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Reply dispatch(Request& request);
    // Takes no connection on the server's address for the body's "milliseconds",
    // as a stopped server refuses them, then listens there again (or at
    // /_test/resume, sent to the second port); the connections it has keep going.
    Reply pause(const Request& request);
    void resume();
    // What listens on the server's address; none while it is paused.
    QTcpServer* originListener() const;
    quint64 connectionNumber(QTcpSocket* socket);
    // Closes every connection that is open but the one `request` came on, as a
    // server closes the connections that stayed idle too long.
    Reply closeConnections(const Request& request);
    void keepState(const Request& request);

    RequestLog m_log;
    QString m_stateFile;
    QString m_stateProblem;
    ServerContext m_context;
    Router m_router;
    quint64 m_connections = 0;
    QHash<quint64, QPointer<QTcpSocket>> m_openConnections;
    std::unique_ptr<QAbstractHttpServer> m_plain;
    QTimer m_pauseEnd;
};

}  // namespace TestServer
