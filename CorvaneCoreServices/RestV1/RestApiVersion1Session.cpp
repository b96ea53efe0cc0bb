/*
 * Opens and closes the session with the server. Both logins fill a LoginRequest and share
 * sendLogin, which sends the credentials without a token and lets readLoginReply turn the reply
 * into a token or an error. The token is returned in the result and not stored by these methods,
 * whereas logOut sends the xauthToken the object already holds. A login answered with 200 also
 * takes the server name from the base URL.
 */
#include "RestV1/RestApiVersion1.h"

#include "RestV1/RestApiVersion1Log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using RestApiVersion1Log::kTag;
using RestApiVersion1Log::logAt;

}  // namespace

using RestReply::stateOf;

// What the two logins differ in.
struct RestApiVersion1::LoginRequest {
    QString beginLine;
    QString endLine;
    QString path;
    QString password;
    // Chooses only the logging of the reply: when true, the body is logged for status 200 alone.
    // The request is built the same way for both logins.
    bool network;
};

LoginResult RestApiVersion1::login()
{
    return sendLogin({QStringLiteral("Begin Login"), QStringLiteral("End Login"), REST_LOGIN, Global::Password(), false});
}

LoginResult RestApiVersion1::networkLogin()
{
    return sendLogin(
        {QStringLiteral("Begin NetworkLogin"), QStringLiteral("End NetworkLogin"), REST_NETWORK_LOGIN, PASSWORD, true});
}

// The path constant is split at its slashes because operationUrl takes single segments. If no URL
// comes of it, the result is Error, nothing is sent and the end line is not logged.
LoginResult RestApiVersion1::sendLogin(const LoginRequest& login, std::source_location where)
{
    logAt(where, LogLevel::Info, [&] { return login.beginLine; });
    LoginResult result;
    const std::optional<QUrl> url = operationUrl(login.path.split(QLatin1Char('/')));
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    URLRequest request = frameRequest(*url, "PUT", TokenForm::None, LogLevel::Debug, where);
    // The body is added after frameRequest, whose log line holds just the URL, so the password
    // does not appear in that line.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("user_id"), Global::UserID()},
                                             {QStringLiteral("password"), login.password},
                                             {QStringLiteral("application_name"), Global::ApplicationName()}})
                       .toJson(QJsonDocument::Compact);
    exchange(request, [&](const Reply& reply) { readLoginReply(result, reply, login, where); });
    logAt(where, LogLevel::Info, [&] { return login.endLine; });
    return result;
}

void RestApiVersion1::readLoginReply(LoginResult& result, const Reply& reply, const LoginRequest& login,
                                     const std::source_location& where)
{
    ReplyFirst lines;
    lines.replyLineOnSuccessOnly = login.network;
    // The reply carries the session token under this name, so it has to be masked before
    // readReplyFirst logs the body.
    lines.secretMember = REST_X_AUTH_TOKEN;
    const std::optional<QJsonValue> json = readReplyFirst(stateOf(result), reply, lines, where);
    if (!json)
        return;
    if (reply.status() == 401) {
        takeErrorInfo(stateOf(result), ApiReturnState::UnAuthorized, *json);
        logAt(where, LogLevel::Debug, [] { return QStringLiteral("Http Response == 401"); });
        return;
    }
    if (reply.status() != 200) {
        takeErrorInfo(stateOf(result), ApiReturnState::Failure, *json);
        logAt(where, LogLevel::Debug, [] { return QStringLiteral("Http Response != 200"); });
        return;
    }
    takeServerName();
    // A body that is not an object turns into an empty one, so the lookup gives an undefined
    // value, the string test fails and the login ends as a Failure.
    const QJsonValue token = json->toObject().value(REST_X_AUTH_TOKEN);
    if (token.isString() && !token.toString().isEmpty()) {
        result.state = ApiReturnState::Success;
        result.token = token.toString();
        return;
    }
    // A reply without a token opened no session, whatever its status says.
    takeErrorInfo(stateOf(result), ApiReturnState::Failure, *json);
    logAt(where, LogLevel::Error, [] { return QStringLiteral("Login reply without a session token"); });
}

void RestApiVersion1::takeServerName()
{
    const qsizetype api = baseURL.indexOf(QStringLiteral("/api"));
    if (api < 0)
        return;
    QString name = baseURL.left(api);
    if (name.startsWith(QStringLiteral("https://")))
        name = name.mid(QStringLiteral("https://").size());
    name = name.trimmed();
    // A blank name returns early, so it cannot overwrite the server name held already.
    if (name.isEmpty())
        return;
    // The name is kept in two places, this object and Global, and both must be set together to
    // stay equal.
    setServerName(name);
    Global::setServerName(name);
}

StatusResult RestApiVersion1::logOut()
{
    CORVANE_LOG(QStringLiteral("Begin LogOut "), LogLevel::Info, kTag);
    StatusResult result;
    const std::optional<QUrl> url = operationUrl(REST_LOGOUT.split(QLatin1Char('/')));
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    // Unlike the logins, this request needs the token, sent here as a header, and its URL is
    // logged at Info.
    URLRequest request = frameRequest(*url, "PUT", TokenForm::Header, LogLevel::Info);
    request.body = QByteArrayLiteral("{}");
    exchange(request, [&](const Reply& reply) {
        const std::optional<QJsonValue> json = readReplyFirst(stateOf(result), reply, ReplyFirst{});
        if (!json)
            return;
        // status becomes true only here, so a 401 or a reply without JSON does not count as logged
        // out.
        if (reply.status() == 200) {
            result.state = ApiReturnState::Success;
            result.status = true;
            CORVANE_LOG(QStringLiteral("**Logged out"), LogLevel::Info, kTag);
        } else if (reply.status() == 401) {
            takeErrorInfo(stateOf(result), ApiReturnState::UnAuthorized, *json);
            CORVANE_LOG(QStringLiteral("Http Response == 401"), LogLevel::Debug, kTag);
        }
    });
    CORVANE_LOG(QStringLiteral("End LogOut "), LogLevel::Info, kTag);
    return result;
}
