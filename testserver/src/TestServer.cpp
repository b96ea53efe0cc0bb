/*
 * Runs the server's request cycle: a raw Qt request becomes a Request, may meet a fault rule, is
 * routed to a handler, and its reply is logged and written at once or after a delay. The listeners
 * for the main address, the second origin and plain HTTP all end in Server::handleRequest, so they
 * share one context, router, log and connection count. The constructor registers the routes; the
 * listen methods then fill in the origins that handlers put into addresses. Pausing closes only
 * the main listener, which is found by the port in the stored origin.
 */
#include "TestServer.h"

#include "DataSetWriter.h"
#include "Routes.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace TestServer {

namespace {

// Gives the spelling under which routes are registered and which keepState compares, so "GET" here
// has to stay "GET" there.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// Writes the reply; with `truncateAfter` at 0 or more only that many body bytes go out and the connection closes.
void writeReply(QHttpServerResponder& responder, const Reply& reply, QTcpSocket* socket = nullptr,
                qint64 truncateAfter = -1)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    // Counts the whole body even when less of it is sent: with 1000 bytes and truncateAfter 100,
    // the client is promised 1000, gets 100 and sees the connection end.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    if (truncateAfter < 0 || !socket) {
        responder.writeBody(reply.body);
        return;
    }
    responder.writeBody(reply.body.left(truncateAfter));
    // disconnectFromHost() first sends what is still waiting in the socket; abort() would throw
    // away the bytes the rule wants delivered.
    socket->disconnectFromHost();
}

void applyFaultHeaders(Reply& reply, const FaultRule& rule)
{
    // Removal comes first, so a header named in both lists ends up with the rule's value.
    for (const QByteArray& name : rule.removeHeaders)
        reply.removeHeader(name);
    for (const auto& [name, value] : rule.addHeaders)
        reply.setHeader(name, value);
}

}  // namespace

Server::Server(DataModel model, const QString& requestLogFile, const QString& stateFile)
    : m_log(requestLogFile)
    , m_stateFile(stateFile)
{
    // The copy has to come before the move, which leaves `model` without its content.
    m_context.model = model;
    m_context.initialModel = std::move(model);
    m_context.log = &m_log;
    addTestControlRoutes(m_router, m_context);
    m_router.add("POST", "/_test/pause", [this](const Request& request) { return pause(request); });
    // Reached on the second port while the first is paused.
    m_router.add("POST", "/_test/resume", [this](const Request&) {
        resume();
        return dataReply(QJsonObject{{"listening", m_context.origin}});
    });
    m_router.add("POST", "/_test/connections/close", [this](const Request& request) {
        return closeConnections(request);
    });
    // One shot: the timer ends one pause and does not fire again until pause() starts it.
    m_pauseEnd.setSingleShot(true);
    connect(&m_pauseEnd, &QTimer::timeout, this, &Server::resume);
    addSeedingRoutes(m_router, m_context);
    addDiscoveryRoutes(m_router, m_context);
    addOAuthRoutes(m_router, m_context);
    addSessionRoutes(m_router, m_context);
    // The same handlers are registered once for each API tree, with the tree telling them prefix
    // and differences.
    for (const ApiTree& tree : {kVersion2Tree, kVersion1Tree}) {
        addLockRoutes(m_router, m_context, tree);
        addUploadRoutes(m_router, m_context, tree);
        addDocumentRoutes(m_router, m_context, tree);
        addFolderRoutes(m_router, m_context, tree);
    }
    addVersion2OnlyRoutes(m_router, m_context);
    addVersion1OnlyRoutes(m_router, m_context);
    addDialogRoutes(m_router, m_context);
    addWebClientRoutes(m_router, m_context);
    addUpdateFeedRoutes(m_router, m_context);
}

quint16 Server::listenOnLoopback(quint16 port)
{
    // Port 0 lets the system choose a free one, so the origin is built from the port really bound.
    // A failed listen leaves the origin as it was.
    const quint16 bound = listen(QHostAddress::LocalHost, port);
    if (bound != 0)
        m_context.origin = QStringLiteral("https://127.0.0.1:%1").arg(bound);
    return bound;
}

namespace {

// The plain HTTP listener: every request goes to the server itself.
class PlainEntrance : public QAbstractHttpServer {
public:
    explicit PlainEntrance(Server& server) : m_server(server) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        return m_server.serve(request, socket);
    }
    // Passed on as well, so a request gets the server's own answer whichever of the two hooks Qt
    // calls.
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        m_server.serve(request, socket);
    }

private:
    Server& m_server;
};

}  // namespace

quint16 Server::listenWithoutTls()
{
    m_plain = std::make_unique<PlainEntrance>(*this);
    const quint16 bound = m_plain->listen(QHostAddress::LocalHost, 0);
    if (bound != 0)
        m_context.plainOrigin = QStringLiteral("http://localhost:%1").arg(bound);
    return bound;
}

quint16 Server::listenForFrames()
{
    const quint16 bound = listen(QHostAddress::LocalHost, 0);
    if (bound != 0)
        m_context.frameOrigin = QStringLiteral("https://localhost:%1").arg(bound);
    return bound;
}

Reply Server::pause(const Request& request)
{
    // A missing or non-numeric value reads as 0 and so falls under the lower bound.
    const int milliseconds = request.jsonBody().value("milliseconds").toInt();
    if (milliseconds < 1 || milliseconds > 120000)
        return errorReply(400, "E400", "a pause of 1 to 120000 milliseconds");
    if (QTcpServer* listener = originListener())
        listener->close();
    // Starting a running timer sets it anew, so a second pause during the first counts its full
    // time from now.
    m_pauseEnd.start(milliseconds);
    return dataReply(QJsonObject{{"paused_ms", milliseconds}});
}

