/*
 * Reads typed members out of JSON by checking the type before converting, so that Qt's fallback
 * values, such as an empty string or false, are not mistaken for data in the reply.
 */
#include "Rest/RestReplyShape.h"

#include <algorithm>

std::optional<QJsonObject> RestReplyShape::dataObject(const QJsonValue& json)
{
    const QJsonObject reply = json.toObject();
    // One scalar beside "data" refuses the whole reply: {"data": {}, "total": 1} gives none.
    // all_of is true for an empty object, so {} is refused by the lookup of "data" below.
    const bool objectOfObjects = json.isObject()
        && std::all_of(reply.begin(), reply.end(), [](const QJsonValue& member) { return member.isObject(); });
    if (!objectOfObjects || !reply.value(QStringLiteral("data")).isObject())
        return std::nullopt;
    return reply.value(QStringLiteral("data")).toObject();
}

std::optional<QJsonArray> RestReplyShape::dataArray(const QJsonValue& json)
{
    const QJsonValue data = json.toObject().value(QStringLiteral("data"));
    return data.isArray() ? std::optional<QJsonArray>(data.toArray()) : std::nullopt;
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

std::optional<std::uint64_t> RestReplyShape::count(const QJsonObject& object, const char* name)
{
    // toInteger keeps every digit of a whole number and refuses a fraction.
    const qint64 value = object.value(QLatin1String(name)).toInteger(-1);
    // The fallback -1 is refused together with real negative numbers, while 0 is a valid count.
    return value >= 0 ? std::optional<std::uint64_t>(std::uint64_t(value)) : std::nullopt;
}
