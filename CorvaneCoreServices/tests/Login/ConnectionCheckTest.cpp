/*
 * Checks when LoginManager's connection check accepts the stored token, renews it or opens a
 * sign-in window, and what signing out leaves behind. A test server answers the discovery, while
 * profile and log-out calls end in a RestCallRecorder and the credentials, renewal and window are
 * doubles held in memory. Each test installs its doubles through InstalledSession before it asks
 * for the manager, runs one or more calls and then reads the counters and the hand-overs the store
 * has collected.
 */
#include "ConnectionTestSupport.h"
#include "LoginTestSupport.h"

#include "Doubles/RecordingRestClient.h"
#include "Platform/URLSession.h"
#include "Support/SessionRequests.h"

using namespace ConnectionTestSupport;
using namespace LoginTestSupport;

namespace {

struct Scenario {
    const char* name;
    QString storedToken;
    ApiReturnState profileState;
    QString renewedToken;  // empty: the renewal fails
    Global::ModalResponse windowResponse;
    QString windowToken;  // empty: the user closes the window
    // Holds connected, token and response in that order. An accepted stored token gives the
    // response stop although the check succeeded, as the first row shows, so the response alone
    // doesn't tell whether there is a connection.
    LoginManager::ConnectionResult expected;
    int profileRequests;
    int renewals;
    int windows;
    int handOvers;
};

class ConnectionCheck : public LoginServerTest {
protected:
    void SetUp() override
    {
        LoginServerTest::SetUp();
        RestCallRecorder::install(recorder);
    }
    void TearDown() override
    {
        RestCallRecorder::uninstall();
        LoginServerTest::TearDown();
    }

    SharedCredentials stored(const QString& loginType, const QString& token) const
    {
        return {server.serverName(), "alice", "", loginType, token, "1", "false", "1", "refresh-1"};
    }

    int profileRequests() const { return int(recorder->operations().count("getCurrentUserInformation")); }

