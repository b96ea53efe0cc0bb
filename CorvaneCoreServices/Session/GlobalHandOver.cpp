#include "Session/Global.h"

#include "Foundation/RawValue.h"
#include "Session/SessionTokens.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/TokenTurn.h"

#include <mutex>

// The hand-over publishes the whole session this process holds, also where
// the process only goes on with it (the end of a connection check or of a
// sign-in). Another program may have changed the shared record's tokens
// since this process read them: renewed them, with a refresh token that the
// server rotated, signed in or out. Written over, the older refresh token
// would be refused at the next renewal, and the session lost. So the
// hand-over publishes a token only over the one this process last read or
// handed over, or one it set itself since, and otherwise takes the newer one
// up; in the user's turn, so that no renewal of another program comes between.

namespace {

const QString kTag = QStringLiteral("GBL:AUT");

// The hand-overs of this process, one at a time.
std::mutex g_handOverMutex;

// Takes up each token that another program changed in the shared record
// since this process last saw it, unless this process set it itself since.
void takeUpTokensChangedElsewhere()
{
    const HeldSessionTokens held = SessionTokens::held();
    if (held.accessSetHere && held.refreshSetHere)
        return;
    const SharedCredentials shared = SharedCredentialsReader::read();
    // A record of another server holds another session, not a newer one of this.
    if (shared.server.trimmed() != Global::ServerURL())
        return;
    const QString access = shared.token.trimmed();
    const QString refresh = shared.refreshToken.trimmed();
    const bool accessNewer = !held.accessSetHere && access != held.access;
    const bool refreshNewer = !held.refreshSetHere && refresh != held.refresh;
    if (!accessNewer && !refreshNewer)
        return;
    CORVANE_LOG(QStringLiteral("Another program changed the session's tokens meanwhile; taking them up"),
                LogLevel::Info, kTag);
    if (accessNewer)
        Global::setSAMLToken(access);
    if (refreshNewer)
        Global::setRefreshToken(refresh);
}

}  // namespace

void Global::handOverSession()
{
    const auto publisher = SharedCredentialsPublisher::installed();
    if (!publisher)
        return;
    // Without the turn (a program stopped while holding it) the session is
    // still handed over: the other programs must learn of this one's change.
    const TokenTurn turn = TokenTurn::take();
    const std::lock_guard lock(g_handOverMutex);
    takeUpTokensChangedElsewhere();
    const HeldSessionTokens tokens = SessionTokens::held();
    const SharedCredentials credentials{
        .server = ServerURL(),
        .userID = UserID(),
        .password = Password(),
        .loginType = getTypeOfLoginDescription(TypeOfLogin()),
        .token = tokens.access,
        .checkInOption = getCheckInOptions(rawValue(CheckInOptionsType())),
        .saveAndSync = SaveAndSync() ? QStringLiteral("true") : QStringLiteral("false"),
        .mailClient = getMailClient(rawValue(DefaultMailClient())),
        .refreshToken = tokens.refresh,
    };
    publisher->NotifyUserCredentials(credentials, false);
    SessionTokens::settle(tokens);
}
