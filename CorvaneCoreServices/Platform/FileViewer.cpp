#include "Platform/FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager that the bus has to start first needs a moment; a hung one
// must not hold the caller for long.
constexpr int kReplyTimeoutMs = 10000;

void report(QString* problem, const QString& text)
{
    if (problem)
        *problem = text;
}

}  // namespace

bool FileViewer::activateFileViewerSelecting(const QList<QUrl>& urls, QString* problem)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(problem, QStringLiteral("no session bus"));
        return false;
    }
    QStringList uris;
    for (const QUrl& url : urls)
        uris << QString::fromUtf8(url.toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
    // No start-up notification id: the window manager decides about focus.
    call << uris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    report(problem, reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    return false;
}
