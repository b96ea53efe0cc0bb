#pragma once

#include "Support/Wait.h"
#include "TestServerFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>

// What a browser sign-in leaves at the test server, read the way the server reads it.
namespace BrowserSignInSupport {

using namespace std::chrono_literals;

// The address the server's authorization page sends the browser on to, not followed.
inline QUrl browserRedirect(const QString& signInAddress, const QString& caFile)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(signInAddress)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(caFile));
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    CorvaneTest::waitUntil([&] { return reply->isFinished(); }, 10s);
    return reply->header(QNetworkRequest::LocationHeader).toUrl();
}

// The requests to one path of the server, oldest first.
inline QList<QJsonObject> requestsTo(const CorvaneTest::TestServerFixture& server, const QString& path)
{
    QList<QJsonObject> found;
    for (const QJsonValue& entry : server.requestLog())
        if (entry.toObject().value("path").toString() == path)
            found << entry.toObject();
    return found;
}

inline QList<QJsonObject> tokenRequests(const CorvaneTest::TestServerFixture& server)
{
    return requestsTo(server, QStringLiteral("/auth/oauth2/token"));
}

// A field of a request's form body.
inline QString formField(const QJsonObject& request, const QString& name)
{
    QByteArray body = QByteArray::fromBase64(request.value("body_base64").toString().toLatin1());
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body)).queryItemValue(name, QUrl::FullyDecoded);
}

// The PKCE challenge of a verifier.
inline QString challengeOf(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace BrowserSignInSupport
