/*
 * Checks how long the shared LoginManager lives and when it asks the server for its addresses
 * again. The tests create, dispose or notify the manager, then read its getters and count the
 * discovery requests in the server's log. Others change the server's discovery answer through
 * switches and follow the result into the manager and, through LoginManagerAccess, into Global.
 */
#include "LoginTestSupport.h"

#include "Platform/NotificationCenter.h"

#include <thread>
#include <vector>

using namespace LoginTestSupport;

namespace {

using Lifecycle = LoginServerTest;

TEST_F(Lifecycle, ConcurrentFirstUsersShareOneInstanceAndOneDiscovery)
{
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them; no lock is needed.
    std::vector<std::shared_ptr<LoginManager>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = LoginManager::shared(); });
    // All threads must have finished before the slots are read.
    for (auto& thread : threads)
        thread.join();
    for (const auto& manager : seen)
        EXPECT_EQ(manager, seen.front());
    EXPECT_EQ(discoveryRequests(), 1);
    EXPECT_EQ(Global::ServerName(), server.serverName());
}

TEST_F(Lifecycle, DisposeMakesTheNextUseDiscoverAgain)
{
    // Kept alive on purpose: were the first instance freed, the second could land at the same
    // address and the comparison below would prove nothing.
    const std::shared_ptr<LoginManager> first = LoginManager::shared();
    LoginManager::dispose();
    const std::shared_ptr<LoginManager> second = LoginManager::shared();
    EXPECT_NE(first, second);
    EXPECT_EQ(discoveryRequests(), 2);
}

TEST_F(Lifecycle, AServerChangeRebuildsTheAddressesAndDiscoversAgain)
{
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    // Pins the starting state, so that v1 and the token flow further down can only come from the
    // change.
    ASSERT_EQ(manager->API_Version(), "v2");
    ASSERT_FALSE(manager->usesTokenFlow());

    CorvaneTest::TestServerFixture other;
    ASSERT_TRUE(other.isRunning());
    ASSERT_TRUE(other.setSwitches({{"discovery", "v1-only"}}));
    // Both servers were made in this home, but each has its own authority.
    qputenv("SSL_CERT_FILE", other.caFile().toUtf8());
    Global::setServerURL(other.serverName());
    // Posted last, once the other server's switches, its CA and the new URL are in place, because
    // the manager already made looks them up in response. The getters are read right after,
    // without a wait.
    NotificationCenter::defaultCenter().post(LoginManager::notificationName);

    const QString base = other.baseUrl();
    EXPECT_EQ(manager->ServerName(), other.serverName());
    EXPECT_EQ(manager->api_versions_REST_url(), base + "/api");
    EXPECT_EQ(manager->access_token_url(), base + "/auth/oauth2/token");
    EXPECT_EQ(manager->oauth_authorize_url(), base + "/auth/oauth2/authorize");
    EXPECT_EQ(manager->login_authorize_url(), base + "/login/oauth2/authorize");
    EXPECT_EQ(manager->API_Version(), "v1");
    EXPECT_EQ(manager->BASE_URL(), base + "/api/v1");
    EXPECT_TRUE(manager->usesTokenFlow());
    EXPECT_TRUE(manager->LoginURL().startsWith(base + "/login/oauth2/authorize?"));
}

TEST_F(Lifecycle, AnInstanceThatIsGoneNoLongerFollowsServerChanges)
{
    // The temporary shared pointer ends with this statement, so dispose drops the last owner and
    // the weak pointer expires.
    std::weak_ptr<LoginManager> gone = LoginManager::shared();
    LoginManager::dispose();
    ASSERT_TRUE(gone.expired());
    NotificationCenter::defaultCenter().post(LoginManager::notificationName);
    // The one request is from making the instance; the notification adds none.
    EXPECT_EQ(discoveryRequests(), 1);
}

TEST_F(Lifecycle, TheServerNameIsTheHostBeforeTheVellMarker)
{
    struct Case {
        QString v2Url;
        QString name;
    };
    // The marker counts in the path, not in the host: "vellhost" falls back to the session's
    // server, and so does an address with the marker but an empty host.
    const Case cases[] = {
        {"https://docs.example.com/vell/api/v2", "docs.example.com"},
        {"https://docs.example.com/api/v2", server.serverName()},
        {"https://vellhost/api/v2", server.serverName()},
        {"https:///vell/api/v2", server.serverName()},
    };
    // One manager serves all the cases, so getServerName has to take up the server's current
    // answer on each call.
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    for (const Case& c : cases) {
        ASSERT_TRUE(server.setSwitches({{"discovery_v2_url", c.v2Url}}));
        EXPECT_EQ(manager->getServerName(), c.name) << c.v2Url.toStdString();
    }
}

TEST_F(Lifecycle, TheSessionStateReachesTheSharedInstance)
{
    ASSERT_TRUE(server.setSwitches({{"discovery_v2_url", "https://docs.example.com/vell/api/v2"}}));
    LoginManager::installSessionAccess();
    const auto access = LoginManagerAccess::installed();
    ASSERT_TRUE(access);
    EXPECT_EQ(access->API_Version(), "v2");
    EXPECT_EQ(Global::getServerName(), "docs.example.com");
}

TEST_F(Lifecycle, AnInstanceWithoutVersionGivesTheSessionNone)
{
    // With a broken discovery answer the session gets nullopt, not an empty version string.
    ASSERT_TRUE(server.setSwitches({{"discovery", "broken"}}));
    LoginManager::installSessionAccess();
    EXPECT_EQ(LoginManagerAccess::installed()->API_Version(), std::nullopt);
}

}  // namespace
