/*
 * Checks one document in through the engine after making sure that the shared session can be used.
 * It rereads the stored credentials, asks the server for the logged-in user, and renews the access
 * token once if that answer is an error or a refusal. The check-in follows only while a token is
 * present, and its outcome becomes the return value.
 */
#include "CorvaneDocumentManager.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/Global.h"

namespace {

const QString kTag = QStringLiteral("UAW:DM");
const QString kLoginTag = QStringLiteral("LM");

}  // namespace

bool CorvaneDocumentManager::pushDocument(const QString& documentID, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("***Begin pushDocument"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("$$$Push document <") + documentID + QStringLiteral("> - <") + filePath +
                    QStringLiteral("> into server"),
                LogLevel::Info, kTag);
    // Stays false when the id or path is empty or no token is left, so callers cannot tell a
    // skipped check-in from a refused one.
    bool result = false;
    if (!documentID.isEmpty() && !filePath.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Valid documentID and filePath"), LogLevel::Info, kTag);
        // Another program may have renewed the tokens since this one read them;
        // renewing with a stale refresh token would be refused and clear them for all.
        Global::GetUserCredentials();
        CORVANE_LOG(QStringLiteral("Get logged in user..."), LogLevel::Debug, kLoginTag);
        CheckInAndCheckOutManager engine;
        const ApiReturnState state = engine.getLoggedInUser(QStringLiteral("Checkin"), documentID, false).state;
        if (state == ApiReturnState::Error || state == ApiReturnState::UnAuthorized) {
            CORVANE_LOG(QStringLiteral("Token expired. Re-authenticating session..."), LogLevel::Debug, kLoginTag);
            // A renewal that returns anything but 1 does not end the attempt; the token test below
            // decides.
            if (Global::refreshInvalidAccessToken() == 1)
                CORVANE_LOG(QStringLiteral("***RENEWED Access Token"), LogLevel::Debug, kLoginTag);
        }
        if (!Global::SAMLToken().isEmpty()) {
            const EngineStatus checkedIn = engine.checkInDocument(documentID, filePath);
            // Only the status reaches the caller; the engine's message goes no further than the
            // log.
            result = checkedIn.status;
            CORVANE_LOG(QStringLiteral("$$$Push document result : (%1, %2)")
                            .arg(checkedIn.status ? QStringLiteral("true") : QStringLiteral("false"), checkedIn.message),
                        LogLevel::Info, kTag);
        }
    }
    CORVANE_LOG(QStringLiteral("***End pushDocument"), LogLevel::Info, kTag);
    return result;
}
