/*
 * Carries a version 1 operation from path segments to a filled result. A query enters at
 * queryDocument, which builds the URL, frames the request and passes it to exchangeReplyFirst;
 * that parses the body before judging the status, then calls the operation's success reader or
 * refuse. readStatusFirst works the other way round and parses the body only when the status is
 * not 200. On the success path the state is left to the operation's reader. Reply handlers write
 * into their callers' locals by reference, so they have to finish before exchange returns.
 */
#include "RestV1/RestApiVersion1.h"

#include "RestV1/RestApiVersion1Log.h"

#include "Rest/RestExchange.h"
#include "Rest/RestLogMask.h"
#include "Rest/RestPathSegment.h"
#include "Rest/RestReply.h"
#include "Rest/RestTokenCookie.h"

#include "Foundation/Constants.h"

namespace {

using RestApiVersion1Log::kTag;
using RestApiVersion1Log::logAt;

QString text(const char* literal) { return QString::fromUtf8(literal); }

}  // namespace

std::optional<QUrl> RestApiVersion1::operationUrl(const QStringList& segments) const
{
    return RestPathSegment::urlBelow(baseURL, segments);
}

// GET accepts any content type, while other methods ask for JSON. The token goes out as a cookie
// or as a header; TokenForm::None matches neither branch, which is how the logins send a request
// without one.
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

// Callers read their captured locals as soon as this returns, so the send has to stay a waiting
// one. Data, response and error are each optional, and a handler must check before it uses them.
void RestApiVersion1::exchange(const URLRequest& request, const std::function<void(const Reply& reply)>& handle) const
{
    RestExchange::sendAndWait(*session, request,
                              [handle](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                       std::optional<URLError> error) {
                                  handle(Reply{std::move(data), std::move(response), std::move(error)});
                              });
}

// Returns the parsed body, or nothing when no data came or the parse gave no JSON. The caller then
// stops and leaves the result as takeDelivery and parseInto left it. The status decides only what
// is logged here, not what is returned.
std::optional<QJsonValue> RestApiVersion1::readReplyFirst(StateView result, const Reply& reply, const ReplyFirst& lines,
                                                          std::source_location where) const
{
    if (lines.userQuery)
        logAt(where, LogLevel::Debug, [] { return text("Inside dataTask..."); });
    RestReply::takeDelivery(result, reply.response, reply.error, LogLevel::Debug, lines.transportErrorLevel, kTag, where);
    if (lines.repeatTransportError && reply.error)
        logAt(where, LogLevel::Debug, [&] { return reply.error->description; });
    if (!reply.data)
        return std::nullopt;
    if (lines.userQuery)
        logAt(where, LogLevel::Info, [] { return text("Inside data..."); });

    const std::optional<QJsonValue> json = RestReply::parseInto(result, *reply.data, reply.response, kTag, where);
    if (!json)
        return std::nullopt;
    // With replyLineOnSuccessOnly set and a successStatus of 200, the body of a 401 is still
    // parsed and returned but is not logged.
    if (!lines.replyLineOnSuccessOnly || reply.status() == lines.successStatus) {
        logAt(where, LogLevel::Debug, [&] {
            // Masking applies to the logged value alone. The caller still receives the real
            // member, which a login needs in order to read its token.
            return lines.secretMember.isEmpty() ? *json : RestLogMask::maskedMember(*json, lines.secretMember);
        });
    }
    return json;
}

// True means data arrived with status 200, and the body is left unparsed for the caller. False
// covers both missing data and any other status.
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
    // Set ahead of the parse, because a body without JSON ends the method before takeErrorInfo is
    // reached.
    result.state = unauthorized ? ApiReturnState::UnAuthorized : ApiReturnState::Failure;

    const std::optional<QJsonValue> json = RestReply::parseInto(result, *reply.data, reply.response, kTag, where);
    if (!json)
        return false;
    logAt(where, LogLevel::Debug, [&] { return *json; });
    // A 401 skips describeFailure and takes its error info from the body. When a description is
    // found, errorCode is not written by this branch.
    const QString described = !unauthorized && lines.describeFailure ? lines.describeFailure(*json) : QString();
    if (described.isEmpty())
        takeErrorInfo(result, result.state, *json);
    else
        result.errorDescription = described;
    if (unauthorized && !lines.unauthorizedLineFirst)
        logAt(where, LogLevel::Debug, [] { return text("Http Response == 401"); });
    return false;
}

