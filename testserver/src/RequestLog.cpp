#include "RequestLog.h"

#include <QJsonDocument>

namespace TestServer {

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
    const QJsonObject entry{
        {"method", QString::fromLatin1(request.method)},
        {"path", request.path},
        {"target", QString::fromUtf8(target)},
        {"headers", headers},
        {"body", QString::fromUtf8(request.body)},
        {"body_base64", QString::fromLatin1(request.body.toBase64())},
        {"status", status},
    };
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
