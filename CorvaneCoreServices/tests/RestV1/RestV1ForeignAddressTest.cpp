#include "RestV1ServerTest.h"

#include <QTcpServer>

namespace {

// A loopback listener that stands for an address the password must never reach.
class RestV1ForeignAddress : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        RestV1ServerTest::SetUp();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    }

    QString listenerAddress(const QString& scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/api/v1").arg(scheme).arg(listener.serverPort());
    }

    // True when no connection came, so not a byte was sent there.
    bool untouched() { return !listener.waitForNewConnection(200); }

    QTcpServer listener;
};

TEST_F(RestV1ForeignAddress, DiscoveredAddressOffTheServerIsNotUsed)
{
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        ASSERT_TRUE(server.setSwitches({{"discovery_v1_url", listenerAddress(scheme)}}));
        const LoginResult result = discoveredClient()->login();
        EXPECT_EQ(LoginManager::shared()->BASE_URL(), listenerAddress(scheme));
        EXPECT_EQ(result.state, ApiReturnState::Success) << scheme.toStdString();
        EXPECT_TRUE(untouched()) << scheme.toStdString();
    }
    EXPECT_EQ(requestsTo("PUT", "/api/v1/session/login").size(), 2);
}

TEST_F(RestV1ForeignAddress, RedirectOfTheLoginIsNotFollowed)
{
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        server.control("DELETE", "/_test/faults");
        ASSERT_TRUE(server.addFault({{"method", "PUT"},
                                     {"path", "^/api/v1/session/login$"},
                                     {"status", 307},
                                     {"body", R"({"error":{"code":"E307","message":"Moved"}})"},
                                     {"add_headers", QJsonObject{{"Location", listenerAddress(scheme) + "/session/login"}}}}));
        const LoginResult result = discoveredClient()->login();
        EXPECT_EQ(result.state, ApiReturnState::Failure) << scheme.toStdString();
        EXPECT_EQ(result.errorCode, "E307");
        EXPECT_TRUE(untouched()) << scheme.toStdString();
    }
}

}  // namespace
