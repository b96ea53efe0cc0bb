/*
 * Feeds callback addresses to LoginManager::findToken and checks its answer, the two tokens left
 * in Global and the sessions published to a CredentialsStore. The tests take the shared manager
 * first, then set the starting tokens and install a fresh store before the call. Tokens and
 * manager outlive a single test, so the fixture's teardown resets them.
 */
#include "ConnectionTestSupport.h"

#include "Login/LoginManager.h"

#include <gtest/gtest.h>

using namespace ConnectionTestSupport;

namespace {

struct FragmentCase {
    const char* address;
    // Follows the access token alone: a fragment with just refresh_token=def stores that token and
    // hands it over, yet findToken gives false.
    bool found;
    QString accessToken;   // Global::SAMLToken afterwards
    QString refreshToken;  // Global::RefreshToken afterwards
    // One per token stored, even an empty one: "access_token=&refresh_token=" counts 2.
    int handOvers;
};

// Each test leaves no tokens and no login manager behind.
class FindToken : public testing::Test {
protected:
    void TearDown() override
    {
        Global::setSAMLToken(QString());
        Global::setRefreshToken(QString());
        LoginManager::dispose();
    }
};

TEST_F(FindToken, ReadsTheTokensOfTheFragment)
{
    // Values are split off before they are percent-decoded, so the %26 in a%3Db%26c%2Bd%20 does
    // not end the value. The decoded trailing space is trimmed, giving a=b&c+d, while a literal
    // plus stays a plus.
    const FragmentCase cases[] = {
        {"vfmapp://oauth2-callback#access_token=abc&refresh_token=def", true, "abc", "def", 2},
        {"vfmapp://oauth2-callback#refresh_token=def&access_token=abc", true, "abc", "def", 2},
        {"vfmapp://oauth2-callback#refresh_token=def", false, "old-access", "def", 1},
        {"vfmapp://oauth2-callback#access_token=a+b/c==&token_type=bearer", true, "a+b/c==", "old-refresh", 1},
        {"vfmapp://oauth2-callback#access_token=a%3Db%26c%2Bd%20", true, "a=b&c+d", "old-refresh", 1},
        {"vfmapp://oauth2-callback#access_token=%20%20", true, "", "old-refresh", 1},
        {"vfmapp://oauth2-callback#access_token=&refresh_token=", true, "", "", 2},
        {"vfmapp://oauth2-callback#access_token", false, "old-access", "old-refresh", 0},
        {"vfmapp://oauth2-callback#my_access_token=zzz", false, "old-access", "old-refresh", 0},
        {"vfmapp://oauth2-callback?access_token=abc", false, "old-access", "old-refresh", 0},
        {"vfmapp://oauth2-callback", false, "old-access", "old-refresh", 0},
        {"vfmapp://oauth2-callback#", false, "old-access", "old-refresh", 0},
    };
    // Making the login manager loads the session; the tokens are set after it.
    const auto manager = LoginManager::shared();
    for (const FragmentCase& c : cases) {
        SCOPED_TRACE(c.address);
        // Set again for each case, as the one before may have replaced them; a token the address
        // does not name must keep this value.
        Global::setSAMLToken("old-access");
        Global::setRefreshToken("old-refresh");
        const auto store = std::make_shared<CredentialsStore>(SharedCredentials{});
        const InstalledSession installed(store, nullptr, nullptr);

        EXPECT_EQ(manager->findToken(QUrl(c.address)), c.found);
        EXPECT_EQ(Global::SAMLToken(), c.accessToken);
        EXPECT_EQ(Global::RefreshToken(), c.refreshToken);
        EXPECT_EQ(int(store->published().size()), c.handOvers);
    }
}

// Each hand-over carries the session as it stands after that token was stored.
TEST_F(FindToken, HandsTheSessionOverAfterEachToken)
{
    const auto manager = LoginManager::shared();
    Global::setRefreshToken("old-refresh");
    const auto store = std::make_shared<CredentialsStore>(SharedCredentials{});
    const InstalledSession installed(store, nullptr, nullptr);

    ASSERT_TRUE(manager->findToken(QUrl("vfmapp://cb#access_token=A1&refresh_token=R1")));
    const auto published = store->published();
    // Asserted, not expected, because the lines below index both entries.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].token, "A1");
    EXPECT_EQ(published[0].refreshToken, "old-refresh");
    EXPECT_EQ(published[1].token, "A1");
    EXPECT_EQ(published[1].refreshToken, "R1");
}

}  // namespace
