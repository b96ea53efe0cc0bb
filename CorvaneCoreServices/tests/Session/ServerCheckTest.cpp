/*
 * Checks Global::isValidURL with one shared URLSession against a local test server, a closed port
 * and malformed addresses. An unknown page on a running server still counts as valid, because a
 * reply is enough.
 */
#include "Session/Global.h"

#include "Platform/URLSession.h"
#include "TestServerFixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A loopback port that was free a moment ago: nothing listens on it.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST(ServerCheck, AnyReplyOfTheServerCountsAndNothingElseDoes)
{
    CorvaneTest::TestServerFixture server;
    ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
    // Set before the session is used, so that the test server's own certificate authority is
    // accepted.
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    URLSession session;
    EXPECT_TRUE(Global::isValidURL(server.baseUrl() + "/no/such/page", session));
    EXPECT_TRUE(Global::isValidURL(server.baseUrl(), session));
    EXPECT_FALSE(Global::isValidURL(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort()), session));
    EXPECT_FALSE(Global::isValidURL("not a url", session));
    EXPECT_FALSE(Global::isValidURL("", session));
    qunsetenv("SSL_CERT_FILE");
}

}  // namespace
