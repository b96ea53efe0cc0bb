/*
 * Checks that the update feed offers the version and address last set through the server's control
 * route. The steps share one server and build on each other.
 */
#include "ServerTest.h"

#include <QJsonArray>

namespace {

using UpdateFeedTest = ServerTest;

// A missing or empty list gives an empty object, so the comparison fails cleanly.
QJsonObject offerOf(const HttpResponse& feed)
{
    return feed.json().value("versions").toArray().first().toObject();
}

TEST_F(UpdateFeedTest, OffersTheVersionTheTestSetWithItsDownloadAddress)
{
    EXPECT_EQ(offerOf(client.get("/updates/corvane-agent.json")),
              (QJsonObject{{"version", "1.0.0"}, {"address", server.baseUrl() + "/downloads/corvane-agent_1.0.0_amd64.deb"}}));

    server.control("POST", "/_test/update-feed", {{"version", "2.1.0"}});
    const QString address = offerOf(client.get("/updates/corvane-agent.json")).value("address").toString();
    EXPECT_EQ(address, server.baseUrl() + "/downloads/corvane-agent_2.1.0_amd64.deb");
    // The client puts its base URL in front, so only the path is passed.
    EXPECT_EQ(client.get(QUrl(address).path()).status, 200);

    server.control("POST", "/_test/update-feed", {{"version", "2.2.0"}, {"address", "https://mirror.example/a.deb"}});
    EXPECT_EQ(offerOf(client.get("/updates/corvane-agent.json")).value("address"), "https://mirror.example/a.deb");
    // A number as version is refused, and the offer set before must remain.
    EXPECT_TRUE(server.control("POST", "/_test/update-feed", {{"version", 3}}).contains("error"));
    EXPECT_EQ(offerOf(client.get("/updates/corvane-agent.json")).value("version"), "2.2.0");
}

}  // namespace
