#include "Session/Global.h"

#include "Session/SessionTokens.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"
#include "Session/TokenTurn.h"

// The agent, the watcher and the integration program each renew the access
// token when the server refuses it, and all of them hold the same refresh
// token. A server that rotates refresh tokens takes each one once, and one
// that detects its reuse ends the whole session, the new tokens included: two
// programs that send the same refresh token throw the session away. So the
// programs of a user change the session's tokens one at a time, and each reads
// the shared record again once it is its turn.

namespace {

const QString kTag = QStringLiteral("LM");

struct HeldTokens {
    QString access;
    QString refresh;
};

HeldTokens heldTokens() { return {Global::SAMLToken(), Global::RefreshToken()}; }

// Whether the shared record holds a session handed over after the one these
// tokens come from: another refresh token, or another access token than one
// still held (a held token emptied after the server refused it says nothing).
bool holdsNewerSession(const SharedCredentials& shared, const HeldTokens& held)
{
    const QString refresh = shared.refreshToken.trimmed();
    const QString access = shared.token.trimmed();
    return (!refresh.isEmpty() && refresh != held.refresh) ||
           (!held.access.isEmpty() && !access.isEmpty() && access != held.access);
}

// Takes the newer session of the shared record up, when there is one; whether it did.
bool takeUpNewerSession(const HeldTokens& held)
{
    const SharedCredentials shared = SharedCredentialsReader::read();
    if (!holdsNewerSession(shared, held))
        return false;
    CORVANE_LOG(QStringLiteral("Another program renewed the session's tokens; taking them up"), LogLevel::Info, kTag);
    Global::takeUserCredentials(shared);
    return true;
}

// The renewal, in the user's turn: whether the session holds a new access token.
bool renewInTurn(const AccessTokenRenewer& renewer)
{
    if (takeUpNewerSession(heldTokens()) && !Global::SAMLToken().isEmpty())
        return true;
    const HeldTokens sent = heldTokens();
    if (sent.refresh.isEmpty())
        return false;
    const AccessTokenRenewal renewal = renewer.renewAccessToken();
    if (renewal.outcome == AccessTokenRenewal::Outcome::Renewed && !renewal.accessToken.isEmpty()) {
        Global::setSAMLToken(renewal.accessToken);
        CORVANE_LOG(QStringLiteral("Updating new access token"), LogLevel::Debug, kTag);
        Global::handOverSession();
        return true;
    }
    // Only a refused grant makes the tokens worthless; after a network
    // failure they may still serve once the server is back.
    if (renewal.outcome == AccessTokenRenewal::Outcome::Unreachable)
        return false;
    // A session handed over meanwhile (a sign-in elsewhere) stays.
    if (takeUpNewerSession(sent))
        return !Global::SAMLToken().isEmpty();
    // The other programs must drop the tokens too, or they would send the refused token again.
    Global::setSAMLToken(QString());
    Global::setRefreshToken(QString());
    Global::handOverSession();
    return false;
}

}  // namespace

Global::ModalResponse Global::refreshInvalidAccessToken()
{
    CORVANE_LOG(QStringLiteral("Begin refreshInvalidAccessToken"), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Checking Refresh Token exists or not..."), LogLevel::Debug, kTag);
    const auto renewer = AccessTokenRenewer::installed();
    if (!RefreshToken().isEmpty() && renewer) {
        CORVANE_LOG(QStringLiteral("***Refresh Token is non-empty. Renewing Access Token..."), LogLevel::Debug, kTag);
        const TokenTurn turn = TokenTurn::take();
        if (turn.taken() && renewInTurn(*renewer)) {
            CORVANE_LOG(QStringLiteral("End refreshInvalidAccessToken(OK)"), LogLevel::Debug, kTag);
            return ModalResponseOK;
        }
    }
    CORVANE_LOG(QStringLiteral("End refreshInvalidAccessToken(CANCEL)"), LogLevel::Debug, kTag);
    return ModalResponseCancel;
}

void Global::dropRefusedAccessToken()
{
    const HeldTokens refused = heldTokens();
    setSAMLToken(QString());
    const TokenTurn turn = TokenTurn::take();
    if (turn.taken() && holdsNewerSession(SharedCredentialsReader::read(), refused)) {
        CORVANE_LOG(QStringLiteral("Another program handed a newer session over; the refused token is dropped here"),
                    LogLevel::Info, kTag);
        // Nothing of this process's own to hand over: the next hand-over takes the newer session up.
        SessionTokens::settle(SessionTokens::held());
        return;
    }
    handOverSession();
}
