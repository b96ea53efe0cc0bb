#include "RestV2/RestApiVersion2.h"

#include "Rest/RestErrorBody.h"

#include <QJsonObject>

namespace {

constexpr const char* kTag = "REST:V2";

}  // namespace

using RestErrorBody::textMember;

RestApiVersion2::ErrorInfo RestApiVersion2::getErrorInfo(const QJsonValue& json) const
{
    return RestErrorBody::read(
        json, kTag, [this](const QJsonObject& errorInfo) { return getErrorCode(errorInfo); },
        [this](const QJsonObject& errorInfo) { return getErrorMessage(errorInfo); });
}

QString RestApiVersion2::getErrorCode(const QJsonObject& errorInfo) const
{
    const QString code = textMember(errorInfo, "code");
    CORVANE_LOG(QStringLiteral("getErrorCode:code:") + code, LogLevel::Debug, kTag);
    return code;
}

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
    const QString codeMessage = textMember(errorInfo, "code_message");
    CORVANE_LOG(QStringLiteral("getErrorMessage:code_message:") + codeMessage, LogLevel::Debug, kTag);
    return codeMessage;
}
