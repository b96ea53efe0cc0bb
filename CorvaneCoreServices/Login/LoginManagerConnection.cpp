/*
 * Settles whether the session may reach the server, and ends it on sign-out. The connection check
 * reads the credentials, gets a token through the login dialog when the session has none, and asks
 * the server's profile call whether it still takes that token. A successful check hands the
 * session over before returning. Both operations get a fresh LoginServerCalls object, and neither
 * reaches the server when no maker supplies one.
 */
#include "Login/LoginManager.h"

#include "Login/LoginServerCalls.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

constexpr auto kTag = "LM";

void logDebug(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Debug, kTag, where);
}

LoginManager::ConnectionResult notConnected(Global::ModalResponse response) { return {false, QString(), response}; }


// An unauthorized answer and a plain error count alike: both cost the token and bring up the login
// dialog. Cancelled is not among them, because it has to end the attempt without a dialog.
bool refusesToken(ApiReturnState state)
{
    return state == ApiReturnState::UnAuthorized || state == ApiReturnState::Error;
}

}  // namespace

LoginManager::ConnectionResult LoginManager::isConnectedtoVell()
{
    logDebug(QStringLiteral("**Begin isConnectedtoVell"));
    if (API_Version().isEmpty() && !initialize())
        return notConnected(Global::ModalResponseStop);

    Global::GetUserCredentials();
    const std::unique_ptr<LoginServerCalls> server = LoginServerCalls::make();
    if (!server)
        return notConnected(Global::ModalResponseStop);
    // Stop is the answer until a dialog has run, so a caller gets it even with a successful result
    // when the stored token was good.
    Global::ModalResponse response = Global::ModalResponseStop;

    const LoginType loginType = Global::TypeOfLogin();
    if (loginType == LoginType::SAML || loginType == LoginType::None) {
        if (Global::SAMLToken().isEmpty()) {
            response = Global::showLoginDialog();
            if (Global::SAMLToken().isEmpty()) {
                logDebug(QStringLiteral("**Return isConnectedtoVell(1)"));
                return notConnected(response);
            }
        }
        // The profile call serves only as a test of the token.
        const ApiReturnState state = server->loggedInUserProfileState();
        if (state == ApiReturnState::Cancelled) {
            Global::dropRefusedAccessToken();
            logDebug(QStringLiteral("**Return isConnectedtoVell(3)"));
            return notConnected(response);
        }
        if (refusesToken(state)) {
            Global::dropRefusedAccessToken();
            response = Global::showLoginDialog();
            if (Global::SAMLToken().isEmpty()) {
                logDebug(QStringLiteral("**Return isConnectedtoVell(2)"));
                return notConnected(response);
            }
        }
        if (!Global::SAMLToken().isEmpty()) {
            server->setUserID(Global::UserID());
            Global::handOverSession();
            logDebug(QStringLiteral("**Return isConnectedtoVell(4)"));
            return {true, Global::SAMLToken(), response};
        }
    }
    Global::handOverSession();
    logDebug(QStringLiteral("**End isConnectedtoVell"));
    return {true, Global::SAMLToken(), response};
}

bool LoginManager::disconnect()
{
    CORVANE_LOG(QStringLiteral("Begin logOut"), LogLevel::Info, kTag);
    const std::unique_ptr<LoginServerCalls> server = LoginServerCalls::make();
    const bool status = server && server->logOut();
    // Nothing of the signed-out session's connections serves the next sign-in.
    URLSession::shared().startAfresh();
    CORVANE_LOG(QStringLiteral("End logOut"), LogLevel::Info, kTag);
    return status;
}