    std::shared_ptr<RestCallRecorder> recorder = std::make_shared<RestCallRecorder>();
};

namespace R {
constexpr Global::ModalResponse OK = Global::ModalResponseOK;
constexpr Global::ModalResponse stop = Global::ModalResponseStop;
}  // namespace R

// A refused renewal hands the emptied tokens over, one hand-over of its own.
TEST_F(ConnectionCheck, SignInScenarios)
{
    // Failure and Error part ways here: Failure keeps tok-1 and goes no further, Error is treated
    // like a refused token and leads to a renewal and then the window. A cancelled check does
    // neither and ends without a token. In the hand-overs, a stored token that is refused costs
    // one more than having none: 2 against 1 when the window is closed, 3 against 2 when the user
    // signs in there.
    const Scenario scenarios[] = {
        {"accepted token", "tok-1", ApiReturnState::Success, "", R::stop, "", {true, "tok-1", R::stop}, 1, 0, 0, 1},
        {"a failing answer still accepts", "tok-1", ApiReturnState::Failure, "", R::stop, "",
         {true, "tok-1", R::stop}, 1, 0, 0, 1},
        {"refused token renewed without a window", "tok-1", ApiReturnState::UnAuthorized, "tok-2", R::stop, "",
         {true, "tok-2", R::OK}, 1, 1, 0, 3},
        {"refused token, failed renewal, window closed", "tok-1", ApiReturnState::UnAuthorized, "", R::stop, "",
         {false, "", R::stop}, 1, 1, 1, 2},
        {"server error counts as refusal, signed in again", "tok-1", ApiReturnState::Error, "", R::OK, "tok-3",
         {true, "tok-3", R::OK}, 1, 1, 1, 3},
        {"cancelled check", "tok-1", ApiReturnState::Cancelled, "", R::stop, "", {false, "", R::stop}, 1, 0, 0, 1},
        {"no token, window closed", "", ApiReturnState::Success, "", R::stop, "", {false, "", R::stop}, 0, 1, 1, 1},
        {"no token, signed in", "", ApiReturnState::Success, "", R::OK, "tok-4", {true, "tok-4", R::OK}, 1, 1, 1, 2},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A new recorder for each row lets the operation counts start at zero; profileRequests()
        // reads the member and so follows the change.
        recorder = std::make_shared<RestCallRecorder>();
        RestCallRecorder::install(recorder);
        recorder->states["getCurrentUserInformation"] = s.profileState;
        const auto store = std::make_shared<CredentialsStore>(stored("SAML", s.storedToken));
        const auto renewal = std::make_shared<CountingRenewal>(s.renewedToken);
        // The window gets the store because it leaves its token there and returns only a response,
        // so tok-3 reaches the session only if the check loads the credentials again.
        const auto window = std::make_shared<CountingWindow>(store, s.windowResponse, s.windowToken);
        const InstalledSession installed(store, renewal, window);

        const LoginManager::ConnectionResult result = LoginManager::shared()->isConnectedtoVell();

        EXPECT_EQ(result.connected, s.expected.connected);
        EXPECT_EQ(result.token, s.expected.token);
        EXPECT_EQ(result.response, s.expected.response);
        EXPECT_EQ(profileRequests(), s.profileRequests);
        EXPECT_EQ(renewal->calls, s.renewals);
        EXPECT_EQ(window->calls, s.windows);
        EXPECT_EQ(int(store->published().size()), s.handOvers);
        if (s.expected.connected) {
            EXPECT_EQ(recorder->operations().count("setUserID"), 1);
            EXPECT_EQ(store->published().back().token, s.expected.token);
        } else if (!store->published().empty()) {
            // Without a connection, the very first hand-over must already carry the empty token.
            EXPECT_EQ(store->published().front().token, "");
        }
        EXPECT_EQ(Global::SAMLToken(), s.expected.token);
    }
}

TEST_F(ConnectionCheck, LoginTypeNoneIsCheckedLikeSAML)
{
    const auto store = std::make_shared<CredentialsStore>(stored("None", "tok-1"));
    // Both ways out are set to fail, so a connection can only come from the profile request
    // accepting tok-1.
    const InstalledSession installed(store, std::make_shared<CountingRenewal>(""),
                                     std::make_shared<CountingWindow>(store, Global::ModalResponseStop, ""));
    recorder->states["getCurrentUserInformation"] = ApiReturnState::Success;
    const auto result = LoginManager::shared()->isConnectedtoVell();
    EXPECT_TRUE(result.connected);
    EXPECT_EQ(result.token, "tok-1");
    EXPECT_EQ(profileRequests(), 1);
}

TEST_F(ConnectionCheck, NetworkLoginMakesNoRequestAndShowsNoWindow)
{
    const auto store = std::make_shared<CredentialsStore>(stored("Network", ""));
    // Renewal and window are both ready to hand out a token, so an unwanted call would show in the
    // counters.
    const auto renewal = std::make_shared<CountingRenewal>("tok-2");
    const auto window = std::make_shared<CountingWindow>(store, Global::ModalResponseOK, "tok-3");
    const InstalledSession installed(store, renewal, window);
    const auto manager = LoginManager::shared();
    // Counted once the manager exists, so the discovery it makes on its own is not held against
    // the check.
    const int discoveries = discoveryRequests();

    const auto result = manager->isConnectedtoVell();

    EXPECT_TRUE(result.connected);
    EXPECT_EQ(result.token, "");
    EXPECT_EQ(result.response, Global::ModalResponseStop);
    EXPECT_EQ(recorder->clientsMade(), 0);
    EXPECT_EQ(renewal->calls, 0);
    EXPECT_EQ(window->calls, 0);
    EXPECT_EQ(store->published().size(), 1u);
    EXPECT_EQ(discoveryRequests(), discoveries);
}

TEST_F(ConnectionCheck, AFailedDiscoveryEndsAtOnce)
{
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api$"}, {"status", 401}, {"body", "{}"}}));
    const auto store = std::make_shared<CredentialsStore>(stored("SAML", "tok-1"));
    const auto renewal = std::make_shared<CountingRenewal>("tok-2");
    const auto window = std::make_shared<CountingWindow>(store, Global::ModalResponseOK, "tok-3");
    const InstalledSession installed(store, renewal, window);
    const auto manager = LoginManager::shared();
    ASSERT_EQ(manager->API_Version(), "");

    const auto result = manager->isConnectedtoVell();

    EXPECT_FALSE(result.connected);
    EXPECT_EQ(result.token, "");
    EXPECT_EQ(result.response, Global::ModalResponseStop);
    EXPECT_EQ(recorder->clientsMade(), 0);
    EXPECT_EQ(renewal->calls + window->calls, 0);
    // With nothing handed over, tok-1 stays in the store for the other programs although the
    // result holds no token.
    EXPECT_TRUE(store->published().empty());
}

TEST_F(ConnectionCheck, DisconnectReturnsTheLogOutStatusAndKeepsTheTokens)
{
    const auto store = std::make_shared<CredentialsStore>(stored("SAML", "tok-1"));
    const InstalledSession installed(store, nullptr, nullptr);
    for (const bool status : {true, false}) {
        // Both values are tried so that a fixed return value couldn't pass.
        recorder->status = status;
        EXPECT_EQ(LoginManager::shared()->disconnect(), status);
    }
    EXPECT_EQ(recorder->operations(), (QStringList{"logOut", "logOut"}));
    EXPECT_EQ(Global::SAMLToken(), "tok-1");
    EXPECT_TRUE(store->published().empty());
}

// The next sign-in gets nothing of the signed-out session's connections.
TEST_F(ConnectionCheck, ASignOutStartsTheSessionsConnectionsAfresh)
{
    const auto store = std::make_shared<CredentialsStore>(stored("SAML", "tok-1"));
    const InstalledSession installed(store, nullptr, nullptr);
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    const URLRequest discovery(QUrl(origin() + "/api"));
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));
    manager->disconnect();
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));

    // The login manager's own discovery may come first, on the session's connection.
    const QList<qint64> connections = server.connectionsOf("/api");
    // The indices below need three entries, and counting from the end leaves out an earlier
    // discovery. With connections 7, 7, 7, 9 the last three are 7, 7, 9: the second request reused
    // the first one's connection, and the one after the sign-out got a new one.
    ASSERT_GE(connections.size(), 3);
    EXPECT_EQ(connections[connections.size() - 3], connections[connections.size() - 2]);
    EXPECT_NE(connections.last(), connections[connections.size() - 2]);
}

}  // namespace
