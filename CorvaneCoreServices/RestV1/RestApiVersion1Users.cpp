// Who the signed-in user is, another user's full name, and the server's libraries.
#include "RestV1/RestApiVersion1.h"

#include "RestV1/RestApiVersion1Log.h"

#include "Rest/RestReplyShape.h"
#include "Rest/RestUserReply.h"

#include <QJsonArray>

namespace {

using RestApiVersion1Log::kTag;
using RestApiVersion1Log::logAt;

using RestReplyShape::text;

}  // namespace

using RestReply::stateOf;

// Asks the server about users and libraries and puts the answers into typed results. queryUser
// sends a GET for users/<user> and hands a successful body to the reader it was given; the two
// user methods differ only in the user segment and that reader. It writes state through a view of
// the caller's result, which must therefore outlive the call. If no URL can be built, it sets
// Error and returns before any request. getDatabases takes the separate path of queryDocument.
void RestApiVersion1::queryUser(StateView result, const QString& user,
                                const std::function<void(const QJsonValue& json)>& readSuccess,
                                std::source_location where) const
{
    logAt(where, LogLevel::Info, [] { return QStringLiteral("Begin getCurrentUserInformation "); });
    const std::optional<QUrl> url = operationUrl({QStringLiteral("users"), user});
    if (!url) {
        result.state = ApiReturnState::Error;
        return;
    }
    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, LogLevel::Debug, where);
    logAt(where, LogLevel::Debug, [] { return QStringLiteral("Running session.dataTask()..."); });
    ReplyFirst lines;
    lines.userQuery = true;
    Refusal refusal;
    refusal.unauthorizedLineFirst = false;
    refusal.failureLineFirst = false;
    // The status is returned as well as being reflected in the result, so the 401 check below can
    // run after the reply has been handled.
    const int status = exchangeReplyFirst(
        result, request, lines, refusal,
        [&](const QJsonValue& json) {
            logAt(where, LogLevel::Debug, [] { return QStringLiteral("Http Response == 200"); });
            readSuccess(json);
        },
        where);
    // Only the server's refusal of the token ends the session; a missing user,
    // a failing server or a broken reply fails this call alone.
    if (status == 401)
        Global::dropRefusedAccessToken();
    logAt(where, LogLevel::Info, [] { return QStringLiteral("End getCurrentUserInformation "); });
}

UserTitleResult RestApiVersion1::getCurrentUserInformation()
{
    UserTitleResult result;
    // The literal segment gives users/me, so the signed-in user's id need not be known beforehand.
    queryUser(stateOf(result), QStringLiteral("me"),
              [&](const QJsonValue& json) { RestUserReply::takeCurrentUser(result, json); });
    return result;
}

UserNameResult RestApiVersion1::getCurrentUserName(const QString& userID)
{
    UserNameResult result;
    // The id serves twice: as the URL segment and as an argument to the reader of the reply.
    queryUser(stateOf(result), userID,
              [&](const QJsonValue& json) { RestUserReply::takeUserName(result, json, userID); });
    return result;
}

DatabaseListResult RestApiVersion1::getDatabases()
{
    DatabaseListResult result;
    ReplyFirst lines;
    lines.transportErrorLevel = LogLevel::Debug;
    queryDocument(stateOf(result),
                  {.beginLine = QStringLiteral("Begin GetDatabases"),
                   .endLine = QStringLiteral("End GetDatabases"),
                   .segments = {QStringLiteral("databases")},
                   .refusal = {},
                   .lines = lines},
                  [&](const QJsonValue& json) {
                      const QJsonValue data = json.toObject().value(QStringLiteral("data"));
                      // A missing or non-array "data" turns into an empty array, so the loop
                      // simply does not run.
                      for (const QJsonValue& library : data.toArray()) {
                          const std::optional<QString> id = text(library.toObject(), "id");
                          if (!id)
                              continue;
                          result.databases.append(*id);
                          // Success is set per id found. Entries "A", one without an id, and "B"
                          // give the list A, B and Success; an empty array leaves the state as it
                          // was.
                          result.state = ApiReturnState::Success;
                      }
                  });
    return result;
}
