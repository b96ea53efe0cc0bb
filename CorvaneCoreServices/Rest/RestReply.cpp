/*
 * Turns the raw outcome of a transfer into log lines and the error fields of a result record. One
 * step handles the response and the transport error, the other the body; both write through a
 * StateView, whose references reach the caller's own record, and both change it only on failure.
 * Neither sets Success, which is left to the code that reads the JSON.
 */
#include "Rest/RestReply.h"

#include "Rest/RestLogMask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

void RestReply::dumpResponse(const HTTPURLResponse& response, LogLevel level, const char* tag, std::source_location where,
                             std::source_location statement)
{
    Global::loggingDump([&] { return RestLogMask::describe(response); }, level, tag, std::nullopt, where.file_name(),
                        where.function_name(), statement.line());
}

void RestReply::takeDelivery(StateView result, const std::optional<HTTPURLResponse>& response,
                             const std::optional<URLError>& error, LogLevel responseLevel, LogLevel errorLevel,
                             const char* tag, std::source_location where)
{
    if (response)
        dumpResponse(*response, responseLevel, tag, where);
    // Without a transport error the result stays as it was, even for a status such as 500: the
    // HTTP code is not judged here.
    if (!error)
        return;
    result.state = ApiReturnState::Error;
    result.errorDescription = error->description;
    logAt(where, errorLevel, tag, [&] { return error->description; });
}

namespace {

// What a user can read of a reply that is not JSON.
QString describeUnreadable(const std::optional<HTTPURLResponse>& response, const QJsonParseError& parseError)
{
    if (!response)
        return parseError.errorString();
    const QString status = HTTPURLResponse::statusLine(response->statusCode);
    // A 200 with an HTML body gives the status line and the suffix; a 503 gives the status line
    // alone, which already explains the failure.
    const bool succeeded = response->statusCode >= 200 && response->statusCode < 300;
    return succeeded ? status + QStringLiteral(", with a reply that is not JSON") : status;
}

}  // namespace

std::optional<QJsonValue> RestReply::parseInto(StateView result, const QByteArray& body,
                                               const std::optional<HTTPURLResponse>& response, const char* tag,
                                               std::source_location where)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    logAt(where, LogLevel::Error, tag, [&] { return QStringLiteral("Error - ") + parseError.errorString(); });
    result.state = ApiReturnState::Error;
    result.errorCode = QString::number(int(parseError.error));
    result.errorDescription = describeUnreadable(response, parseError);
    return std::nullopt;
}
