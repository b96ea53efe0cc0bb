#include "RestV2/RestApiVersion2.h"

#include "Foundation/DebugDescription.h"
#include "Rest/RestLogMask.h"
#include "Rest/RestPathSegment.h"
#include "Rest/RestTokenCookie.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr const char* kTag = "REST:V2";

// The base address followed by "/" and each segment, path-encoded; none when one may not travel.
std::optional<QUrl> urlBelow(const QString& base, const QStringList& segments)
{
    QString text = base;
    for (const QString& segment : segments) {
        const std::optional<QString> encoded = RestPathSegment::encode(segment);
        if (!encoded)
            return std::nullopt;
        text += QLatin1Char('/') + *encoded;
    }
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace

std::optional<QUrl> RestApiVersion2::libraryScopedUrl(const QString& library, const QStringList& resource) const
{
    return urlBelow(baseURL, QStringList{QStringLiteral("customers"), customerId, QStringLiteral("libraries"), library}
                                 + resource);
}

std::optional<QUrl> RestApiVersion2::customerScopedUrl(const QStringList& resource) const
{
    return urlBelow(baseURL, QStringList{QStringLiteral("customers"), customerId} + resource);
}

URLRequest RestApiVersion2::frameRequest(const QUrl& url, const QByteArray& method, TokenForm form,
                                         UrlLogging logging) const
{
    CORVANE_LOG(QLatin1String(logging.prefix) + url.toString(), LogLevel::Debug, logging.tag);
    URLRequest request = RestExchange::makeRequest(url, method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    if (form == TokenForm::Cookie)
        RestTokenCookie::attach(request, xauthToken);
    else
        request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    return request;
}

std::optional<QJsonValue> RestApiVersion2::readBody(StateView result, const std::optional<QByteArray>& data,
                                                    const std::optional<HTTPURLResponse>& response,
                                                    const std::optional<URLError>& error, ReplyLogging logging) const
{
    if (response)
        CORVANE_DUMP(RestLogMask::describe(*response), logging.responseLevel, logging.tag);
    if (error) {
        result.state = ApiReturnState::Error;
        result.errorDescription = error->description;
        CORVANE_LOG(error->description, logging.transportErrorLevel, logging.tag);
    }
    if (!data)
        return std::nullopt;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        CORVANE_LOG(QStringLiteral("Error - ") + parseError.errorString(), LogLevel::Error, kTag);
        result.state = ApiReturnState::Error;
        result.errorCode = QString::number(int(parseError.error));
        result.errorDescription = parseError.errorString();
        return std::nullopt;
    }
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    CORVANE_LOG(json, LogLevel::Debug, logging.bodyTag ? logging.bodyTag : logging.tag);
    return json;
}

void RestApiVersion2::mapRefusal(StateView result, const std::optional<HTTPURLResponse>& response,
                                 const QJsonValue& json) const
{
    const int status = response ? response->statusCode : 0;
    if (status == 401) {
        CORVANE_LOG(QStringLiteral("Http Response == 401"), LogLevel::Debug, kTag);
        result.state = ApiReturnState::UnAuthorized;
    } else if (status == 403) {
        CORVANE_LOG(QStringLiteral("Http Response == 403"), LogLevel::Debug, kTag);
        result.state = ApiReturnState::Failure;
    } else {
        CORVANE_LOG(QStringLiteral("Http Response != 200"), LogLevel::Debug, kTag);
        result.state = ApiReturnState::Failure;
    }
    const ErrorInfo info = getErrorInfo(json);
    result.errorCode = info.errorCode;
    result.errorDescription = info.errorDescription;
}
