#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The reply shape of most version-2 answers: an object whose members are all
// objects, among them "data". None for any other shape.
namespace RestV2Reply {

std::optional<QJsonObject> dataObject(const QJsonValue& json);

}  // namespace RestV2Reply
