#pragma once

#include "Exchange.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace TestServer {

// Every client request in arrival order: method, path with query, all headers,
// the number of the connection it came on, the body's size and SHA-256 and, up
// to a megabyte, the raw body. Kept in memory for /_test/requests and, when a file is
// given, appended to it as JSON lines so a test can read it after the fact.
class RequestLog {
public:
    explicit RequestLog(const QString& file = {});

    void record(const Request& request, const QByteArray& target, int status);
    QJsonArray entries() const { return m_entries; }
    void clear();

private:
    QJsonArray m_entries;
    QFile m_file;
};

}  // namespace TestServer
