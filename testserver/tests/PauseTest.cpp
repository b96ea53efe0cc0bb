#include "ServerTest.h"

#include "Support/Wait.h"

#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {

// Whether a connection to the server's address is taken now.
bool takesConnections(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(2000);
}

HttpResponse postJson(const TestClient& client, const QString& path, const QByteArray& body)
{
    return client.send("POST", path, {"Content-Type: application/json"}, body);
}

}  // namespace

// Paused, the server refuses connections at its address as a stopped one does,
// until the pause ends or a resume comes to its second port.
TEST_F(ServerTest, APausedServerRefusesConnectionsUntilThePauseEndsOrItIsResumed)
{
    const TestClient second(server.frameOrigin(), server.caFile());
    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed" : "to the end of the pause");
        const QByteArray pause = resumed ? R"({"milliseconds": 60000})" : R"({"milliseconds": 1500})";
        ASSERT_EQ(postJson(client, "/_test/pause", pause).status, 200);

        EXPECT_FALSE(takesConnections(server.port()));
        EXPECT_EQ(client.get("/api").status, 0);
        if (resumed) {
            EXPECT_EQ(postJson(second, "/_test/resume", "{}").status, 200);
        }

        // Back once it answers, not once a connection is taken: while the address is free, a probe may meet
        // another program that has taken the port since, or its own socket, which a connection to a free port of
        // this machine can be joined to.
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return client.get("/api").status == 200; }, 10s));
    }
    EXPECT_EQ(postJson(client, "/_test/pause", R"({"milliseconds": 0})").status, 400);
}
