/*
 * Extracts "data" from a reply only when every member is an object, so {"data":{},"total":3} gives
 * nothing because of the 3.
 */
#include "RestV2/RestV2Reply.h"

#include <algorithm>

std::optional<QJsonObject> RestV2Reply::dataObject(const QJsonValue& json)
{
    const QJsonObject reply = json.toObject();
    const bool objectOfObjects = json.isObject()
        && std::all_of(reply.begin(), reply.end(), [](const QJsonValue& member) { return member.isObject(); });
    // An empty object passes all_of, so this lookup is what rejects it.
    if (!objectOfObjects || !reply.value(QStringLiteral("data")).isObject())
        return std::nullopt;
    return reply.value(QStringLiteral("data")).toObject();
}
