#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// A small libcurl client for the server's black-box tests: one request at a
// time, the server's CA trusted, redirects not followed.
struct HttpResponse {
    long status = 0;  // 0: no HTTP reply (transport failure)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QJsonObject json() const;
};

class TestClient {
public:
    TestClient(QString baseUrl, QString caFile);

    HttpResponse send(const QByteArray& method, const QString& path, const QList<QByteArray>& headers = {},
                      const QByteArray& body = {}) const;
    HttpResponse get(const QString& path, const QString& token = {}) const;
    HttpResponse postForm(const QString& path, const QByteArray& form) const;
    // A GET through libcurl's own NTLM handshake with "DOMAIN\\user:password"; the headers are those of every leg.
    HttpResponse ntlmGet(const QString& path, const QString& credentials) const;

private:
    HttpResponse perform(const QByteArray& method, const QString& path, const QList<QByteArray>& headers,
                         const QByteArray& body, const QString& ntlmCredentials) const;

    QString m_baseUrl;
    QString m_caFile;
};

// The v2 library-scoped path of the default data set: "/api/v2/customers/42/libraries/LIB" + rest.
QString libraryPath(const QString& rest, const QString& library = QStringLiteral("LIB"));
// A multipart body laid out exactly as the suite's clients send it.
QByteArray clientMultipart(const QByteArray& boundary, const QJsonObject& docProfile, const QString& fileName,
                           const QByteArray& bytes);
QByteArray formEncoded(const QList<QPair<QString, QString>>& fields);