void Server::resume()
{
    m_pauseEnd.stop();
    // Reached from the timer and from /_test/resume, so the listener may already be back. Reusing
    // the port from the origin keeps the addresses clients hold valid.
    if (!originListener())
        listenOnLoopback(quint16(QUrl(m_context.origin).port()));
}

QTcpServer* Server::originListener() const
{
    const int port = QUrl(m_context.origin).port();
    for (QTcpServer* listener : servers()) {
        // The second origin's listener belongs to this server too, so the port decides. A closed
        // listener can still be in the list, hence the check that it is listening.
        if (listener->isListening() && listener->serverPort() == port)
            return listener;
    }
    return nullptr;
}

Reply Server::dispatch(Request& request)
{
    // The match takes the request as non-const, and the handler then reads its captures from that
    // same request, so both have to get one object.
    const Handler* handler = m_router.match(request);
    return handler ? (*handler)(request) : errorReply(404, "E404", "No such resource: " + request.path);
}

// Numbers the connections in the order of their first request, for the handshakes that authenticate a connection.
quint64 Server::connectionNumber(QTcpSocket* socket)
{
    QVariant number = socket->property("testServerConnection");
    if (!number.isValid()) {
        // Counting starts at 1, and the number stays with the socket as a property, so later
        // requests on the same connection get it again.
        number = ++m_connections;
        socket->setProperty("testServerConnection", number);
        m_openConnections.insert(number.toULongLong(), socket);
        connect(socket, &QObject::destroyed, this,
                [this, key = number.toULongLong()] { m_openConnections.remove(key); });
    }
    return number.toULongLong();
}

Reply Server::closeConnections(const Request& request)
{
    QJsonArray closed;
    for (auto open = m_openConnections.begin(); open != m_openConnections.end(); ++open) {
        const QPointer<QTcpSocket>& socket = open.value();
        // The connection that asked is spared, as it still has to carry the reply. The pointer
        // check covers a socket that is already gone.
        if (open.key() == request.connection || !socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // At once, so the client can see the close before it sends again.
        socket->abort();
        closed.append(qint64(open.key()));
    }
    return dataReply(QJsonObject{{"closed", closed}});
}

bool Server::handleRequest(const QHttpServerRequest& raw, QTcpSocket* socket)
{
    Request request;
    request.method = methodName(raw.method());
    // Kept encoded for the split into segments: "%2F" inside a name can still be told from a
    // separating "/", which the decoded path no longer allows.
    const QByteArray rawPath = raw.url().path(QUrl::FullyEncoded).toUtf8();
    request.path = raw.url().path();
    request.segments = decodedSegments(rawPath);
    const QByteArray query = raw.url().query(QUrl::FullyEncoded).toUtf8();
    request.query = Form::parse(query);
    request.headers = raw.headers();
    request.body = raw.body();
    request.connection = connectionNumber(socket);
    const QByteArray target = rawPath + (query.isEmpty() ? QByteArray() : "?" + query);

    // The test's own control requests stay out of the log and out of the fault rules.
    const bool control = request.path.startsWith(QLatin1String("/_test/"));
    // takeFault counts a use of the rule, so it has to be asked exactly once per request.
    const std::optional<FaultRule> fault = control ? std::nullopt : m_context.switches.takeFault(request);
    if (fault && fault->closeConnection) {
        // Status 0 in the log marks a request that got no reply. No handler runs on this way, so
        // the model stays untouched.
        m_log.record(request, target, 0);
        socket->abort();
        return true;
    }

    // A rule with a status replaces the handler, which then never runs. With status 0 the handler
    // runs and changes the model as usual, and only the headers, delay or length of its reply are
    // altered.
    Reply reply = fault && fault->status != 0
                      ? Reply{fault->status, fault->body, {{"Content-Type", fault->contentType}}}
                      : dispatch(request);
    if (fault)
        applyFaultHeaders(reply, *fault);
    // Comes after the handler and before the reply is written, so a client that has its answer
    // finds the change already saved, if saving worked.
    keepState(request);
    reply.setHeader("Cache-Control", "no-store");
    if (!control)
        m_log.record(request, target, reply.status);

    // The responder can only be moved, while the delayed lambda also needs it after this method
    // has returned; the shared pointer serves both ways.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(raw, socket));
    const qint64 truncateAfter = fault ? fault->truncateAfterBytes : -1;
    // A rule's delay wins over the reply's own: 500 against 200 waits 500 ms, while a rule with 0
    // leaves the 200.
    const int delayMs = fault && fault->delayMs > 0 ? fault->delayMs : reply.delayMs;
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket, [responder, reply, socket, truncateAfter] {
            writeReply(*responder, reply, socket, truncateAfter);
        });
    else
        writeReply(*responder, reply, socket, truncateAfter);
    return true;
}

void Server::keepState(const Request& request)
{
    if (m_stateFile.isEmpty() || request.method == "GET" || request.method == "HEAD")
        return;
    const QString problem = saveDataSet(m_context.model, m_stateFile);
    // Said once per kind of trouble, not at every request.
    if (problem != m_stateProblem && !problem.isEmpty())
        QTextStream(stderr) << "corvane-testserver: cannot keep the state: " << problem << Qt::endl;
    // A success stores the empty text, so a trouble that comes back after it is reported again,
    // while the same one twice in a row is said once.
    m_stateProblem = problem;
}

void Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = makeResponder(request, socket);
    writeReply(responder, errorReply(404, "E404", "No such resource"));
}

}  // namespace TestServer
