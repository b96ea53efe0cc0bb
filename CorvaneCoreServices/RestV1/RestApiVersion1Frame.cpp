#include "RestV1/RestApiVersion1.h"

#include "Rest/RestExchange.h"
#include "Rest/RestLogMask.h"
#include "Rest/RestPathSegment.h"
#include "Rest/RestReply.h"
#include "Rest/RestTokenCookie.h"

namespace {

constexpr const char* kTag = "REST:V1";

template <typename Message>
void logAt(const std::source_location& where, LogLevel level, Message&& message)
{
    RestReply::logAt(where, level, kTag, std::forward<Message>(message));
}

QString text(const char* literal) { return QString::fromUtf8(literal); }

}  // namespace

std::optional<QUrl> RestApiVersion1::operationUrl(const QStringList& segments) const
{
    return RestPathSegment::urlBelow(baseURL, segments);
}

URLRequest RestApiVersion1::frameRequest(const QUrl& url, const QByteArray& method, TokenForm form, LogLevel urlLevel,
                                         std::source_location where) const
{
    logAt(where, urlLevel, [&] { return QStringLiteral("REST API URL - ") + url.toString(); });
    URLRequest request = RestExchange::makeRequest(url, method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"), method == "GET" ? QStringLiteral("*/*") : QStringLiteral("application/json"));
    if (form == TokenForm::Cookie)
        RestTokenCookie::attach(request, xauthToken);
    else if (form == TokenForm::Header)
        request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    return request;
}

void RestApiVersion1::exchange(const URLRequest& request, const std::function<void(const Reply& reply)>& handle) const
{
    RestExchange::sendAndWait(*session, request,
                              [handle](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                       std::optional<URLError> error) {
                                  handle(Reply{std::move(data), std::move(response), std::move(error)});
                              });
}

std::optional<QJsonValue> RestApiVersion1::readReplyFirst(StateView result, const Reply& reply, const ReplyFirst& lines,
                                                          std::source_location where) const
{
    if (lines.userQuery)
        logAt(where, LogLevel::Debug, [] { return text("Inside dataTask..."); });
    RestReply::takeDelivery(result, reply.response, reply.error, LogLevel::Debug, LogLevel::Error, kTag, where);
    if (!reply.data)
        return std::nullopt;
    if (lines.userQuery)
        logAt(where, LogLevel::Info, [] { return text("Inside data..."); });

    const std::optional<QJsonValue> json = RestReply::parseInto(result, *reply.data, kTag, where);
    if (!json)
        return std::nullopt;
    if (!lines.replyLineOnSuccessOnly || reply.status() == lines.successStatus) {
        logAt(where, LogLevel::Debug, [&] {
            return lines.secretMember.isEmpty() ? *json : RestLogMask::maskedMember(*json, lines.secretMember);
        });
    }
    return json;
}

bool RestApiVersion1::readStatusFirst(StateView result, const Reply& reply, const StatusFirst& lines,
                                      std::source_location where) const
{
    RestReply::takeDelivery(result, reply.response, reply.error, LogLevel::Debug, LogLevel::Error, kTag, where);
    if (!reply.data)
        return false;
    if (reply.status() == 200)
        return true;

    const bool unauthorized = reply.status() == 401;
    if (unauthorized && lines.unauthorizedLineFirst)
        logAt(where, LogLevel::Debug, [] { return text("Http Response == 401"); });
    if (!unauthorized)
        logAt(where, LogLevel::Debug, [] { return text("Http Response != 200"); });
    result.state = unauthorized ? ApiReturnState::UnAuthorized : ApiReturnState::Failure;

    const std::optional<QJsonValue> json = RestReply::parseInto(result, *reply.data, kTag, where);
    if (!json)
        return false;
    logAt(where, LogLevel::Debug, [&] { return *json; });
    const QString described = !unauthorized && lines.describeFailure ? lines.describeFailure(*json) : QString();
    if (described.isEmpty())
        takeErrorInfo(result, result.state, *json);
    else
        result.errorDescription = described;
    if (unauthorized && !lines.unauthorizedLineFirst)
        logAt(where, LogLevel::Debug, [] { return text("Http Response == 401"); });
    return false;
}

void RestApiVersion1::takeErrorInfo(StateView result, ApiReturnState state, const QJsonValue& json) const
{
    result.state = state;
    const ErrorInfo info = getErrorInfo(json);
    result.errorCode = info.errorCode;
    result.errorDescription = info.errorDescription;
}
