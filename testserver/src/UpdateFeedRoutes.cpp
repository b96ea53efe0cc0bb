// The update feed of the agent: the versions on offer, each with the address
// where it can be had, and the downloads those addresses name, so that a test
// sees in the request log whether anything was fetched.
#include "Routes.h"

#include <QJsonArray>

#include <memory>

namespace TestServer {

namespace {

// The feed offers one version until a test sets another.
struct Feed {
    QString version = QStringLiteral("1.0.0");
    QString address;  // empty: the server's own download of the version
};

QString downloadPath(const QString& version)
{
    return QStringLiteral("/downloads/corvane-agent_") + version + QStringLiteral("_amd64.deb");
}

}  // namespace

void addUpdateFeedRoutes(Router& router, ServerContext& context)
{
    auto feed = std::make_shared<Feed>();
    // {"versions": [{"version": "1.2.0", "address": "https://…"}]}
    router.add("GET", "/updates/corvane-agent.json", [feed, &context](const Request&) {
        const QString address = feed->address.isEmpty() ? context.origin + downloadPath(feed->version) : feed->address;
        return jsonReply(200, QJsonObject{{"versions", QJsonArray{QJsonObject{{"version", feed->version},
                                                                              {"address", address}}}}});
    });
    router.add("GET", "/downloads/{file}", [](const Request&) {
        return bytesReply("!<arch>\n", "application/vnd.debian.binary-package");
    });
    // {"version": "2.0.0", "address": optional}: the version the feed offers from now on.
    router.add("POST", "/_test/update-feed", [feed](const Request& request) {
        const QJsonObject body = request.jsonBody();
        if (!body.value("version").isString())
            return errorReply(400, "E400", "version missing");
        feed->version = body.value("version").toString();
        feed->address = body.value("address").toString();
        return dataReply(QJsonObject{{"version", feed->version}, {"address", feed->address}});
    });
}

}  // namespace TestServer
