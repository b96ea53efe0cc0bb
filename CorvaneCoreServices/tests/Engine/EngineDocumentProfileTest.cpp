/*
 * Drives the engine's profile read against a scripted server through three outcomes: a success, a
 * server error and an expired sign-in. Each test arranges the server's answer, calls read(), and
 * compares the result with the side effects, namely the notices delivered and the calls of the
 * sign-in window. The two failing tests check the document out before they add the fault, because
 * they also look at what the failure leaves in the document's cached row.
 */
#include "EngineOpenFixture.h"

#include "Login/ConnectionTestSupport.h"

using namespace EngineOpenFixture;

namespace {

// The engine's read of a document's profile, with a sign-in window that counts
// its calls and never signs in (the session has no refresh token to renew with).
class EngineOpenDecisionProfile : public EngineOpen {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the window and the records installed after it are the
        // ones in force during the test.
        EngineOpen::SetUp();
        SignInWindows::install(window);
        SignInRecords::install(std::make_shared<ConnectionTestSupport::MemorySignInRecords>());
    }

    void TearDown() override
    {
        SignInWindows::install(nullptr);
        SignInRecords::install(nullptr);
        EngineOpen::TearDown();
    }

    // The server answers the profile's read with the status and error body.
    void answerProfileWith(int status, const char* code, const char* message)
    {
        // The pattern takes the id with its exclamation mark plain or percent-encoded. The closing
        // $ keeps the fault to the document's own path, so a longer path such as its versions is
        // answered normally.
        ASSERT_TRUE(server.addFault(
            {{"path", "/documents/LIB(!|%21)1234\\.2$"},
             {"method", "GET"},
             {"status", status},
             {"body", QStringLiteral(R"({"error":{"code":"%1","message":"%2"}})").arg(code, message)}}));
    }

    DocumentProfileResult read() { return CorvaneTest::completesWithin(60s, [&] { return engine.GetDocumentProfile(kDocument); }); }

    QStringList notices() const
    {
        QStringList texts;
        for (const UserNotification& notification : notifications->delivered())
            texts << notification.subtitle + " | " + notification.informativeText;
        return texts;
    }

    std::shared_ptr<ConnectionTestSupport::CountingWindow> window = std::make_shared<ConnectionTestSupport::CountingWindow>(
        std::make_shared<ConnectionTestSupport::CredentialsStore>(SharedCredentials{}), Global::ModalResponseCancel,
        QString());
};

TEST_F(EngineOpenDecisionProfile, AReadGivesTheServersProfile)
{
    const DocumentProfileResult profile = read();

    ASSERT_EQ(profile.state, ApiReturnState::Success) << profile.errorDescription.toStdString();
    EXPECT_EQ(profile.docProfile.value("id").toString(), kDocument);
    EXPECT_EQ(profile.docProfile.value("name").toString(), "Report");
    EXPECT_EQ(profile.docProfile.value("comment").toString(), "Reviewed");
    EXPECT_EQ(profile.docProfile.value("custom1").toString(), "SMITH");
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(window->calls, 0);
}

TEST_F(EngineOpenDecisionProfile, AFailedReadIsNotifiedAsTheSaveAsNewVersion)
{
    // Added only after this check-out, the fault cannot touch the check-out's own requests.
    ASSERT_TRUE(engine.checkOutDocument(kDocument).status);
    answerProfileWith(500, "E500", "Profile store unavailable");

    const DocumentProfileResult profile = read();

    EXPECT_EQ(profile.state, ApiReturnState::Failure);
    EXPECT_EQ(profile.errorDescription, "Profile store unavailable");
    // The subtitle is the local copy's name, in which version 2 of document 1234 reads
    // "(1234.v2)". The text joins a fixed prefix to the server's own message, and the same message
    // must reach the row.
    EXPECT_EQ(notices().join('\n').toStdString(),
              "Report (1234.v2).docx | Save as new version document failed-Profile store unavailable");
    EXPECT_EQ(row(PersistentAttribute::failedmessage).toString(), "Profile store unavailable");
    EXPECT_EQ(window->calls, 0);
}

TEST_F(EngineOpenDecisionProfile, AnExpiredSignInAsksForASignInInsteadOfNotifying)
{
    ASSERT_TRUE(engine.checkOutDocument(kDocument).status);
    answerProfileWith(401, "E401", "Session expired");

    const DocumentProfileResult profile = read();

    EXPECT_EQ(profile.state, ApiReturnState::UnAuthorized);
    // The 401 opens the window once. As the window is cancelled, the read ends as UnAuthorized,
    // and the row shows a temporary failure in place of a notice.
    EXPECT_EQ(window->calls, 1);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(row(PersistentAttribute::currentstatus).toString(), "Temporary failure");
}

}  // namespace