int RestApiVersion1::exchangeReplyFirst(StateView result, const URLRequest& request, const ReplyFirst& lines,
                                        const Refusal& refusal,
                                        const std::function<void(const QJsonValue& json)>& readSuccess,
                                        std::source_location where) const
{
    int status = 0;
    exchange(request, [&](const Reply& reply) {
        // Taken before the body is parsed, so the caller learns the status even when there is no
        // JSON to read.
        status = reply.status();
        const std::optional<QJsonValue> json = readReplyFirst(result, reply, lines, where);
        if (!json)
            return;
        // Success is one exact status, not the whole 2xx range: with successStatus 201, a reply of
        // 200 goes to refuse.
        if (reply.status() == lines.successStatus)
            readSuccess(*json);
        else
            refuse(result, reply, *json, refusal, where);
    });
    return status;
}

void RestApiVersion1::queryDocument(StateView result, const DocumentQuery& query,
                                    const std::function<void(const QJsonValue& json)>& readSuccess,
                                    std::source_location where) const
{
    logAt(where, LogLevel::Info, [&] { return query.beginLine; });
    const std::optional<QUrl> url = operationUrl(query.segments);
    // Without a URL nothing is sent, and the end line is not logged either.
    if (!url) {
        result.state = ApiReturnState::Error;
        return;
    }
    const URLRequest request = frameRequest(*url, "GET", query.form, LogLevel::Debug, where);
    if (!query.progressLine.isEmpty())
        logAt(where, LogLevel::Debug, [&] { return query.progressLine; });
    exchangeReplyFirst(result, request, query.lines, query.refusal, readSuccess, where);
    logAt(where, LogLevel::Info, [&] { return query.endLine; });
}

void RestApiVersion1::refuse(StateView result, const Reply& reply, const QJsonValue& json, const Refusal& refusal,
                             const std::source_location& where) const
{
    // The fixed text replaces whatever the body says, and describeFailure is not called. The code
    // is cleared so that none stands beside that text.
    if (reply.status() == 404 && refusal.notFoundIsDocumentNotFound) {
        logAt(where, LogLevel::Debug, [] { return text("Http Response == 404"); });
        result.state = ApiReturnState::Failure;
        result.errorCode.clear();
        result.errorDescription = Constants::DocumentNotFoundError();
        return;
    }
    const bool unauthorized = reply.status() == 401;
    // The flags move only the status line. For a 500 with failureLineFirst false, the result is
    // filled first and failureLine is logged afterwards.
    const bool lineFirst = unauthorized ? refusal.unauthorizedLineFirst : refusal.failureLineFirst;
    const auto statusLine = [&] {
        logAt(where, LogLevel::Debug,
              [&] { return unauthorized ? text("Http Response == 401") : refusal.failureLine; });
    };
    if (lineFirst)
        statusLine();
    const ApiReturnState state = unauthorized ? ApiReturnState::UnAuthorized : ApiReturnState::Failure;
    const QString described = !unauthorized && refusal.describeFailure ? refusal.describeFailure(json) : QString();
    // A 401, a missing describeFailure and an empty description all end here, where the body
    // supplies both code and text. The other branch leaves errorCode alone.
    if (described.isEmpty()) {
        takeErrorInfo(result, state, json);
    } else {
        result.state = state;
        result.errorDescription = described;
    }
    if (!lineFirst)
        statusLine();
}

// The returned function keeps a reference to message and a pointer to this object, so both must
// outlive it; the ID and file description are copied. An empty description leaves message
// untouched and makes refuse fall back to the body's error info.
std::function<QString(const QJsonValue& json)> RestApiVersion1::describeDocumentFailure(const QString& documentID,
                                                                                       QString& message,
                                                                                       const QString& fileDescription) const
{
    return [this, documentID, &message, fileDescription](const QJsonValue& json) {
        const ApiHelper::ErrorDescription described = helper->getErrorDescription(documentID, fileDescription, json);
        if (!described.errorDescription.isEmpty())
            message = described.message;
        return described.errorDescription;
    };
}

void RestApiVersion1::takeErrorInfo(StateView result, ApiReturnState state, const QJsonValue& json) const
{
    result.state = state;
    const ErrorInfo info = getErrorInfo(json);
    result.errorCode = info.errorCode;
    result.errorDescription = info.errorDescription;
}
