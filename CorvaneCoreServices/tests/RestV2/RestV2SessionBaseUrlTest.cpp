/*
 * Offers the client addresses that leave its own server and checks that its requests still end
 * there. A refused address differs in scheme, port or host, and arrives through the client's own
 * discovery, through the login manager, or as a redirect. The shared fixture opens a second local
 * port as the foreign target, and a connection to it fails the test. The requests logged by the
 * test server show where the client really went.
 */
#include "RestV2TestSupport.h"

#include <QTcpServer>

using namespace RestV2TestSupport;

namespace {

// Where a refused address would lead: "{server}" is the test server's port,
// "{listener}" that of a local listener that must never be reached.
struct OfferCase {
    const char* name;
    QString offered;
    // Selects which side meets the refused address first, and so the order of the setup steps in
    // the test.
    bool throughLoginManager;
};

const OfferCase kOfferCases[] = {
    {"HttpInDiscovery", "http://127.0.0.1:{server}/elsewhere/api/v2", false},
    {"OtherPortInDiscovery", "https://127.0.0.1:{listener}/elsewhere/api/v2", false},
    {"OtherHostInDiscovery", "https://localhost:{server}/elsewhere/api/v2", false},
    {"HttpThroughLoginManager", "http://127.0.0.1:{server}/elsewhere/api/v2", true},
    {"OtherPortThroughLoginManager", "https://127.0.0.1:{listener}/elsewhere/api/v2", true},
    {"OtherHostThroughLoginManager", "https://localhost:{server}/elsewhere/api/v2", true},
};

class BaseUrlTest : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        // Port 0 lets the system pick a free port. The number is known only after this call, so
        // the tables hold placeholders that are filled while a test runs.
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    }

    QString fill(QString text) const
    {
        return text.replace("{server}", QString::number(server.port()))
            .replace("{listener}", QString::number(listener.serverPort()));
    }

    // A passing check spends the full 300 ms, because only the timeout shows that nobody
    // connected.
    void expectListenerUntouched() { EXPECT_FALSE(listener.waitForNewConnection(300)) << "the listener was reached"; }

    QTcpServer listener;
};

class RestV2SessionBaseUrl : public BaseUrlTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(RestV2SessionBaseUrl, RefusedAddressLeavesTheClientOnItsServer)
{
    const OfferCase& row = GetParam();
    signIn();
    if (row.throughLoginManager) {
        ASSERT_TRUE(server.setSwitches({{"discovery_v2_url", fill(row.offered)}}));
        // Proves that the login manager holds the refused address. Without this the row could pass
        // with nothing refused.
        ASSERT_EQ(LoginManager::shared()->BASE_URL(), fill(row.offered));
        // The client's own discovery offers no version, so only the login manager's address is in play.
        ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api$"}, {"status", 200},
                                     {"body", R"({"data":{"auth_status":"authenticated","user":{"customer_id":42,"id":"JDOE"},)"
                                              R"("vell":{"preferred_library":"LIB"}}})"}}));
    } else {
        // The login manager is fetched before the switch is set, so the refused address is first
        // offered to the client's own discovery.
        LoginManager::shared();
        ASSERT_TRUE(server.setSwitches({{"discovery_v2_url", fill(row.offered)}}));
    }

    const auto client = this->client();
    ASSERT_TRUE(client);
    const UserTitleResult result = call([&] { return client->getCurrentUserInformation(); });

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(requests().last().value("target").toString(), libraryPath("users/me"));
    expectListenerUntouched();
}

INSTANTIATE_TEST_SUITE_P(Offers, RestV2SessionBaseUrl, testing::ValuesIn(kOfferCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RestV2SessionRedirect : public BaseUrlTest {};

TEST_F(RestV2SessionRedirect, RedirectOutOfTheServerIsNotFollowed)
{
    const QString token = signIn();
    const auto client = this->client();
    ASSERT_TRUE(client);
    for (const QString& location : {fill("https://127.0.0.1:{listener}/api/v2/users/me"),
                                    fill("http://127.0.0.1:{server}/api/v2/users/me")}) {
        // The fault covers one reply, so each pass of the loop adds its own with its own location.
        ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "/users/me$"}, {"status", 302}, {"body", ""},
                                     {"add_headers", QJsonObject{{"Location", location}}}, {"times", 1}}));
        const qsizetype sent = requests().size();

        const UserTitleResult result = call([&] { return client->getCurrentUserInformation(); });

        EXPECT_EQ(result.state, ApiReturnState::Error) << location.toStdString();
        // The redirected request is the only new one. A second entry would mean that the client
        // had come back to the server by the new location.
        EXPECT_EQ(requests().size(), sent + 1) << location.toStdString();
        EXPECT_EQ(requests().last().value("status").toInt(), 302);
    }
    expectListenerUntouched();
    // A refused redirect is an error of the call and must not cost the user the session.
    EXPECT_EQ(Global::SAMLToken(), token);
}

}  // namespace
