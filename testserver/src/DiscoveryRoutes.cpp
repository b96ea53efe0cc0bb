#include "Routes.h"

#include <QJsonArray>

namespace TestServer {

namespace {

QJsonArray offeredVersions(const ServerContext& context, bool v1Only)
{
    QJsonArray versions{QJsonObject{{"name", "v1"}, {"url", context.origin + "/api/v1"}}};
    if (!v1Only) {
        const QString v2 = context.switches.discoveryV2Url.isEmpty() ? context.origin + "/api/v2"
                                                                     : context.switches.discoveryV2Url;
        versions.append(QJsonObject{{"name", "v2"}, {"url", v2}});
    }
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
    if (mode == "broken")
        return htmlReply(200, "<html><body>Service Unavailable</body></html>");
    if (mode == "empty")
        return dataReply(QJsonObject());

    const bool v1Only = mode == "v1-only";
    QJsonObject data{{"versions", offeredVersions(context, v1Only)}};
    if (!v1Only)
        data.insert("capabilities", QJsonArray{"oauth"});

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
