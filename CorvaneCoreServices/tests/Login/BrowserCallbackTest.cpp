#include "LoginTestSupport.h"

#include "Messaging/NotificationController.h"

using namespace LoginTestSupport;

namespace {

// A token-flow server: the tokens come back in the fragment of the browser's
// return address, with the state of the sign-in address.
class BrowserTokenCallback : public LoginServerTest {
protected:
    void SetUp() override
    {
        LoginServerTest::SetUp();
        ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
        manager = LoginManager::shared();
        ASSERT_TRUE(manager->usesTokenFlow());
        state = manager->getSignInState();
        ASSERT_FALSE(state.isEmpty());
        NotificationController::removeAuthorizationInfo();
        Global::setSAMLToken("old-access");
        Global::setRefreshToken("old-refresh");
    }

    void TearDown() override
    {
        NotificationController::removeAuthorizationInfo();
        LoginServerTest::TearDown();
    }

    std::shared_ptr<LoginManager> manager;
    QString state;
};

}  // namespace

// Any local program, and any page a browser shows, can open an address of the
// callback scheme: only the return of the sign-in this user started signs in.
TEST_F(BrowserTokenCallback, IsTakenOnlyAtTheCallbackAddressOfAPendingSignInWithItsStateAndOnce)
{
    const QUrl returned("vfmApp://oauth2-callback#access_token=A1&refresh_token=R1&token_type=bearer&state=" + state);
    EXPECT_FALSE(manager->takeBrowserCallback(returned)) << "nothing pending";

    manager->beginBrowserSignIn();
    const struct {
        const char* what;
        QString address;
    } forged[] = {
        {"another scheme", "corvapp://oauth2-callback#access_token=F&state=" + state},
        {"another host", "vfmapp://elsewhere#access_token=F&state=" + state},
        {"another path", "vfmapp://oauth2-callback/other#access_token=F&state=" + state},
        {"no state", "vfmapp://oauth2-callback#access_token=F&refresh_token=F"},
        {"another state", "vfmapp://oauth2-callback#access_token=F&state=" + state + "x"},
        {"the state in the query only", "vfmapp://oauth2-callback?state=" + state + "#access_token=F"},
    };
    for (const auto& c : forged)
        EXPECT_FALSE(manager->takeBrowserCallback(QUrl(c.address))) << c.what;
    EXPECT_EQ(Global::SAMLToken(), "old-access");
    EXPECT_EQ(Global::RefreshToken(), "old-refresh");
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 0) << "a forged callback leaves the sign-in pending";

    Global::setTypeOfLogin(LoginType::None);
    EXPECT_TRUE(manager->takeBrowserCallback(returned));
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::SAML) << "the session is the web sign-in's";
    EXPECT_EQ(NotificationController::GetUserCredentials2().loginType, "SAML");
    EXPECT_EQ(Global::SAMLToken(), "A1");
    EXPECT_EQ(Global::RefreshToken(), "R1");
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    EXPECT_FALSE(manager->takeBrowserTokenCallback(returned)) << "taken once";

    // A return without a token still ends the waiting program's wait.
    manager->beginBrowserSignIn();
    EXPECT_FALSE(manager->takeBrowserTokenCallback(QUrl("vfmapp://oauth2-callback#error=access_denied&state=" + state)));
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
}
