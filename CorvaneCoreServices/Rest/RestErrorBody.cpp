/*
 * Extracts an error code and message from a refused request's JSON. read picks the object that
 * holds them, the nested "error" or the body itself, and applies the caller's two readers to it.
 */
#include "Rest/RestErrorBody.h"

#include "Foundation/DebugDescription.h"
#include "Rest/RestReply.h"

using RestReply::logAt;

QString RestErrorBody::textMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // A number is not converted: a code sent as 401 gives empty text, not "401".
    return value.isString() ? value.toString() : QString();
}

RestErrorBody::Info RestErrorBody::read(const QJsonValue& json, const char* tag, const Reader& code,
                                        const Reader& message, std::source_location where)
{
    logAt(where, LogLevel::Info, tag, [] { return QStringLiteral("Begin getErrorInfo "); });
    if (!json.isObject())
        return {};
    const QJsonObject body = json.toObject();
    const QJsonValue inner = body.value(QStringLiteral("error"));
    // Also taken when "error" is plain text, as in {"error": "denied"}: the readers then get the
    // whole body and must find their members there.
    if (!inner.isObject())
        return {code(body), message(body)};

    logAt(where, LogLevel::Debug, tag, [&] { return QStringLiteral("JSON - ") + debugDescription(json) + QLatin1Char(' '); });
    const Info info{code(inner.toObject()), message(inner.toObject())};
    logAt(where, LogLevel::Error, tag, [&] {
        return QStringLiteral("Error info - (errorCode: ") + debugDescription(info.errorCode) +
               QStringLiteral(", errorDescription: ") + debugDescription(info.errorDescription) + QStringLiteral(") ");
    });
    logAt(where, LogLevel::Info, tag, [] { return QStringLiteral("End getErrorInfo "); });
    return info;
}
