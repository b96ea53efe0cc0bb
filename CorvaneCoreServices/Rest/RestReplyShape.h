#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The reply shape of most answers of both REST clients: an object whose
// members are all objects, among them "data"; and the typed members read
// from it. None for any other shape or type.
namespace RestReplyShape {

std::optional<QJsonObject> dataObject(const QJsonValue& json);
std::optional<QString> text(const QJsonObject& object, const char* name);
std::optional<bool> boolean(const QJsonObject& object, const char* name);

}  // namespace RestReplyShape
