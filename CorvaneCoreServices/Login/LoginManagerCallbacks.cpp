#include "Login/LoginManager.h"

#include "Messaging/NotificationController.h"
#include "Platform/UrlOrigin.h"
#include "Platform/UrlQuery.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"
#include "Session/SourceLog.h"

// What a sign-in hands back arrives as an address, which a page, the server or
// any local program may also produce: its tokens or its code are taken only
// where the sign-in started is expected to end, with the state it carried.

namespace {

constexpr auto kTag = "LM";

void logDebug(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Debug, kTag, where);
}

void logIgnored(const QString& reason, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(QStringLiteral("Sign-in callback ignored: ") + reason, LogLevel::Info, kTag, where);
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

QStringList fragmentPieces(const QUrl& url)
{
    return url.fragment(QUrl::FullyEncoded).split(QLatin1Char('&'));
}

// The value of the fragment's first piece named `name`.
std::optional<QString> fragmentItem(const QUrl& url, QLatin1StringView name)
{
    if (!url.isValid() || !url.hasFragment())
        return std::nullopt;
    for (const QString& piece : fragmentPieces(url)) {
        if (std::optional<QString> value = fragmentValue(piece, name))
            return value;
    }
    return std::nullopt;
}

// The names of the pieces, for the log: their values are tokens.
QString pieceNames(const QStringList& pieces)
{
    QStringList names;
    for (const QString& piece : pieces)
        names.append(piece.section(QLatin1Char('='), 0, 0));
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool matches(const std::optional<QString>& state, const QString& expected)
{
    return !expected.isEmpty() && state == expected;
}

// The browser's return address as configured. The browser and Qt hand the
// scheme on in lower case, so scheme and host are compared without regard to it.
bool isBrowserCallbackAddress(const QUrl& url)
{
    const QUrl expected(Global::getChromeBrowserAuthenticationCallbackURL());
    const auto path = [](const QUrl& address) { return address.path().isEmpty() ? QStringLiteral("/") : address.path(); };
    return expected.isValid() && !expected.scheme().isEmpty() && UrlOrigin::same(url, expected)
        && path(url) == path(expected);
}

// A browser sign-in that any program of this user started and handed over is
// pending until its callback is taken; the callback must carry its state. The
// state is removed once taken, so a second callback finds nothing pending.
bool takePendingBrowserSignIn(const std::optional<QString>& state)
{
    const QString expected = NotificationController::getSignInState();
    if (NotificationController::getAuthoriizationInfo() != 0 || expected.isEmpty()) {
        logIgnored(QStringLiteral("no sign-in is pending"));
        return false;
    }
    if (!matches(state, expected)) {
        logIgnored(QStringLiteral("its state does not match"));
        return false;
    }
    NotificationController::removeSignInState();
    return true;
}

}  // namespace

bool LoginManager::findToken(const QUrl& changedURL)
{
    logDebug(QStringLiteral("Begin findToken"));
    logDebug(QStringLiteral("Check for fragments - ") +
             changedURL.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    bool found = false;
    if (changedURL.isValid() && changedURL.hasFragment()) {
        const QStringList pieces = fragmentPieces(changedURL);
        logDebug(QStringLiteral("Fragments - ") + pieceNames(pieces));
        logDebug(QStringLiteral("Params - ") + pieceNames(pieces));
        for (const QString& piece : pieces) {
            if (const auto token = fragmentValue(piece, QLatin1StringView("access_token"))) {
                Global::setSAMLToken(*token);
                // A token of a sign-in page: the session is a web sign-in's.
                Global::setTypeOfLogin(LoginType::SAML);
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

bool LoginManager::takeTokenFlowRedirect(const QUrl& pageURL)
{
    // Most addresses a sign-in page passes through carry no token and need no word.
    if (!fragmentItem(pageURL, QLatin1StringView("access_token")))
        return false;
    const QUrl signInAddress(LoginURL());
    if (pageURL.scheme() != QLatin1String("https") || !UrlOrigin::same(pageURL, signInAddress)) {
        logIgnored(QStringLiteral("the address is not on the configured server"));
        return false;
    }
    if (!usesTokenFlow() || !matches(fragmentItem(pageURL, QLatin1StringView("state")), getSignInState())) {
        logIgnored(QStringLiteral("its state does not match"));
        return false;
    }
    return findToken(pageURL);
}

QString LoginManager::takeBrowserSignInCallback(const QMap<QString, QString>& paramsDictionary)
{
    const auto state = paramsDictionary.constFind(QStringLiteral("state"));
    if (!takePendingBrowserSignIn(state == paramsDictionary.cend() ? std::nullopt : std::optional<QString>(*state)))
        return {};
    // The verifier stays for the exchange.
    return getOAuth2Token(paramsDictionary);
}

bool LoginManager::takeBrowserTokenCallback(const QUrl& callbackURL)
{
    if (!isBrowserCallbackAddress(callbackURL)) {
        logIgnored(QStringLiteral("the address is not the configured callback"));
        return false;
    }
    if (!takePendingBrowserSignIn(fragmentItem(callbackURL, QLatin1StringView("state"))))
        return false;
    const bool found = findToken(callbackURL);
    // The program that waits for the sign-in learns how it ended.
    NotificationController::setAuthorizationInfo(found ? 1 : -1, SignInRecords::authorizationKey);
    return found;
}

bool LoginManager::takeBrowserCallback(const QUrl& callbackURL)
{
    if (!isBrowserCallbackAddress(callbackURL)) {
        logIgnored(QStringLiteral("the address is not the configured callback"));
        return false;
    }
    // The code flow answers in the query, form data with a code or the
    // refusal of the authorization page; the token flow in the fragment.
    const QMap<QString, QString> parameters = UrlQuery::parameters(callbackURL, UrlQuery::PlusSign::Blank);
    if (!parameters.contains(QStringLiteral("code")) && !parameters.contains(QStringLiteral("error")))
        return takeBrowserTokenCallback(callbackURL);
    return !takeBrowserSignInCallback(parameters).isEmpty();
}
