/*
 * Plays an OAuth2 server whose replies the context's switches can bend. The code flow and the
 * token flow each check the request, then show a sign-in form, refuse, or approve at once; the
 * form posts to submit(), which checks the user and ends in approve() as well. approve() redirects
 * either with a stored one-time code or with the tokens themselves. token() later trades a code, a
 * password or a refresh token for a token pair, and revoke() withdraws an access token. The issued
 * codes and tokens live in the context's token store, which links these requests.
 */
#include "Routes.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>

namespace TestServer {

namespace {

// Used when the model registers no redirect of its own; one registered entry is enough to replace
// both.
const QStringList kDefaultRedirects = {"http://127.0.0.1:17871/callback", "vfmApp://oauth2-callback"};

using Items = QList<QPair<QString, QString>>;

// A redirect's items percent-encoded, or written as form data (RFC 6749,
// appendix B), where a blank is "+".
enum class Encoding { Percent, Form };

QString encoded(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::Percent)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    // The blank is exempted from encoding and then becomes "+". A real plus is already "%2B" by
    // then, so the two stay distinct: "a b+c" gives "a+b%2Bc" here and "a%20b%2Bc" in percent
    // mode.
    QByteArray form = QUrl::toPercentEncoding(text, " ");
    form.replace(' ', '+');
    return QString::fromLatin1(form);
}

QString withItems(QString address, QChar separator, const Items& items, Encoding encoding = Encoding::Percent)
{
    // The caller's separator goes before the first item and "&" before later ones, as in
    // "?code=X&state=Y". Values are encoded; names are written as they are, so they must need no
    // encoding.
    for (const auto& [name, value] : items) {
        address += separator + name + '=' + encoded(value, encoding);
        separator = '&';
    }
    return address;
}

bool isLoopbackHttp(const QUrl& address)
{
    return address.scheme() == "http" && QHostAddress(address.host()).isLoopback();
}

// A registered redirect, exactly; a loopback one with any port, as a native
// program's listener takes what port it gets (RFC 8252, 7.3).
bool allowedRedirect(const DataModel& model, const QString& redirectUri)
{
    const QStringList& registered = model.redirectUris.isEmpty() ? kDefaultRedirects : model.redirectUris;
    if (registered.contains(redirectUri))
        return true;
    const QUrl asked(redirectUri, QUrl::StrictMode);
    return isLoopbackHttp(asked) && std::any_of(registered.begin(), registered.end(), [&](const QString& entry) {
               const QUrl known(entry);
               return isLoopbackHttp(known) && known.adjusted(QUrl::RemovePort) == asked.adjusted(QUrl::RemovePort);
           });
}

bool isChallenge(const QString& text)
{
    // A SHA-256 hash has 32 bytes, 256 bits; at 6 bits a character that takes 43 characters once
    // the padding is left off.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return pattern.match(text).hasMatch();
}

QString s256(const QString& verifier)
{
    // Gives the same unpadded base64url form that isChallenge accepts, so codeGrant can compare
    // the two texts directly.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString htmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// The sign-in page: ids username, password, signin and deny, for the embedded web view.
Reply signInForm(const Form& flow, const QString& problem)
{
    QString hidden;
    // The page carries the request's fields through the post, as the server stores nothing between
    // showing the form and submit(). A field missing here is lost: scope, response_type and
    // code_challenge_method are not passed on, which is why submit() skips their checks. Values
    // come from the request and are escaped for the attribute.
    for (const char* name : {"flow", "client_id", "redirect_uri", "code_challenge", "state"})
        hidden += QString("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n").arg(QLatin1String(name), htmlEscaped(flow.value(QLatin1String(name))));
    const QString error = problem.isEmpty() ? QString() : "<p id=\"error\">" + htmlEscaped(problem) + "</p>\n";
    // Both texts go into one arg() call, which replaces the markers in a single pass; a "%2"
    // inside a field's value is therefore not taken for a marker.
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>\n"
        "<h1>Sign in</h1>\n%1<form method=\"post\" action=\"/auth/oauth2/authorize/submit\">\n%2"
        "<label>User <input id=\"username\" name=\"username\" type=\"text\"></label>\n"
        "<label>Password <input id=\"password\" name=\"password\" type=\"password\"></label>\n"
        "<button id=\"signin\" name=\"action\" value=\"signin\" type=\"submit\">Sign in</button>\n"
        "<button id=\"deny\" name=\"action\" value=\"deny\" type=\"submit\">Deny</button>\n"
        "</form></body></html>\n").arg(error, hidden);
    return htmlReply(200, page.toUtf8());
}

class OAuthRoutes {
public:
    explicit OAuthRoutes(ServerContext& context) : m_context(context) {}

