/*
 * Holds the steps that the version-2 calls share: building an address below the customer or
 * library, framing a request with its token, reading a reply and mapping a refusal. A call goes
 * through them in that order, and mapRefusal needs the JSON that readBody returns. The last two
 * write through a StateView into the caller's result, so what one step sets a later one may
 * overwrite.
 */
#include "RestV2/RestApiVersion2.h"

#include "Foundation/DebugDescription.h"
#include "Rest/RestPathSegment.h"
#include "Rest/RestReply.h"
#include "Rest/RestTokenCookie.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

using RestPathSegment::urlBelow;

// The fixed lead comes first and the resource is appended as separate segments. An address that
// can't be built gives no value, which callers answer with invalidUrl.
std::optional<QUrl> RestApiVersion2::libraryScopedUrl(const QString& library, const QStringList& resource) const
{
    return urlBelow(baseURL, QStringList{QStringLiteral("customers"), customerId, QStringLiteral("libraries"), library}
                                 + resource);
}

std::optional<QUrl> RestApiVersion2::customerScopedUrl(const QStringList& resource) const
{
    return urlBelow(baseURL, QStringList{QStringLiteral("customers"), customerId} + resource);
}

// Logs the address, sets the two common headers, then adds the token in one of its two forms.
// Callers that need another Accept or a body change the returned request.
URLRequest RestApiVersion2::frameRequest(const QUrl& url, const QByteArray& method, TokenForm form,
                                         UrlLogging logging, std::source_location where) const
{
    SourceLog::write(QLatin1String(logging.prefix) + url.toString(), LogLevel::Debug, logging.tag, where);
    URLRequest request = RestExchange::makeRequest(url, method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("*/*"));
    // The token goes either into a cookie or into its own header, never both.
    if (form == TokenForm::Cookie)
        RestTokenCookie::attach(request, xauthToken);
    else
        request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    return request;
}

std::optional<QJsonValue> RestApiVersion2::readBody(StateView result, const std::optional<QByteArray>& data,
                                                    const std::optional<HTTPURLResponse>& response,
                                                    const std::optional<URLError>& error, ReplyLogging logging,
                                                    std::source_location where) const
{
    // Runs before the check for data, so a transport error is recorded even when no body arrived.
    RestReply::takeDelivery(result, response, error, logging.responseLevel, logging.transportErrorLevel, logging.tag,
                            where);
    if (!data)
        return std::nullopt;
    // A body that doesn't parse gives no value, just as a missing one does; callers stop in both
    // cases. The result is passed along so that parsing can record the failure.
    const std::optional<QJsonValue> json = RestReply::parseInto(result, *data, response, kTag, where);
    if (json)
        RestReply::logAt(where, LogLevel::Debug, logging.bodyTag ? logging.bodyTag : logging.tag, [&] { return *json; });
    return json;
}

// Expects a status the caller has already found not to be a success, since it doesn't test for 200
// itself. A missing response becomes 0 and ends in the last branch.
void RestApiVersion2::mapRefusal(StateView result, const std::optional<HTTPURLResponse>& response,
                                 const QJsonValue& json, std::source_location where) const
{
    const int status = response ? response->statusCode : 0;
    if (status == 401) {
        SourceLog::write(QStringLiteral("Http Response == 401"), LogLevel::Debug, kTag, where);
        // The one status with a state of its own, which lets callers tell a rejected login from
        // other failures.
        result.state = ApiReturnState::UnAuthorized;
    } else if (status == 403) {
        SourceLog::write(QStringLiteral("Http Response == 403"), LogLevel::Debug, kTag, where);
        result.state = ApiReturnState::Failure;
    } else {
        SourceLog::write(QStringLiteral("Http Response != 200"), LogLevel::Debug, kTag, where);
        result.state = ApiReturnState::Failure;
    }
    // Both fields are overwritten even if the body names no error, so texts set by earlier steps
    // don't survive.
    const ErrorInfo info = getErrorInfo(json);
    result.errorCode = info.errorCode;
    result.errorDescription = info.errorDescription;
}
