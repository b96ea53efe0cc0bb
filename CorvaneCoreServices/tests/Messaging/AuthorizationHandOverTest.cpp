/*
 * Drives the hand-over of a browser sign-in between two programs through one shared settings
 * suite: the program that opens the browser stores a state of 0, a verifier and its application
 * id, and the receiver takes them, publishes the session and sets the state to 1. The first tests
 * fix how single values are stored, read and removed. The last one plays the whole exchange with
 * this test program started a second time as the receiver, and then searches the log that both
 * wrote. The tests expect an empty suite when they begin, since leftovers would change what the
 * getters return.
 */
#include "Messaging/NotificationController.h"

#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString kAccessToken = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.access-token-of-the-exchange");
const QString kRefreshToken = QStringLiteral("refresh-token-of-the-exchange-5f2a");
// The ä takes two bytes in UTF-8, so the log search at the end also covers a secret outside ASCII.
const QString kPassword = QStringLiteral("s3cret pässword");

// A look at the raw keys, past the getters, which answer -1 or an empty text for a missing key and
// for one of the wrong type alike.
UserDefaults appGroup() { return UserDefaults("group.com.corvane.vellformac"); }

// The high-volume lines too: a secret must slip through none of them.
void logEverythingTo(const QString& folder)
{
    CorvaneTest::logEverythingTo(folder);
    Global::setStressTestLogsEnabled(true);
}

}  // namespace

TEST(AuthorizationHandOver, NothingStoredReadsAsNoAnswer)
{
    // -1 stands for no answer, but it can also be stored as a state, so a caller cannot tell the
    // two apart by the number.
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    EXPECT_EQ(NotificationController::getUserActionWatcherAuthorizationInfo(), -1);
    EXPECT_EQ(NotificationController::getVerifier(), QString());
    EXPECT_EQ(NotificationController::getLoginIntiatedBundleIdentifier(), QString());
}

TEST(AuthorizationHandOver, OnlyIntegersThatFit32BitsAreStates)
{
    struct Case {
        const char* what;
        QVariant stored;
        int read;
    };
    // The stored type decides, not what a value could be converted to: a plain QVariant::toInt()
    // would turn the text, the Boolean and the real into 1. 1 << 33 is 8589934592, whose low 32
    // bits are zero, so cutting it down would read as the valid state 0 instead of -1.
    const Case cases[] = {{"integer 1", 1, 1},
                          {"integer 0", 0, 0},
                          {"integer -1", -1, -1},
                          {"text 1", QString("1"), -1},
                          {"Boolean true", true, -1},
                          {"real 1.0", 1.0, -1},
                          {"beyond 32 bits", qint64(1) << 33, -1},
                          {"removed", QVariant(), -1}};
    // The order of the rows matters at the end: the removed row comes last and follows a stored
    // number, so the check after the loop sees an existing key go.
    for (const Case& c : cases) {
        NotificationController::setAuthorizationInfo(c.stored, "Authorization");
        NotificationController::setAuthorizationInfo(c.stored, "UserActionWatcherAuthorization");
        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), c.read) << c.what;
        EXPECT_EQ(NotificationController::getUserActionWatcherAuthorizationInfo(), c.read) << c.what;
    }
    EXPECT_FALSE(appGroup().value("Authorization").has_value()) << "storing nothing removes the key";
}

