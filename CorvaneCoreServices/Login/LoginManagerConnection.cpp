#include "Login/LoginManager.h"

#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"

namespace {

constexpr auto kTag = "LM";

void logDebug(const QString& message) { CORVANE_LOG(message, LogLevel::Debug, kTag); }

LoginManager::ConnectionResult notConnected(Global::ModalResponse response) { return {false, QString(), response}; }

// The token is dropped everywhere, so the other programs do not use it either.
void dropToken()
{
    Global::setSAMLToken(QString());
    Global::handOverSession();
}

bool refusesToken(ApiReturnState state)
{
    return state == ApiReturnState::UnAuthorized || state == ApiReturnState::Error;
}

// A piece "name=value" of a fragment. The name must match exactly; the value is
// everything after the first "=", decoded only after the split, so that an
// encoded "&" or "=" and a literal "+" stay inside the value. An empty value is
// a value: the server emptied the token.
std::optional<QString> fragmentValue(QStringView piece, QLatin1StringView name)
{
    const qsizetype equals = piece.indexOf(QLatin1Char('='));
    if (equals < 0 || piece.first(equals) != name)
        return std::nullopt;
    return QUrl::fromPercentEncoding(piece.sliced(equals + 1).toUtf8()).trimmed();
}

// The names of the pieces, for the log: their values are tokens.
QString pieceNames(const QStringList& pieces)
{
    QStringList names;
    for (const QString& piece : pieces)
        names.append(piece.section(QLatin1Char('='), 0, 0));
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

LoginManager::ConnectionResult LoginManager::isConnectedtoVell()
{
    logDebug(QStringLiteral("**Begin isConnectedtoVell"));
    if (API_Version().isEmpty() && !initialize())
        return notConnected(Global::ModalResponseStop);

    Global::GetUserCredentials();
    CorvaneRestApiServices services(URLSession::shared());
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
        const ApiReturnState state = services.GetLoggedInUserProfile().state;
        if (state == ApiReturnState::Cancelled) {
            dropToken();
            logDebug(QStringLiteral("**Return isConnectedtoVell(3)"));
            return notConnected(response);
        }
        if (refusesToken(state)) {
            dropToken();
            response = Global::showLoginDialog();
            if (Global::SAMLToken().isEmpty()) {
                logDebug(QStringLiteral("**Return isConnectedtoVell(2)"));
                return notConnected(response);
            }
        }
        if (!Global::SAMLToken().isEmpty()) {
            services.SetUserID(Global::UserID());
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
    CorvaneRestApiServices services(URLSession::shared());
    const bool status = services.LogOut().status;
    CORVANE_LOG(QStringLiteral("End logOut"), LogLevel::Info, kTag);
    return status;
}

bool LoginManager::findToken(const QUrl& changedURL)
{
    logDebug(QStringLiteral("Begin findToken"));
    logDebug(QStringLiteral("Check for fragments - ") +
             changedURL.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    bool found = false;
    if (changedURL.isValid() && changedURL.hasFragment()) {
        const QStringList pieces = changedURL.fragment(QUrl::FullyEncoded).split(QLatin1Char('&'));
        logDebug(QStringLiteral("Fragments - ") + pieceNames(pieces));
        logDebug(QStringLiteral("Params - ") + pieceNames(pieces));
        for (const QString& piece : pieces) {
            if (const auto token = fragmentValue(piece, QLatin1StringView("access_token"))) {
                Global::setSAMLToken(*token);
                Global::handOverSession();
                logDebug(QStringLiteral("**Found Access token"));
                found = true;
            } else if (const auto refresh = fragmentValue(piece, QLatin1StringView("refresh_token"))) {
                Global::setRefreshToken(*refresh);
                Global::handOverSession();
                logDebug(QStringLiteral("**Found Refresh token"));
            }
        }
    }
    logDebug(QStringLiteral("End findToken"));
    return found;
}
