/*
 * Puts the silent sign-in LoginWithoutUI and the interactive Login through the same situations and
 * checks the token they return, the response value and the session left behind. Every test puts a
 * session in place with shareSession, then makes the silent call before the interactive one. The
 * requests recorded by the test server and the calls counted by the sign-in window show how far a
 * call went.
 */
#include "Common/Common.h"
#include "../Commands/LinkCommandsFixture.h"

#include "Foundation/XCTestHelper.h"

using namespace LinkCommandsFixture;

namespace {

class CommonSignIn : public LinkCommandsTest {
protected:
    // The session of the given type with `token` and a refresh token, handed
    // over; a hand-over by the sign-in would clear the refresh token.
    void shareSession(LoginType type, const QString& sessionToken, const QString& refreshToken = "kept-refresh")
    {
        Global::setTypeOfLogin(type);
        Global::setSAMLToken(sessionToken);
        Global::setRefreshToken(refreshToken);
        Global::handOverSession();
        // Drops the requests recorded so far, so that the tests see only what the sign-in calls
        // themselves send.
        server.control("DELETE", "/_test/requests");
    }

    // Compares the values in this process and the shared credentials, since a hand-over would
    // change the second. The refresh token is fixed, so a test that ends here must leave the last
    // argument of shareSession at its default.
    void expectSessionKept(const QString& sessionToken) const
    {
        EXPECT_EQ(Global::SAMLToken(), sessionToken);
        EXPECT_EQ(Global::RefreshToken(), "kept-refresh");
        const SharedCredentials shared = NotificationController::GetUserCredentials2();
        EXPECT_EQ(shared.token, sessionToken);
        EXPECT_EQ(shared.refreshToken, "kept-refresh");
    }

    const Common common{1, QStringList{"corvane-integration"}};
    CorvaneRestApiServices services{URLSession::shared()};
};

}  // namespace

TEST_F(CommonSignIn, AnAcceptedTokenIsKeptWithoutASignInOrAHandOver)
{
    shareSession(LoginType::Explicit, token);
    // An arbitrary start value: finding 77 again shows that Login did not write the response.
    Global::ModalResponse response = 77;

    EXPECT_EQ(common.LoginWithoutUI(services), token);
    EXPECT_EQ(common.Login(services, response), token);

    EXPECT_EQ(response, 77);
    expectSessionKept(token);
    // A sign-in or a renewal would post to the server.
    EXPECT_TRUE(requestTargets("POST").isEmpty()) << requestTargets("POST").join(", ").toStdString();
}

TEST_F(CommonSignIn, AFailedProfileRequestLeavesTheSessionAsItWas)
{
    // A v2 server hands out no token at the sign-in: an empty answer must not sign every program out.
    shareSession(LoginType::Explicit, token);
    // Asserted, because without the fault the token would be accepted and the checks below would
    // say nothing about a failed request.
    ASSERT_TRUE(server.addFault({{"path", "/users/me$"}, {"method", "GET"}, {"status", 500}}));
    // Starts at OK, so that the Cancel found below must have been written by Login.
    Global::ModalResponse response = Global::ModalResponseOK;

    EXPECT_EQ(common.LoginWithoutUI(services), "");
    EXPECT_EQ(common.Login(services, response), "");

    EXPECT_EQ(response, Global::ModalResponseCancel);
    expectSessionKept(token);
}

TEST_F(CommonSignIn, WithoutATokenOnlyTheInteractiveSignInShowsTheWindow)
{
    shareSession(LoginType::SAML, QString(), QString());
    const QString granted = server.issueToken("JDOE");
    const auto window = std::make_shared<RecordingSignInWindow>(granted);
    SignInWindows::install(window);
    SignInRecords::install(std::make_shared<ConnectionTestSupport::MemorySignInRecords>());

    EXPECT_EQ(common.LoginWithoutUI(services), "");
    // These two checks have to stand before Login, which raises the window's count to 1.
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(window->calls, 0);

    // Starts at Stop, so that the OK expected below cannot be the start value.
    Global::ModalResponse response = Global::ModalResponseStop;
    EXPECT_EQ(common.Login(services, response), granted);
    EXPECT_EQ(window->calls, 1);
    EXPECT_EQ(response, Global::ModalResponseOK);
}

TEST_F(CommonSignIn, ATestRunAnswersTheFixtureTokenWithoutAsking)
{
    // Has to be set before the calls: with the same login type and no token, the silent call
    // otherwise answers an empty text, as the test above shows.
    qputenv("UnitTest", "1");
    shareSession(LoginType::SAML, QString());
    Global::ModalResponse response = 5;

    EXPECT_EQ(common.LoginWithoutUI(services), XCTestHelper::testRunToken);
    EXPECT_EQ(common.Login(services, response), XCTestHelper::testRunToken);

    EXPECT_EQ(response, 5);
    EXPECT_TRUE(requests().isEmpty());
}
