#include "Platform/UrlChannel.h"

#include "Platform/FileLock.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ProcessRunner.h"
#include "Platform/UrlSchemes.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A URL is one line; the receiver answers with the acknowledgement line.
const QByteArray kAcknowledgement = QByteArrayLiteral("1\n");
constexpr qsizetype kMaximumUrlBytes = 1024 * 1024;
constexpr char kMark = '\x01';
constexpr char kMarkEnd = '\x02';
const QByteArray kDesktop = QByteArrayLiteral("desktop");
const QByteArray kClient = QByteArrayLiteral("client");

bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// The line that carries a URL from its source.
QByteArray message(const QString& url, UrlSource source)
{
    // Marked even when from the desktop: a URL that itself begins with a mark
    // then stays part of the URL.
    return kMark + (source == UrlSource::Client ? kClient : kDesktop) + kMarkEnd + url.toUtf8() + '\n';
}

// The URL a line carries and its source.
std::pair<QString, UrlSource> readMessage(const QByteArray& line)
{
    const QByteArray text = line.endsWith('\n') ? line.chopped(1) : line;
    const qsizetype end = text.indexOf(kMarkEnd);
    if (!text.startsWith(kMark) || end < 0)
        return {QString::fromUtf8(text), UrlSource::Desktop};
    const QByteArray source = text.mid(1, end - 1);
    return {QString::fromUtf8(text.mid(end + 1)), source == kClient ? UrlSource::Client : UrlSource::Desktop};
}

}  // namespace

QString UrlChannel::socketPath(const QString& bundleIdentifier)
{
    return PrivateFolder::path() + '/' + bundleIdentifier.toLower() + ".socket";
}

bool UrlChannel::sendToRunningInstance(const QString& bundleIdentifier, const QString& url,
                                       std::chrono::milliseconds timeout, UrlSource source)
{
    if (PrivateFolder::ensure().isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath(bundleIdentifier));
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    socket.write(message(url, source));
    if (!socket.waitForBytesWritten(int(timeout.count())))
        return false;
    // Written is not taken: a receiver that ends before it reads the URL (one
    // that quits, or is killed) drops it. Only the answer says it was taken.
    QByteArray answer;
    while (answer.size() < kAcknowledgement.size() && socket.waitForReadyRead(int(timeout.count())))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer == kAcknowledgement;
}

bool UrlChannel::open(const QString& url)
{
    const QString bundleIdentifier = UrlSchemes::bundleIdentifierForScheme(QUrl(url).scheme());
    if (bundleIdentifier.isEmpty())
        return false;
    if (sendToRunningInstance(bundleIdentifier, url))
        return true;
    if (!InstalledPrograms::isInstalled(bundleIdentifier))
        return false;
    return ProcessRunner::startDetached(InstalledPrograms::executablePath(bundleIdentifier), {url}).has_value();
}

UrlReceiver::UrlReceiver(QObject* parent) : QObject(parent) {}

UrlReceiver::~UrlReceiver()
{
    stopListening();
}

bool UrlReceiver::listen(const QString& bundleIdentifier)
{
    if (m_server || PrivateFolder::ensure().isEmpty())
        return false;
    const QString path = UrlChannel::socketPath(bundleIdentifier);
    // Held for the receiver's life: whoever holds it owns the channel, so two
    // instances starting together cannot both listen, and a socket file found
    // without it is stale.
    std::unique_ptr<FileLock> owner = FileLock::tryToTake(path + ".lock");
    if (!owner)
        return false;
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return false;
    m_owner = std::move(owner);
    m_server = server.release();
    m_thread = std::make_unique<QThread>();
    m_server->moveToThread(m_thread.get());
    connect(m_server, &QLocalServer::newConnection, m_server, [this, server = m_server] { accept(*server); });
    m_thread->start();
    return true;
}

void UrlReceiver::stopListening()
{
    if (!m_server)
        return;
    // A sender still waiting for its answer sees the drop and starts a new
    // instance instead; an answered connection has its answer already.
    QMetaObject::invokeMethod(
        m_server,
        [server = m_server] {
            server->close();
            for (QLocalSocket* socket : server->findChildren<QLocalSocket*>())
                socket->abort();
            server->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_server = nullptr;
    // The thread deletes the server, and with it the sockets, as it ends.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_owner.reset();
}

// On the receiver's thread.
void UrlReceiver::accept(QLocalServer& server)
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        const auto readUrl = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaximumUrlBytes)
                    socket->abort();
                return;
            }
            const auto [url, source] = readMessage(socket->readLine(kMaximumUrlBytes));
            // Taken once answered: the answer goes out now, the URL to the
            // receiver's thread, which acts on it when it is free.
            socket->write(kAcknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            QMetaObject::invokeMethod(
                this, [this, url, source] { emit urlReceived(url, source); }, Qt::QueuedConnection);
        };
        connect(socket, &QLocalSocket::readyRead, socket, readUrl);
        if (socket->bytesAvailable() > 0)
            readUrl();
    }
}