TEST(AuthorizationHandOver, RemovingTheAuthorizationLeavesTheWatchersKey)
{
    // Two different states, so a getter that read the other one's key would be noticed.
    NotificationController::setAuthorizationInfo(0, "Authorization");
    NotificationController::setAuthorizationInfo(1, "UserActionWatcherAuthorization");
    NotificationController::setAuthorizationInfo(kVerifier, "verifier");
    NotificationController::setAuthorizationInfo("com.corvane.vellmac2", "appID");

    // Takes the verifier alone; the application id and the state must outlive it, because the
    // receiver removes the verifier before the exchange is finished.
    NotificationController::removeVerifier();
    EXPECT_EQ(NotificationController::getVerifier(), QString());
    EXPECT_EQ(NotificationController::getLoginIntiatedBundleIdentifier(), "com.corvane.vellmac2");
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 0);

    NotificationController::removeAuthorizationInfo();
    // Compares the whole suite, so an application id or a state left behind fails here as well.
    EXPECT_EQ(appGroup().dictionaryRepresentation(), (QVariantMap{{"UserActionWatcherAuthorization", qint64(1)}}));
    EXPECT_EQ(NotificationController::getUserActionWatcherAuthorizationInfo(), 1);
}

// The program that receives the authorization code: it takes the verifier the
// other program left, exchanges it and publishes the new session.
CORVANE_TEST_CHILD_MODE(completeBrowserSignIn)
{
    logEverythingTo(qEnvironmentVariable("LOG_FOLDER"));
    // The exit code carries the result to the parent, which asserts 0: 1 means the wrong
    // application id, 2 the wrong verifier.
    if (NotificationController::getLoginIntiatedBundleIdentifier() != "com.corvane.vellmac2")
        return 1;
    if (NotificationController::getVerifier() != kVerifier)
        return 2;
    NotificationController::removeVerifier();
    NotificationController::NotifyUserCredentials("https://dms/", "jdoe", kPassword, "SAML", kAccessToken, "2",
                                                  "false", "1", kRefreshToken, false);
    // Comes after the credentials: a program that acts on the 1 must find the session already
    // published.
    NotificationController::setAuthorizationInfo(1, "Authorization");
    return 0;
}

TEST(AuthorizationHandOver, ALogOfAWholeBrowserSignInHoldsNoVerifierAndNoToken)
{
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
    const QString logFolder = CorvaneTest::currentHome().home() + "/logs";
    logEverythingTo(logFolder);

    // The program that opens the browser.
    NotificationController::setloginWindowState("1");
    // Clears what an earlier sign-in may have left before the new state, verifier and application
    // id go in.
    NotificationController::removeAuthorizationInfo();
    NotificationController::setAuthorizationInfo(0, "Authorization");
    NotificationController::setAuthorizationInfo(kVerifier, "verifier");
    NotificationController::setAuthorizationInfo("com.corvane.vellmac2", "appID");

    QProcessEnvironment environment = CorvaneTest::childEnvironment("completeBrowserSignIn");
    environment.insert("LOG_FOLDER", logFolder);
    // Its own keychain in memory, so the test touches none of the session's items.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    CorvaneTest::TestProcess receiver(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_TRUE(receiver.waitForExit(30s));
    ASSERT_EQ(receiver.exitCode(), 0);

    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    // The server comes from the shared record. The secrets went to the receiver's own keychain,
    // which this process cannot read, so they are not compared.
    const SharedCredentials shared = NotificationController::GetUserCredentials2();
    EXPECT_EQ(shared.server, "https://dms/");
    NotificationController::removeAuthorizationInfo();
    NotificationController::setloginWindowState("0");
    NotificationController::Notify("open", "/home/u/Documents/Corvane/a.docx", "LIB!1.1", 10, "op", "au", "d", "c");
    NotificationController::GetNotification2();

    // Read after the receiver has ended, so its lines are in the file too.
    QFile log(logFolder + "/Tester-0.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    // These two lines must be found first, because an empty log would pass the search for secrets
    // without proving anything.
    EXPECT_TRUE(content.contains("Saved AuthorizationInfo successfully - [verifier]")) << "the log was written";
    EXPECT_TRUE(content.contains("Remove Verifier successfully")) << "the receiver logged too";
    for (const QString& secret : {kVerifier, kAccessToken, kRefreshToken, kPassword})
        EXPECT_FALSE(content.contains(secret.toUtf8())) << secret.toStdString();
}
