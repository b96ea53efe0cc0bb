/*
 * Turns the JSON body of a refused call into an error code and one readable description.
 * getErrorInfo picks the object to read, a nested "error" object if there is one and otherwise the
 * body itself, and gives it to getErrorCode and getErrorMessage. Nothing here changes any state;
 * mapRefusal copies the pair into the result.
 */
#include "RestV2/RestApiVersion2.h"

#include "Foundation/DebugDescription.h"
#include "RestV2/RestV2Reply.h"

#include <QJsonObject>

namespace {

constexpr const char* kTag = "REST:V2";

// A missing member becomes an empty string, so callers treat absent and empty alike.
QString textMember(const QJsonObject& object, const char* name)
{
    return RestV2Reply::text(object, name).value_or(QString());
}

}  // namespace

RestApiVersion2::ErrorInfo RestApiVersion2::getErrorInfo(const QJsonValue& json) const
{
    CORVANE_LOG(QStringLiteral("Begin getErrorInfo "), LogLevel::Info, kTag);
    // An array, plain value or null has no members to read, so both fields stay empty.
    if (!json.isObject())
        return {};
    const QJsonObject body = json.toObject();
    const QJsonValue inner = body.value(QStringLiteral("error"));
    if (!inner.isObject())
        return {getErrorCode(body), getErrorMessage(body)};

    CORVANE_LOG(QStringLiteral("JSON - ") + debugDescription(json) + QLatin1Char(' '), LogLevel::Debug, kTag);
    const ErrorInfo info{getErrorCode(inner.toObject()), getErrorMessage(inner.toObject())};
    CORVANE_LOG(QStringLiteral("Error info - (errorCode: ") + debugDescription(info.errorCode)
                    + QStringLiteral(", errorDescription: ") + debugDescription(info.errorDescription)
                    + QStringLiteral(") "),
                LogLevel::Error, kTag);
    CORVANE_LOG(QStringLiteral("End getErrorInfo "), LogLevel::Info, kTag);
    return info;
}

QString RestApiVersion2::getErrorCode(const QJsonObject& errorInfo) const
{
    const QString code = textMember(errorInfo, "code");
    CORVANE_LOG(QStringLiteral("getErrorCode:code:") + code, LogLevel::Debug, kTag);
    return code;
}

// Takes the first non-empty source: the detailed text joined with code_message, then message, then
// code_message alone. With detailed "Locked" and code_message "Conflict" the answer is "Locked -
// Conflict"; if code_message is absent, the separator still ends the text.
QString RestApiVersion2::getErrorMessage(const QJsonObject& errorInfo) const
{
    const QString detailed = textMember(errorInfo, "detailed_error_message");
    CORVANE_LOG(QStringLiteral("getErrorMessage:detailed_error_message:") + detailed, LogLevel::Debug, kTag);
    if (!detailed.isEmpty()) {
        const QString codeMessage = textMember(errorInfo, "code_message");
        CORVANE_LOG(QStringLiteral("getErrorMessage:code_message:") + codeMessage, LogLevel::Debug, kTag);
        return detailed + QStringLiteral(" - ") + codeMessage;
    }
    const QString message = textMember(errorInfo, "message");
    CORVANE_LOG(QStringLiteral("getErrorMessage:message:") + message, LogLevel::Debug, kTag);
    if (!message.isEmpty())
        return message;
    // Last resort: the answer is empty if this member is missing too.
    const QString codeMessage = textMember(errorInfo, "code_message");
    CORVANE_LOG(QStringLiteral("getErrorMessage:code_message:") + codeMessage, LogLevel::Debug, kTag);
    return codeMessage;
}
