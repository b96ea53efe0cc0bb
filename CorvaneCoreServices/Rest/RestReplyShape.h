#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// What both REST clients read of a success reply. A member of another
// type than the one asked for counts as missing.
namespace RestReplyShape {

// The "data" object of a reply that is an object whose every member is an
// object; none for a reply of any other shape.
std::optional<QJsonObject> dataObject(const QJsonValue& json);
// The "data" array of a reply that is an object; none otherwise.
std::optional<QJsonArray> dataArray(const QJsonValue& json);

std::optional<QString> text(const QJsonObject& object, const char* name);
std::optional<bool> boolean(const QJsonObject& object, const char* name);
// A whole, non-negative JSON number read as an integer, never through a
// double; none for a text, a fraction or a negative number.
std::optional<std::uint64_t> count(const QJsonObject& object, const char* name);

}  // namespace RestReplyShape