    Reply authorizeCode(const Request& request)
    {
        // The network login comes before any look at the OAuth2 parameters, so during the
        // handshake the client gets 401 even for a bad request.
        if (const auto refusal = ntlmRefusal(request))
            return *refusal;
        Form query = request.query;
        const QString redirectUri = query.value("redirect_uri");
        // An unknown address gets an error page, because a redirect would send the browser there.
        // Problems found after this point do go back by redirect.
        if (!allowedRedirect(m_context.model, redirectUri))
            return htmlReply(400, "<html><body>Unknown redirect_uri</body></html>");
        if (const QString problem = codeRequestProblem(query); !problem.isEmpty())
            return refusal(redirectUri, "invalid_request", problem, query.value("state"));
        // The flow item goes along through the form and submit() to approve(), where "token"
        // selects the token redirect and other values the code.
        query.items.append({QStringLiteral("flow"), QStringLiteral("code")});
        // "form" waits for the user and "deny" refuses at once; any other mode approves without
        // asking.
        if (m_context.switches.authorizeMode == "form")
            return signInForm(query, {});
        if (m_context.switches.authorizeMode == "deny")
            return refusal(redirectUri, "access_denied", kDenied, query.value("state"));
        return approve(query, autoApprovedUser());
    }

    // This flow takes no redirect_uri: success goes to the server's own page, so its refusals are
    // plain error pages, not redirects.
    Reply authorizeToken(const Request& request)
    {
        if (const auto refusal = ntlmRefusal(request))
            return *refusal;
        Form query = request.query;
        if (query.value("client_id") != m_context.model.clientId || query.value("scope") != "user" ||
            query.value("response_type") != "token")
            return htmlReply(400, "<html><body>Invalid sign-in request</body></html>");
        query.items.append({QStringLiteral("flow"), QStringLiteral("token")});
        if (m_context.switches.authorizeMode == "form")
            return signInForm(query, {});
        if (m_context.switches.authorizeMode == "deny")
            return htmlReply(403, "<html><body>Access denied</body></html>");
        return approve(query, autoApprovedUser());
    }

    Reply submit(const Request& request)
    {
        const Form form = request.formBody();
        const bool tokenFlow = form.value("flow") == "token";
        // The hidden fields come back from the client, so the code flow's redirect and request are
        // checked again. The false leaves out the fields the form does not carry.
        if (!tokenFlow && (!allowedRedirect(m_context.model, form.value("redirect_uri")) ||
                           !codeRequestProblem(form, false).isEmpty()))
            return htmlReply(400, "<html><body>Invalid sign-in request</body></html>");
        // Handled before the sign-in, so denying needs no user name or password.
        if (form.value("action") == "deny") {
            if (tokenFlow)
                return htmlReply(403, "<html><body>Access denied</body></html>");
            return refusal(form.value("redirect_uri"), "access_denied", kDenied, form.value("state"));
        }
        const User* user = m_context.model.signIn(form.value("username"), form.value("password"));
        // Shows the form again with the same flow fields, so the user can retry. signInForm copies
        // just its listed fields, so the typed name and password are not sent back.
        if (!user)
            return signInForm(form, "The user name or password is wrong.");
        return approve(form, user);
    }

    Reply token(const Request& request)
    {
        const Form form = request.formBody();
        // The forced replies come before any grant is looked at, so a code or refresh token sent
        // along is not touched and can be used once the switch is changed.
        const QString& shape = m_context.switches.tokenReply;
        if (shape == "400-description")
            return jsonReply(400, {{"error", "invalid_request"}, {"error_description", "The request was refused"}});
        if (shape == "400-bare")
            return jsonReply(400, {{"error", "invalid_request"}});
        if (shape == "401")
            return jsonReply(401, {{"error", "invalid_client"}});
        if (shape == "500")
            return jsonReply(500, {{"error", "server_error"}});
        // A 200 whose body is no JSON, for clients that look at the status alone.
        if (shape == "non-json")
            return htmlReply(200, "<html><body>Gateway error</body></html>");

        // The client is checked before the scope and the scope before the grant, so a request
        // wrong in several ways reports the first of these.
        if (form.value("client_id") != m_context.model.clientId)
            return jsonReply(401, {{"error", "invalid_client"}});
        if (form.value("scope") != "user")
            return invalidGrant("invalid_scope", "The scope must be user");
        const QString grant = form.value("grant_type");
        if (grant == "authorization_code")
            return codeGrant(form);
        if (grant == "password")
            return passwordGrant(form);
        if (grant == "refresh_token")
            return refreshGrant(form);
        // Also reached when grant_type is missing, as its value is then empty.
        return invalidGrant("unsupported_grant_type", "Unsupported grant type " + grant);
    }

