#pragma once

#include "Rest/RestApiProtocol.h"

#include <QJsonValue>

// The user's checked-out documents as both REST clients list them: one entry
// "<name>.<extension>  #<number> v<version>" for each element of "data".
namespace RestCheckOutList {

// Success with every entry (none for an empty list); Failure when the reply
// or one of its elements has another shape, since a partial list would look
// like the whole one.
void take(DocumentListResult& list, const QJsonValue& json);

}  // namespace RestCheckOutList
