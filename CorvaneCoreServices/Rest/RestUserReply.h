#pragma once

#include "Rest/RestApiProtocol.h"

#include <QJsonValue>
#include <QString>

// The success replies of the user queries, read alike by both REST clients.
namespace RestUserReply {

// The signed-in user's id and full name, into the result and the session state.
void takeCurrentUser(UserTitleResult& result, const QJsonValue& json);
// A user's full name; it becomes the session's only when `userID` is the session's own user.
void takeUserName(UserNameResult& result, const QJsonValue& json, const QString& userID);

}  // namespace RestUserReply
