#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace TestServer {

struct Tls {
    QSslConfiguration configuration;
    QString caFile;
};

// Makes (or reuses) a test CA and a 127.0.0.1 server certificate in `folder`
// and loads them. Gives nothing and an explanation when that fails.
std::optional<Tls> setUpTls(const QString& folder, QString* problem);

}  // namespace TestServer
