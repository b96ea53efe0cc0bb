/*
 * Assembles the multipart request that carries a profile and a file, and pulls the new id out of
 * the parsed reply.
 */
#include "Rest/UploadRequest.h"

#include "Rest/RestExchange.h"

#include <QJsonDocument>

URLRequest UploadRequest::multipart(const QUrl& url, const QByteArray& method, const QString& tokenHeader,
                                    const QString& token, const QJsonObject& profileObject,
                                    const std::shared_ptr<const OpenedFile>& file, const QString& fileName,
                                    const ApiHelper& helper)
{
    // The header and the body must name the same boundary, or the server cannot split the parts.
    const QString boundary = helper.generateBoundary();
    URLRequest request = RestExchange::makeRequest(url, method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary);
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Connection"), QStringLiteral("Keep-Alive"));
    request.headers.add(tokenHeader, token);
    request.streamedBody = helper.createStreamedBody(
        boundary, QJsonDocument(profileObject).toJson(QJsonDocument::Indented), file, fileName);
    return request;
}

std::optional<QString> UploadRequest::uploadedId(const QJsonValue& json)
{
    // A missing or non-object level reads as an empty object, so a malformed reply ends as none
    // without further checks. {"data": {"id": 42}} does too, since a number is not text.
    const QJsonValue id = json.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}
