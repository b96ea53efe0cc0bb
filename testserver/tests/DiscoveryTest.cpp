/*
 * Tests the discovery answer at "/api", which tells a client whether its token holds and which API
 * versions it can use. The answer is read without a token, with a valid one and under switches
 * that change its shape. The last test leaves HTTP aside and reads the kernel's socket tables to
 * see where the server listens.
 */
#include "ServerTest.h"

#include <QFile>
#include <QJsonArray>

namespace {

using DiscoveryTest = ServerTest;

TEST_F(DiscoveryTest, AnswersWithoutTokenAsNotAuthenticatedButOffersVersions)
{
    const HttpResponse reply = client.get("/api");
    // The status is 200 and not 401, so a client can learn the versions before it has a token.
    ASSERT_EQ(reply.status, 200);
    const QJsonObject data = reply.json().value("data").toObject();
    EXPECT_EQ(data.value("auth_status").toString(), "not-authenticated");
    EXPECT_FALSE(data.contains("user"));
    EXPECT_EQ(data.value("capabilities").toArray(), QJsonArray{"oauth"});
    EXPECT_EQ(data.value("versions").toArray().last().toObject().value("url").toString(), server.baseUrl() + "/api/v2");
    EXPECT_EQ(reply.header("Cache-Control"), "no-store");
}

TEST_F(DiscoveryTest, AnswersWithValidTokenWithUserLibrariesAndVersions)
{
    const HttpResponse reply = client.get("/api", signInJane());
    const QJsonObject data = reply.json().value("data").toObject();
    EXPECT_EQ(data.value("auth_status").toString(), "authenticated");
    // Qt calls a JSON number a double, so this asks for the number 42 and not the string "42".
    EXPECT_TRUE(data.value("user").toObject().value("customer_id").isDouble());
    EXPECT_EQ(data.value("user").toObject().value("customer_id").toInt(), 42);
    EXPECT_EQ(data.value("user").toObject().value("id").toString(), "JDOE");
    const QJsonObject vell = data.value("vell").toObject();
    EXPECT_EQ(vell.value("preferred_library").toString(), "LIB");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(vell.value("libraries").toArray(), (QJsonArray{QJsonObject{{"alias", "LIB"}}, QJsonObject{{"alias", "ARCHIVE"}}}));
}

TEST_F(DiscoveryTest, SwitchesChangeTheReply)
{
    const QString token = signInJane();

    ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
    QJsonObject data = client.get("/api", token).json().value("data").toObject();
    EXPECT_EQ(data.value("versions").toArray(),
              (QJsonArray{QJsonObject{{"name", "v1"}, {"url", server.baseUrl() + "/api/v1"}}}));
    EXPECT_FALSE(data.contains("capabilities"));

    // The mode goes back to normal in the same call, because the v1-only answer has no version 2
    // entry in which the other address could show.
    ASSERT_TRUE(server.setSwitches({{"discovery", "normal"}, {"discovery_v2_url", "https://127.0.0.1:1/other/api/v2"}}));
    data = client.get("/api", token).json().value("data").toObject();
    EXPECT_EQ(data.value("versions").toArray().last().toObject().value("url").toString(), "https://127.0.0.1:1/other/api/v2");

    ASSERT_TRUE(server.setSwitches({{"discovery", "empty"}}));
    EXPECT_EQ(client.get("/api", token).json(), (QJsonObject{{"data", QJsonObject()}}));

    ASSERT_TRUE(server.setSwitches({{"discovery", "broken"}}));
    const HttpResponse broken = client.get("/api", token);
    EXPECT_EQ(broken.status, 200);
    // A body that is there but does not parse gives an empty object. Together with the next check
    // this tells a broken answer from one without a body.
    EXPECT_TRUE(broken.json().isEmpty());
    EXPECT_FALSE(broken.body.isEmpty());
}

TEST_F(DiscoveryTest, RefusesUnknownSwitchValues)
{
    EXPECT_FALSE(server.setSwitches({{"discovery", "sometimes"}}));
    EXPECT_FALSE(server.setSwitches({{"no_such_switch", "x"}}));
}

// Every listening socket of the server's port is bound to 127.0.0.1 (0100007F in /proc).
TEST_F(DiscoveryTest, ListensOnLoopbackOnly)
{
    // The tables give ports as four upper-case hex digits: 8443 is "20FB" and 443 is "01BB".
    const QString port = QString::number(server.port(), 16).toUpper().rightJustified(4, '0');
    int listening = 0;
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Field 1 is the local address with its port and field 3 the state, where "0A" means
            // listening. The size check passes over the empty piece after the last newline.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A" || !fields[1].endsWith(":" + port.toLatin1()))
                continue;
            ++listening;
            // Rows of the IPv6 table have a longer address, so a listener found there fails this
            // check too.
            EXPECT_EQ(fields[1], "0100007F:" + port.toLatin1()) << table.toStdString();
        }
    }
    // Without this the test would pass when no row matched or neither table could be read.
    EXPECT_GE(listening, 1);
}

}  // namespace
