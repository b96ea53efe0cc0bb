/*
 * Copies user fields from a parsed reply into a result and the session state. Each routine returns
 * before it writes anything when its required field is missing, so the result then keeps the state
 * its caller gave it.
 */
#include "Rest/RestUserReply.h"

#include "Rest/RestReplyShape.h"
#include "Session/Global.h"

namespace {

std::optional<QString> dataText(const QJsonValue& json, const char* name)
{
    const std::optional<QJsonObject> data = RestReplyShape::dataObject(json);
    return data ? RestReplyShape::text(*data, name) : std::nullopt;
}

}  // namespace

void RestUserReply::takeCurrentUser(UserTitleResult& result, const QJsonValue& json)
{
    const std::optional<QString> userId = dataText(json, "user_id");
    if (!userId)
        return;
    result.userTitle = *userId;
    Global::setUserID(*userId);
    // A reply without a full name puts the id in its place, so an earlier user's name does not
    // stay.
    Global::setFullUserName(dataText(json, "full_name").value_or(*userId));
    result.state = ApiReturnState::Success;
}

void RestUserReply::takeUserName(UserNameResult& result, const QJsonValue& json, const QString& userID)
{
    const std::optional<QString> fullName = dataText(json, "full_name");
    if (!fullName)
        return;
    result.userName = *fullName;
    // Another user's name must not become the signed-in user's.
    if (userID.compare(Global::UserID(), Qt::CaseInsensitive) == 0)
        Global::setFullUserName(*fullName);
    result.state = ApiReturnState::Success;
}
