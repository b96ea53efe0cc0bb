/*
 * Sends requests to a running test server, then reads back its log to check the order, headers,
 * bodies and statuses recorded there. Later tests add fault rules that override a reply, strip a
 * header or drop the connection, and reset the server to its starting data. Each test has its own
 * server from the fixture, so the log starts empty and exact counts can be asserted. Traffic under
 * test goes through `client`, while steering and reading go through `server` and leave no entries
 * in the log.
 */
#include "ServerTest.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

using RequestLogTest = ServerTest;

// Each logged header is a pair of name and value. The name is compared without regard to case and
// the first match wins. A header that is absent gives an empty result, just as one with an empty
// value does.
QByteArray headerOf(const QJsonObject& entry, const QString& name)
{
    for (const QJsonValue& header : entry.value("headers").toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString().toUtf8();
    }
    return {};
}

TEST_F(RequestLogTest, ShowsEachClientRequestInOrder)
{
    client.get("/api");
    // The token was never issued, so this is refused with 401, yet it is logged in full like a
    // request that succeeds.
    client.send("GET", libraryPath("/documents/checkout"), {"X-Auth-Token: abc", "Content-Type: application/json"},
                R"({"user":"JDOE"})");
    // A control call between two client requests: the count of 3 below holds only if it stays out
    // of the log.
    server.setSwitches({{"disposition", "plain"}});
    client.send("DELETE", libraryPath("/documents/LIB!1234.1/lock"), {"X-Auth-Token: abc"}, "{}");

    const QJsonArray log = server.requestLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].toObject().value("method").toString(), "GET");
    EXPECT_EQ(log[0].toObject().value("path").toString(), "/api");
    EXPECT_EQ(log[1].toObject().value("path").toString(), libraryPath("/documents/checkout"));
    EXPECT_EQ(log[1].toObject().value("body").toString(), R"({"user":"JDOE"})");
    EXPECT_EQ(headerOf(log[1].toObject(), "X-Auth-Token"), "abc");
    EXPECT_EQ(log[1].toObject().value("status").toInt(), 401);
    EXPECT_EQ(log[2].toObject().value("method").toString(), "DELETE");
    EXPECT_EQ(log[2].toObject().value("body").toString(), "{}");

    // Reading the log neither empties it nor adds to it, so a second read gives the same array.
    EXPECT_EQ(server.control("GET", "/_test/requests").value("data").toArray(), log);
}

TEST_F(RequestLogTest, KeepsQueryAndBinaryBodies)
{
    client.get("/auth/oauth2/authorize?client_id=VellforMac&state=x");
    // The length is given because the first byte is zero, which would otherwise end the string and
    // leave an empty body.
    const QByteArray binary("\x00\x01\xfe\xff", 4);
    client.send("POST", "/nowhere", {"Content-Type: application/octet-stream"}, binary);
    const QJsonArray log = server.requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toObject().value("target").toString(), "/auth/oauth2/authorize?client_id=VellforMac&state=x");
    // The bytes 0xfe and 0xff are not valid UTF-8, so the exact body is compared through its
    // base64 form.
    EXPECT_EQ(QByteArray::fromBase64(log[1].toObject().value("body_base64").toString().toLatin1()), binary);
    EXPECT_EQ(log[1].toObject().value("status").toInt(), 404);
}

TEST_F(RequestLogTest, BodiesOverAMegabyteAreKeptAsSizeAndHashOnly)
{
    // Both sides of the limit: 1048576 bytes are still kept, 1048577 are not.
    for (const qsizetype size : {qsizetype(1024 * 1024), qsizetype(1024 * 1024 + 1)}) {
        const QByteArray body(size, 'b');
        client.send("POST", "/nowhere", {"Content-Type: application/octet-stream"}, body);
        // The log grows with each pass, so the entry for this request is the last one.
        const QJsonObject entry = server.requestLog().last().toObject();
        EXPECT_EQ(entry.value("body_size").toInteger(), size);
        EXPECT_EQ(entry.value("body_sha256").toString(),
                  QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(entry.contains("body_base64"), size <= 1024 * 1024);
        EXPECT_EQ(entry.contains("body"), size <= 1024 * 1024);
    }
}

TEST_F(RequestLogTest, FaultRulesReplaceRepliesAndCloseConnections)
{
    // With `times` at 1 the rule is used up by the first match, and the next request gets the
    // normal 200.
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api$"}, {"status", 500},
                                 {"body", "<html>down</html>"}, {"content_type", "text/html"}, {"times", 1}}));
    const HttpResponse forced = client.get("/api");
    EXPECT_EQ(forced.status, 500);
    EXPECT_EQ(forced.body, "<html>down</html>");
    EXPECT_EQ(client.get("/api").status, 200);

    // The second matching request alone gets the forced reply.
    ASSERT_TRUE(server.addFault({{"path", "^/api$"}, {"status", 503}, {"skip", 1}, {"times", 1}}));
    EXPECT_EQ(client.get("/api").status, 200);
    EXPECT_EQ(client.get("/api").status, 503);
    EXPECT_EQ(client.get("/api").status, 200);

    // Without a status or body in the rule the real reply goes out, less the named header, so the
    // download still answers 200.
    ASSERT_TRUE(server.addFault({{"path", "/download$"}, {"remove_headers", QJsonArray{"Content-Disposition"}}}));
    const QString token = signInJane();
    const HttpResponse bare = client.send("GET", libraryPath("/documents/LIB!1234.1/download"), {"X-Auth-Token: " + token.toUtf8()});
    EXPECT_EQ(bare.status, 200);
    EXPECT_FALSE(bare.hasHeader("Content-Disposition"));

    // This rule comes last because it breaks every later sign-in: it has no `times`, so it closes
    // both connections below. With no reply there is no JSON to take a token from, and the client
    // reports status 0.
    ASSERT_TRUE(server.addFault({{"path", "^/auth/oauth2/token$"}, {"close", true}}));
    EXPECT_EQ(signInJane(), QString());
    EXPECT_EQ(client.postForm("/auth/oauth2/token", "grant_type=password").status, 0);
}

TEST_F(RequestLogTest, ResetBringsBackTheDataSet)
{
    const QString token = signInJane();
    // The lock has to succeed, or the empty `locked_by` after the reset would prove nothing.
    ASSERT_EQ(client.send("POST", libraryPath("/documents/LIB!1234.1/lock"), {"X-Auth-Token: " + token.toUtf8()}, "{}").status, 200);
    server.control("POST", "/_test/reset");
    EXPECT_TRUE(server.control("GET", "/_test/documents/LIB!1234").value("data").toObject().value("locked_by").toString().isEmpty());
    // Checked before the next request, which would itself add an entry.
    EXPECT_TRUE(server.requestLog().isEmpty());
    // The token worked before the reset, so 401 shows that sign-ins are dropped as well.
    EXPECT_EQ(client.get(libraryPath("/users/me"), token).status, 401);
}

}  // namespace
