#include "RequestLog.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace TestServer {

namespace {

// Larger bodies are told by their size and hash only, so that big uploads keep the log small.
constexpr qsizetype kLargestLoggedBody = 1024 * 1024;

}  // namespace

RequestLog::RequestLog(const QString& file)
    : m_file(file)
{
    if (!file.isEmpty())
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void RequestLog::record(const Request& request, const QByteArray& target, int status)
{
    QJsonArray headers;
    for (const auto& [name, value] : request.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromUtf8(value)});
    QJsonObject entry{
        {"method", QString::fromLatin1(request.method)},
        {"path", request.path},
        {"target", QString::fromUtf8(target)},
        {"headers", headers},
        {"body_size", qint64(request.body.size())},
        {"body_sha256",
         QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex())},
        {"status", status},
        // Each connection begins with a TLS handshake: what a client opened anew shows as a new number.
        {"connection", qint64(request.connection)},
    };
    if (request.body.size() <= kLargestLoggedBody) {
        entry.insert("body", QString::fromUtf8(request.body));
        entry.insert("body_base64", QString::fromLatin1(request.body.toBase64()));
    }
    m_entries.append(entry);
    if (m_file.isOpen()) {
        m_file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        m_file.flush();
    }
}

void RequestLog::clear()
{
    m_entries = QJsonArray();
    if (m_file.isOpen())
        m_file.resize(0);
}

}  // namespace TestServer
