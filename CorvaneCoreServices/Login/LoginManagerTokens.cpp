/*
 * Turns what a sign-in yields into tokens through three grants at the token endpoint:
 * authorization code, password and refresh token. Each grant builds a form, wraps it with
 * tokenRequest() and passes it to exchange(), which blocks until TokenReply has read the answer.
 * Redirects enter through takeSignInRedirect(), which checks the state before getOAuth2Token()
 * spends the code. The code grant also reports its outcome through NotificationController, exactly
 * once on each path, because another program may be waiting for it.
 */
#include "Login/LoginManager.h"

#include "Foundation/Constants.h"
#include "Login/ApiHelperAccess.h"
#include "Login/TokenReply.h"
#include "Messaging/NotificationController.h"
#include "Session/SignInPorts.h"
#include "Platform/FormEncoding.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/SessionProtocol.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QStringList>

#include <semaphore>

namespace {

const QString kTag = QStringLiteral("LM");
const QString kCode = QStringLiteral("code");

// A token-endpoint address worth sending to.
std::optional<QUrl> endpoint(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // A relative text such as "/token" parses as a valid URL but has no host, so validity alone
    // would let it through.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The code and the state of a callback are for this one sign-in only: a log keeps neither.
QString shownParameters(const QMap<QString, QString>& parameters)
{
    // QMap iterates in key order, so a callback with session=7 and code=abc logs the masked code
    // first and then "session: 7".
    QStringList entries;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const bool secret = it.key() == kCode || it.key() == QLatin1String("state");
        entries << it.key() + QStringLiteral(": ") + (secret ? Global::maskText() : it.value());
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A program waiting for a browser sign-in ends its wait on either value.
void reportBrowserSignInOutcome(bool signedIn)
{
    NotificationController::setAuthorizationInfo(signedIn ? 1 : -1, SignInRecords::authorizationKey);
}

// What the user is told of a refusal at the authorization page: its
// description, which is optional (RFC 6749, 4.1.2.1), else its error code.
QString toldRefusal(const QMap<QString, QString>& parameters)
{
    const QString description = parameters.value(QStringLiteral("error_description"));
    return description.isEmpty() ? parameters.value(QStringLiteral("error")) : description;
}

void notifyLoginFailure(const QString& detail)
{
    if (const auto helper = ApiHelperAccess::installed())
        helper->showDetailedNotificationAlertWithoutIcon(false, Constants::CorvaneTitle(), Constants::LoginFailed(),
                                                         detail);
}

}  // namespace

// Shared by all three grants, so they send the same content type and wait under the same timeout.
// The body must already be form-encoded, since it is sent as given.
URLRequest LoginManager::tokenRequest(const QUrl& url, const QByteArray& body) const
{
    URLRequest request(url, "POST");
    request.headers.add(QStringLiteral("Content-Type"), formContentType);
    request.body = body;
    request.timeoutInterval = requestTimeout();
    return request;
}

namespace {

// Sends one token request and waits for its reply to be read, whose lines
// name the grant's operation that calls this.
TokenReply::Outcome exchange(SessionProtocol& session, const URLRequest& request, TokenReply::Grant grant,
                             std::source_location operation = std::source_location::current())
{
    // Shared with the handler, which keeps it until it has signalled.
    struct Exchange {
        // Written by the handler before it releases the semaphore and read only after acquire(),
        // so that order is what keeps the two threads apart; no lock guards it.
        TokenReply::Outcome outcome;
        std::binary_semaphore done{0};
    };
    const auto state = std::make_shared<Exchange>();
    // The task does nothing until resume() is called; without it the wait below would never end.
    session
        .dataTask(request,
                  [state, grant, operation](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                            std::optional<URLError> error) {
                      TokenReply::handle(grant, data, response, error, state->outcome, operation);
                      state->done.release();
                  })
        ->resume();
    // Blocks the calling thread with no time limit of its own, relying on the handler being called
    // on failure as well as success. A handler that needed this same thread could never run.
    state->done.acquire();
    return state->outcome;
}

}  // namespace

// ---- Authorization code ----

QString LoginManager::getOAuth2Token(const QMap<QString, QString>& paramsDictionary)
{
    CORVANE_LOG(QStringLiteral("Begin GetOAuth2Token"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Dumping paramters - ") + shownParameters(paramsDictionary), LogLevel::Info, kTag);
    QString token;
    // Records that postOAuth2TokenRequest() ran. That method reports the outcome itself on every
    // path, so this one reports only when it was not called; otherwise a waiting program would be
    // told twice.
    bool exchanged = false;
    // A sign-in that ends here without a token is told, also when neither
    // the server nor the exchange gave a reason: its caller ends it quietly.
    QString failure = QStringLiteral("The server's answer to the sign-in carried no code.");
    if (paramsDictionary.contains(kCode)) {
        const QString code = paramsDictionary.value(kCode).trimmed();
        // A code of blanks only is trimmed to nothing and treated as missing: no request is sent
        // and the initial failure text stands. When both a code and an error are present, the code
        // decides and the error is not looked at.
        if (!code.isEmpty()) {
            CORVANE_LOG(QStringLiteral("Found code. Posting OAuth2 token request"), LogLevel::Info, kTag);
            const TokenResult result = postOAuth2TokenRequest(code);
            exchanged = true;
            token = result.accessToken;
            // Set even when the exchange succeeds, but shown only if the token is empty. The
            // general sentence covers results without a message, such as an unusable endpoint
            // address.
            failure = result.errMessage.isEmpty()
                          ? QStringLiteral("The sign-in's code could not be exchanged for a token.")
                          : result.errMessage;
            if (token.isEmpty())
                CORVANE_LOG(QStringLiteral("*Login failed - ") + failure, LogLevel::Warning, kTag);
        }
    } else if (const QString refusal = toldRefusal(paramsDictionary); !refusal.isEmpty()) {
        CORVANE_LOG(QStringLiteral("**Login failed - ") + refusal, LogLevel::Warning, kTag);
        failure = refusal;
    }
    if (token.isEmpty())
        notifyLoginFailure(failure);
    // A sign-in refused at the authorization page brings no code: that, too, is
    // an answer the waiting program must not wait out.
    if (!exchanged)
        reportBrowserSignInOutcome(false);
    CORVANE_LOG(QStringLiteral("End GetOAuth2Token"), LogLevel::Info, kTag);
    return token;
}

// Gate in front of getOAuth2Token(): the code is exchanged only if the redirect carries exactly
// the state of this sign-in. An empty expected state matches nothing, not even an empty state in
// the redirect, so an answer arriving when no sign-in was started is turned away. A refusal tells
// the user and returns an empty string, leaving the code unused.
QString LoginManager::takeSignInRedirect(const QMap<QString, QString>& paramsDictionary)
{
    const QString expected = getSignInState();
    const auto state = paramsDictionary.constFind(QStringLiteral("state"));
    if (!expected.isEmpty() && state != paramsDictionary.cend() && *state == expected)
        return getOAuth2Token(paramsDictionary);
    CORVANE_LOG(QStringLiteral("**Login failed - the redirect does not carry the state of this sign-in"),
                LogLevel::Warning, kTag);
    notifyLoginFailure(QStringLiteral("The answer to the sign-in does not carry the state it was started with, so "
                                      "it was not taken. Please sign in again."));
    return {};
}

// Takes over the PKCE verifier when another program started the browser sign-in. The server checks
// the verifier against the challenge sent at the start, so the exchange must use the initiator's
// verifier and not one made here. When the initiator is this program, or this program's own
// identifier is empty, the verifier already held stays.
void LoginManager::adoptHandedOverVerifier()
{
    const QString initiator = NotificationController::getLoginIntiatedBundleIdentifier();
    CORVANE_LOG(QStringLiteral("LoginInitiated AppID : ") + initiator, LogLevel::Debug, kTag);
    // Without a recorded initiator nothing was handed over, so this returns before the removal at
    // the end.
    if (initiator.isEmpty()) {
        CORVANE_LOG(QStringLiteral("AppID empty"), LogLevel::Debug, kTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("AppID non-empty"), LogLevel::Debug, kTag);
    const QString current = ProgramIdentity::bundleIdentifier();
    // Identifiers that differ only in case name the same program.
    if (!current.isEmpty() && current.compare(initiator, Qt::CaseInsensitive) != 0) {
        CORVANE_LOG(QStringLiteral("Login initiated AppID - ") + initiator + QStringLiteral(" Current AppID - ") +
                        current,
                    LogLevel::Debug, kTag);
        CORVANE_LOG(QStringLiteral("Not initiated by Corvane Agent app"), LogLevel::Debug, kTag);
        const QString verifier = NotificationController::getVerifier();
        // The verifier is fetched before the lock is taken, so the mutex is held only for the
        // assignment.
        const std::lock_guard lock(m_mutex);
        m_randomSTR = verifier;
    } else {
        CORVANE_LOG(QStringLiteral("AppID matches : ") + initiator + QStringLiteral(" == ") + current,
                    LogLevel::Debug, kTag);
    }
    // Removed in both cases, so that a later sign-in cannot pick up a verifier belonging to this
    // one.
    NotificationController::removeVerifier();
}

LoginManager::TokenResult LoginManager::postOAuth2TokenRequest(const QString& code)
{
    CORVANE_LOG(QStringLiteral("Begin postOAuth2TokenRequest"), LogLevel::Debug, kTag);
    // Has to come before the form is built, since getCodeVerifier() is called there and the
    // handed-over verifier must be in place by then.
    if (Global::isChromeBrowserAuthenticationEnabled())
        adoptHandedOverVerifier();
    const auto url = endpoint(access_token_url());
    if (!url) {
        // The caller counts this call as an exchange and reports nothing itself, so leaving
        // without this report would keep a waiting program waiting.
        reportBrowserSignInOutcome(false);
        return {};
    }

    // The redirect address is repeated here because the server compares it with the one the
    // authorization request carried (RFC 6749, 4.1.3).
    const FormEncoding::Fields fields = {{QStringLiteral("grant_type"), grantType},
                                         {QStringLiteral("client_id"), clientID()},
                                         {kCode, code.trimmed()},
                                         {QStringLiteral("code_verifier"), getCodeVerifier()},
                                         {QStringLiteral("redirect_uri"), redirect_uri()},
                                         {QStringLiteral("scope"), scope}};
    CORVANE_LOG(FormEncoding::masked(fields, {kCode, QStringLiteral("code_verifier")}), LogLevel::Info, "");
    const TokenReply::Outcome outcome = exchange(
        m_session, tokenRequest(*url, FormEncoding::encode(fields)), TokenReply::Grant::AuthorizationCode);
    // Success here means that the access token was stored, not merely that a reply arrived.
    reportBrowserSignInOutcome(outcome.accessTokenStored);
    CORVANE_LOG(QStringLiteral("End postOAuth2TokenRequest"), LogLevel::Debug, kTag);
    return outcome.result;
}

// ---- Password ----

LoginManager::TokenResult LoginManager::postOAuth2TokenRequest_ExplicitLogin(const QString& userid,
                                                                            const QString& password)
{
    const QString tag = TokenReply::tag(TokenReply::Grant::Password);
    CORVANE_LOG(QStringLiteral("***Begin postOAuth2TokenRequest_ExplicitLogin"), LogLevel::Debug, tag);
    const auto url = endpoint(access_token_url());
    // Gives an empty result with no message. Unlike the code grant, nothing is reported to
    // NotificationController on this path or after the exchange.
    if (!url)
        return {};
    const FormEncoding::Fields fields = {{QStringLiteral("username"), userid},
                                         {QStringLiteral("password"), password},
                                         {QStringLiteral("grant_type"), QStringLiteral("password")},
                                         {QStringLiteral("client_id"), clientID()},
                                         {QStringLiteral("scope"), scope}};
    // Only the password is masked; the user name is logged as entered.
    CORVANE_LOG(QStringLiteral("**POST Data -") + FormEncoding::masked(fields, {QStringLiteral("password")}),
                LogLevel::Debug, tag);
    const TokenReply::Outcome outcome =
        exchange(m_session, tokenRequest(*url, FormEncoding::encode(fields)), TokenReply::Grant::Password);
    CORVANE_LOG(QStringLiteral("End postOAuth2TokenRequest_ExplicitLogin"), LogLevel::Debug, tag);
    return outcome.result;
}

// ---- Renewal ----

QString LoginManager::renewAccessToken() { return renewAccessTokenReportingRejection().accessToken; }

// Renews the access token and also tells whether the server turned the refresh token down, which
// an empty access token alone cannot show. Without a refresh token, or without a usable endpoint,
// no request is sent and the renewal comes back empty with no rejection. The operation's location
// is passed on to the log and to exchange(), so the lines name the caller.
LoginManager::Renewal LoginManager::renewAccessTokenReportingRejection(std::source_location operation)
{
    SourceLog::write(QStringLiteral("Begin renewAccessToken"), LogLevel::Debug, kTag, operation);
    const QString refreshToken = Global::RefreshToken();
    // The log learns only whether each token is empty, never its text.
    const auto emptyText = [](const QString& text) { return text.isEmpty() ? "true" : "false"; };
    SourceLog::write(QStringLiteral("**REFRESH Token - [") + emptyText(refreshToken) + QLatin1Char(']'),
                     LogLevel::Debug, kTag, operation);
    SourceLog::write(QStringLiteral("**ACCESS Token -  [") + emptyText(Global::SAMLToken()) + QLatin1Char(']'),
                     LogLevel::Debug, kTag, operation);
    Renewal renewal;
    if (!refreshToken.isEmpty()) {
        const auto url = endpoint(access_token_url());
        if (!url)
            return renewal;
        const FormEncoding::Fields fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                             {QStringLiteral("refresh_token"), refreshToken},
                                             {QStringLiteral("client_id"), clientID()},
                                             {QStringLiteral("scope"), scope}};
        SourceLog::write(QStringLiteral("**POST Data -") +
                             FormEncoding::masked(fields, {QStringLiteral("refresh_token")}),
                         LogLevel::Debug, kTag, operation);
        const TokenReply::Outcome outcome =
            exchange(m_session, tokenRequest(*url, FormEncoding::encode(fields)), TokenReply::Grant::RefreshToken,
                     operation);
        renewal.accessToken = outcome.result.accessToken;
        // Only these statuses count as the server's refusal of the grant; an expired refresh
        // token, for instance, is answered with 400 (RFC 6749, 5.2). A 503 or a lost connection
        // leaves this false, so a caller can keep the refresh token and try again later.
        renewal.grantRejected = outcome.status == 400 || outcome.status == 401;
    }
    SourceLog::write(QStringLiteral("End renewAccessToken"), LogLevel::Debug, kTag, operation);
    return renewal;
}
