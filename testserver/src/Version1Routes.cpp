/*
 * Registers the session routes and two read routes under the version 1 prefix. Each handler keeps
 * the server context by reference, so the context must outlive the router. A login checks the name
 * and password against the model and answers with a fresh access token; a logout first needs a
 * request whose token still holds and then revokes that token.
 */
#include "DocumentViews.h"
#include "Routes.h"

namespace TestServer {

namespace {

// The user named in a network login: "<ntlm domain>\<user>" or the plain user id.
QString networkUserId(const DataModel& model, const QString& name)
{
    // Were ntlmDomain "CORP", then "corp\jdoe" would give "jdoe" and "OTHER\jdoe" a null string,
    // which goes on to signIn like any other name. A name without a backslash stays as it is.
    const qsizetype slash = name.indexOf('\\');
    if (slash < 0)
        return name;
    return name.left(slash).compare(model.ntlmDomain, Qt::CaseInsensitive) == 0 ? name.mid(slash + 1) : QString();
}

Reply sessionLogin(ServerContext& context, const Request& request, bool network)
{
    const QJsonObject body = request.jsonBody();
    const QString name = body.value("user_id").toString();
    const User* user = context.model.signIn(network ? networkUserId(context.model, name) : name,
                                            body.value("password").toString());
    if (!user)
        return errorReply(401, "E401", "The user name or password is wrong.");
    return jsonReply(200, QJsonObject{{"X-Auth-Token", context.tokens.issue(user->id).accessToken}});
}

Reply sessionLogout(ServerContext& context, const Request& request)
{
    if (!context.authenticatedUser(request))
        return sessionExpired();
    // The check above comes first, so a request without a signed-in user gets the expired-session
    // reply and revokes nothing.
    context.tokens.revokeAccessToken(ServerContext::tokenOf(request));
    return jsonReply(200, QJsonObject());
}

}  // namespace

void addSessionRoutes(Router& router, ServerContext& context)
{
    const QString prefix = kVersion1Tree.prefix + "/session";
    router.add("PUT", prefix + "/login", [&context](const Request& r) { return sessionLogin(context, r, false); });
    // Both logins share one handler; the flag only decides whether the name passes through
    // networkUserId first.
    router.add("PUT", prefix + "/network-login", [&context](const Request& r) { return sessionLogin(context, r, true); });
    router.add("PUT", prefix + "/logout", [&context](const Request& r) { return sessionLogout(context, r); });
}

void addVersion1OnlyRoutes(Router& router, ServerContext& context)
{
    const QString& prefix = kVersion1Tree.prefix;
    router.add("GET", prefix + "/databases", [&context](const Request& r) { return libraryList(context, r); });
    router.add("GET", prefix + "/config/OfficeIntegration/com.corvane.configuration", [&context](const Request& request) {
        return scoped(context, request, [&](const User&) {
            return fileReply(context.switches, context.model.settingsFile, "com.corvane.configuration.plist");
        });
    });
}

}  // namespace TestServer