    Reply revoke(const Request& request)
    {
        // Returns before the token store is touched, so the token keeps its state.
        if (m_context.switches.revokeReply == "error")
            return jsonReply(400, {{"error_description", "The token could not be revoked"}});
        // The body names the token to revoke; only a body without the field falls back to the request's own.
        const Form form = request.formBody();
        const QString token = form.has("accesstoken") ? form.value("accesstoken") : ServerContext::tokenOf(request);
        m_context.tokens.revokeAccessToken(token);
        // The same empty 200 goes out whatever token was named.
        return Reply{200, {}, {}};
    }

private:
    static inline const QString kDenied = QStringLiteral("The user denied access");

    QString redirectTo(const QString& redirectUri, const Items& items) const
    {
        const Encoding encoding = m_context.switches.redirectEncoding == "form" ? Encoding::Form : Encoding::Percent;
        // A redirect address that already has a query is continued with "&", so its own items
        // survive.
        return withItems(redirectUri, redirectUri.contains('?') ? '&' : '?', items, encoding);
    }

    bool describesErrors() const { return m_context.switches.errorDescriptions == "sent"; }

    // The authorization page's refusal, sent back to the client (RFC 6749, 4.1.2.1).
    Reply refusal(const QString& redirectUri, const QString& error, const QString& description,
                  const QString& state) const
    {
        // The state is appended even when empty: a request without one gets
        // "error=invalid_request" and a bare "state=" back.
        Items items{{"error", error}};
        if (describesErrors())
            items.append({"error_description", description});
        items.append({"state", state});
        return redirectReply(redirectTo(redirectUri, items));
    }

    std::optional<Reply> ntlmRefusal(const Request& request)
    {
        // With the switch off nothing is refused and the handshake is never started.
        if (m_context.switches.ntlm != "on")
            return std::nullopt;
        return m_context.ntlm.refusal(request, m_context.model);
    }

    // Without a configured name the model's first user is approved. With no users at all the
    // result is null, which approve() answers with 500.
    const User* autoApprovedUser() const
    {
        const QString& wanted = m_context.switches.autoApproveUser;
        if (!wanted.isEmpty())
            return m_context.model.user(wanted);
        return m_context.model.users.isEmpty() ? nullptr : &m_context.model.users.first();
    }

    // Gives the first problem found, or an empty text when there is none; authorizeCode sends the
    // text on as the error description. checkType is false for the posted form, which lacks scope,
    // response_type and the challenge method.
    QString codeRequestProblem(const Form& query, bool checkType = true) const
    {
        if (query.value("client_id") != m_context.model.clientId)
            return "unknown client_id";
        if (checkType && query.value("scope") != "user")
            return "scope must be user";
        if (checkType && query.value("response_type") != "code")
            return "response_type must be code";
        if (checkType && query.value("code_challenge_method") != "S256")
            return "code_challenge_method must be S256";
        if (!isChallenge(query.value("code_challenge")))
            return "code_challenge must be 43 base64url characters";
        if (query.value("state").isEmpty())
            return "state is missing";
        return {};
    }

    Reply approve(const Form& flow, const User* user)
    {
        // Guards the automatic approval, where no user may be available; submit() has already
        // tested its own.
        if (!user)
            return htmlReply(500, "<html><body>No user to approve</body></html>");
        if (flow.value("flow") == "token") {
            const TokenPair pair = m_context.tokens.issue(user->id);
            QList<QPair<QString, QString>> items{{"access_token", pair.accessToken},
                                                 {"refresh_token", pair.refreshToken},
                                                 {"token_type", "bearer"},
                                                 {"expires_in", "3600"}};
            // As OAuth2 has it: a request that carried a state gets it back.
            if (!flow.value("state").isEmpty())
                items.append({"state", approvedState(flow)});
            // The tokens travel in the fragment after "#", which a browser keeps to itself and
            // does not send with the request for the success page. This redirect is
            // percent-encoded whatever the redirectEncoding switch says.
            return redirectReply(withItems(m_context.origin + "/login/oauth2/success", '#', items));
        }
        // Binds the code to the client, redirect address and challenge of this request; codeGrant
        // compares all three when the code comes back.
        AuthorizationCode code;
        code.clientId = flow.value("client_id");
        code.redirectUri = flow.value("redirect_uri");
        code.challenge = flow.value("code_challenge");
        code.userId = user->id;
        // The code lives 600 seconds, ten minutes, counted in UTC as codeGrant does.
        code.expiry = QDateTime::currentDateTimeUtc().addSecs(600);
        const QString text = m_context.tokens.issueCode(code);
        return redirectReply(redirectTo(code.redirectUri, {{"code", text}, {"state", approvedState(flow)}}));
    }

