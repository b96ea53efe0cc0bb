#include "Rest/RestReplyShape.h"

#include <algorithm>

std::optional<QJsonObject> RestReplyShape::dataObject(const QJsonValue& json)
{
    const QJsonObject reply = json.toObject();
    const bool objectOfObjects = json.isObject()
        && std::all_of(reply.begin(), reply.end(), [](const QJsonValue& member) { return member.isObject(); });
    if (!objectOfObjects || !reply.value(QStringLiteral("data")).isObject())
        return std::nullopt;
    return reply.value(QStringLiteral("data")).toObject();
}

std::optional<QString> RestReplyShape::text(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> RestReplyShape::boolean(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}
