/*
 * Answers GET /api with the API versions the server offers and, for a caller it knows, the user
 * and the libraries. The discovery switch picks the kind of answer and is read on each request
 * through the captured context, so changing it takes effect at once. That context must therefore
 * outlive the router's handlers.
 */
#include "Routes.h"

#include <QJsonArray>

namespace TestServer {

namespace {

// The switch's address when it holds one, else the server's own.
QJsonObject offeredVersion(const ServerContext& context, const QString& name, const QString& replacement)
{
    return {{"name", name}, {"url", replacement.isEmpty() ? context.origin + "/api/" + name : replacement}};
}

// v1 comes first and is in both forms of the list; v2 follows unless the switch holds it back.
QJsonArray offeredVersions(const ServerContext& context, bool v1Only)
{
    QJsonArray versions{offeredVersion(context, "v1", context.switches.discoveryV1Url)};
    if (!v1Only)
        versions.append(offeredVersion(context, "v2", context.switches.discoveryV2Url));
    return versions;
}

QJsonObject libraryInformation(const DataModel& model)
{
    QJsonArray libraries;
    for (const QString& library : model.libraries)
        libraries.append(QJsonObject{{"alias", library}});
    return QJsonObject{{"preferred_library", model.preferredLibrary}, {"libraries", libraries}};
}

Reply discovery(const ServerContext& context, const Request& request)
{
    const QString& mode = context.switches.discovery;
    // The status stays 200 although the body is HTML, so a client notices the trouble only when it
    // looks at the content.
    if (mode == "broken")
        return htmlReply(200, "<html><body>Service Unavailable</body></html>");
    if (mode == "empty")
        return dataReply(QJsonObject());

    const bool v1Only = mode == "v1-only";
    QJsonObject data{{"versions", offeredVersions(context, v1Only)}};
    if (!v1Only)
        data.insert("capabilities", QJsonArray{"oauth"});

    // A caller without a session still gets status 200 and the versions gathered above, with
    // "data" and "error" side by side. This is why the versions are put in before the user is
    // looked up.
    const User* user = context.authenticatedUser(request);
    if (!user) {
        data.insert("auth_status", "not-authenticated");
        return jsonReply(200, QJsonObject{{"data", data},
                                          {"error", QJsonObject{{"code", "E401"},
                                                                {"message", "Session expired"},
                                                                {"code_message", "Not authenticated"}}}});
    }
    data.insert("auth_status", "authenticated");
    data.insert("user", QJsonObject{{"customer_id", context.model.customerId}, {"id", user->id}});
    data.insert("vell", libraryInformation(context.model));
    return dataReply(data);
}

}  // namespace

void addDiscoveryRoutes(Router& router, ServerContext& context)
{
    router.add("GET", "/api", [&context](const Request& request) { return discovery(context, request); });
}

}  // namespace TestServer