    // With "wrong" the redirect carries another state than the request, which a careful client refuses.
    QString approvedState(const Form& flow) const
    {
        const QString state = flow.value("state");
        // For example "abc" goes back as "abcx".
        return m_context.switches.authorizeState == "wrong" ? state + "x" : state;
    }

    // A token request's refusal (RFC 6749, 5.2).
    Reply invalidGrant(const QString& error, const QString& description) const
    {
        // Despite the name, the error code is the caller's choice; token() also uses it for a bad
        // scope or grant type. The status is 400 in each case.
        QJsonObject reply{{"error", error}};
        if (describesErrors())
            reply.insert("error_description", description);
        return jsonReply(400, reply);
    }

    Reply tokenReply(const TokenPair& pair, bool withRefreshToken = true) const
    {
        QJsonObject reply{{"access_token", pair.accessToken}, {"token_type", "bearer"}, {"expires_in", 3600},
                          {"scope", "user"}};
        // The member is left out on the caller's wish or, for every grant, by the tokenReply
        // switch; either one suffices.
        if (withRefreshToken && m_context.switches.tokenReply != "no-refresh-token")
            reply.insert("refresh_token", pair.refreshToken);
        return jsonReply(200, reply);
    }

    Reply codeGrant(const Form& form)
    {
        const auto code = m_context.tokens.redeemCode(form.value("code"));
        // The missing code must be ruled out first, before its fields are read. The three cases
        // share one answer. A code issued at 12:00:00 still passes at exactly 12:10:00 and fails
        // after that.
        if (!code || code->used || code->expiry < QDateTime::currentDateTimeUtc())
            return invalidGrant("invalid_grant", "The code is unknown, used or expired");
        // Both must equal the stored texts. The free choice of port in allowedRedirect does not
        // apply here: a code issued for port 5000 needs port 5000 again.
        if (code->clientId != form.value("client_id") || code->redirectUri != form.value("redirect_uri"))
            return invalidGrant("invalid_grant", "The code was issued for another client or redirect_uri");
        // Ties the exchange to whoever started the sign-in: the request showed just the hash, and
        // the verifier behind it is first sent here.
        if (s256(form.value("code_verifier")) != code->challenge)
            return invalidGrant("invalid_grant", "The code_verifier does not match the code_challenge");
        return tokenReply(m_context.tokens.issue(code->userId));
    }

    Reply passwordGrant(const Form& form)
    {
        // Uses the same signIn() as the form, so both ways accept the same names and passwords.
        const User* user = m_context.model.signIn(form.value("username"), form.value("password"));
        if (!user)
            return invalidGrant("invalid_grant", "The user name or password is wrong");
        return tokenReply(m_context.tokens.issue(user->id));
    }

    Reply refreshGrant(const Form& form)
    {
        const QString& mode = m_context.switches.refreshToken;
        // The two flags pass the switches on to the token store: whether renewing rotates the
        // refresh token, and whether reuse of an old one revokes its whole family.
        auto pair = m_context.tokens.renew(form.value("refresh_token"), mode == "rotate",
                                           m_context.switches.refreshReuse == "revoke-family");
        if (!pair)
            return invalidGrant("invalid_grant", "The refresh token is unknown or revoked");
        // "empty" still sends the refresh_token member, with no text in it, while "omit" below
        // leaves the member out, so a client can be tried with both.
        if (mode == "empty")
            pair->refreshToken.clear();
        return tokenReply(*pair, mode != "omit");
    }

    // Held by reference, so switches changed between requests take effect at once; the context
    // must outlive the routes.
    ServerContext& m_context;
};

}  // namespace

void addOAuthRoutes(Router& router, ServerContext& context)
{
    // The handlers each keep a copy of this pointer, so the object lives on after this function
    // returns, for as long as a handler does.
    auto routes = std::make_shared<OAuthRoutes>(context);
    router.add("GET", "/auth/oauth2/authorize", [routes](const Request& r) { return routes->authorizeCode(r); });
    router.add("POST", "/auth/oauth2/authorize/submit", [routes](const Request& r) { return routes->submit(r); });
    router.add("GET", "/login/oauth2/authorize", [routes](const Request& r) { return routes->authorizeToken(r); });
    // Needs no routes object: the tokens are in the fragment, so the page is the same for every
    // sign-in.
    router.add("GET", "/login/oauth2/success", [](const Request&) {
        return htmlReply(200, "<html><body>Signed in. You may close this window.</body></html>");
    });
    router.add("POST", "/auth/oauth2/token", [routes](const Request& r) { return routes->token(r); });
    router.add("POST", "/auth/oauth2/revoke-token", [routes](const Request& r) { return routes->revoke(r); });
}

}  // namespace TestServer
