/*
 * Reads user records from the server, either the signed-in user's own or one chosen by id. Both
 * public methods check the session first and then call queryUser with a reader that fills their
 * type of result. queryUser builds the library's users URL, runs the GET and, when the status
 * shows that the session is over, drops the shared access token before it returns.
 */
#include "RestV2/RestApiVersion2.h"

#include "Rest/RestUserReply.h"
#include "Session/SourceLog.h"

#include <QJsonObject>

namespace {

constexpr const char* kTag = "REST:V2";

void logSuccessStatus() { CORVANE_LOG(QStringLiteral("Http Response == 200"), LogLevel::Debug, kTag); }

// A refusal that ends the session for every program of the suite: the token is
// worthless, so it is emptied and the credentials are handed over without it
// (unless another program has handed a newer session over meanwhile).
bool endsSession(const std::optional<int>& status, bool forbiddenEnds)
{
    // An absent status equals neither number, so a request that got no answer leaves the token in
    // place.
    return status == 401 || (forbiddenEnds && status == 403);
}


}  // namespace

template <typename Result>
Result RestApiVersion2::queryUser(const QString& user, ReplyReader<Result> readSuccess, bool forbiddenEndsSession,
                                  std::source_location where)
{
    const std::optional<QUrl> url = libraryScopedUrl(libraryId, {QStringLiteral("users"), user});
    if (!url)
        return invalidUrl<Result>();
    const URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, {}, where);
    SourceLog::write(QStringLiteral("Running session.dataTask()..."), LogLevel::Debug, kTag, where);
    const FrameOutcome<Result> outcome = exchange<Result>(request, {}, std::move(readSuccess), {200}, {}, where);
    // Happens after the reply has been turned into a result, so the caller still receives the
    // refusal itself and not a missing-session error.
    if (endsSession(outcome.statusCode, forbiddenEndsSession))
        Global::dropRefusedAccessToken();
    return outcome.result;
}

UserTitleResult RestApiVersion2::getCurrentUserInformation()
{
    CORVANE_LOG(QStringLiteral("Begin getCurrentUserInformation "), LogLevel::Info, kTag);
    if (!validateParams()) {
        CORVANE_LOG(loginPromptCancelled ? QStringLiteral("Failed to login - user cancelled")
                                         : QStringLiteral("Failed to login - error"),
                    LogLevel::Debug, kTag);
        // The general precondition result does not tell a cancelled login from a failed one, so
        // the state is replaced when the user closed the prompt.
        UserTitleResult refused = failedPrecondition<UserTitleResult>();
        if (loginPromptCancelled)
            refused.state = ApiReturnState::Cancelled;
        return refused;
    }
    // "me" takes the place of a user id in the URL. The final true makes a 403 end the session
    // like a 401, because here the refusal concerns the user's own record.
    const UserTitleResult result = queryUser<UserTitleResult>(
        QStringLiteral("me"),
        [](UserTitleResult& result, const QJsonValue& json, const HTTPURLResponse&) {
            logSuccessStatus();
            RestUserReply::takeCurrentUser(result, json);
        },
        true);
    CORVANE_LOG(QStringLiteral(" End getCurrentUserInformation "), LogLevel::Info, kTag);
    return result;
}

UserNameResult RestApiVersion2::getCurrentUserName(const QString& userID)
{
    CORVANE_LOG(QStringLiteral("Begin getCurrentUserName "), LogLevel::Info, kTag);
    if (!validateParams())
        return failedPrecondition<UserNameResult>();
    // With false, a 403 about the requested user is only reported and the token survives; a 401
    // still ends the session. The id is captured by value because the reader needs it along with
    // the reply.
    const UserNameResult result = queryUser<UserNameResult>(
        userID,
        [userID](UserNameResult& result, const QJsonValue& json, const HTTPURLResponse&) {
            logSuccessStatus();
            RestUserReply::takeUserName(result, json, userID);
        },
        false);
    CORVANE_LOG(QStringLiteral(" End getCurrentUserName "), LogLevel::Info, kTag);
    return result;
}
