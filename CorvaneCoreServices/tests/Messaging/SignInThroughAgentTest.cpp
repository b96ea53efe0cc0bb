/*
 * Tests how the watcher signs in through the agent: showLoginDialog waits until the agent stores
 * an answer or the login time-out passes. A child process plays the agent, publishing a session
 * and then storing the answer. Parent and child note the time of return and of storing, which
 * shows how soon the answer was noticed. The time-out is cut to 6 seconds so that the case without
 * an agent ends quickly.
 */
#include "Messaging/NotificationController.h"

#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Plays the agent: signs in after a few seconds, publishes the session and
// answers the watcher with the value the test asks for.
CORVANE_TEST_CHILD_MODE(answerAsAgent)
{
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
    const int answer = qEnvironmentVariableIntValue("AGENT_ANSWER");
    // Three seconds let the parent begin waiting first and still fall inside its 6-second
    // time-out.
    QThread::sleep(3);
    // The session is published before the answer is stored, because the parent reloads it once it
    // sees success; the other order could let it read an old session.
    if (answer == 1)
        NotificationController::NotifyUserCredentials("https://dms.example.test/", "alice", "", "SAML", "", "2",
                                                      "false", "1", "", false);
    NotificationController::setAuthorizationInfo(answer, "UserActionWatcherAuthorization");
    QTextStream(stdout) << "stored " << QDateTime::currentMSecsSinceEpoch() << Qt::endl;
    return 0;
}

class SignInThroughAgent : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
        NotificationController::installPorts();
        ProgramIdentity::set("com.corvane.useractionwatcher", "Corvane Watcher", "Corvane Watcher");
        // A short login time-out, read from the user's configuration file.
        ConfigurationFixtures::writeUser({{"Login Timeout Interval", 6.0}});
        Global::Config().loadConfig();
        // The time limits in the tests below rest on this value, so a configuration that was not
        // picked up stops the test here.
        ASSERT_EQ(Global::Config().LoginTimeOutInterval(), 6.0);
    }

    // Both times are milliseconds since the epoch, taken in different processes on the same
    // machine.
    struct Outcome {
        Global::ModalResponse response;
        qint64 returnedAt;
        qint64 storedAt;
    };
    static Outcome signInWithAgentAnswer(int answer)
    {
        QProcessEnvironment environment = CorvaneTest::childEnvironment("answerAsAgent");
        environment.insert("AGENT_ANSWER", QString::number(answer));
        // The child gets a bus address that can't work, so its answer has to reach the parent by
        // another way than the session bus.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        CorvaneTest::TestProcess agent(QCoreApplication::applicationFilePath(), {}, environment);
        const Global::ModalResponse response = Global::showLoginDialog();
        const qint64 returnedAt = QDateTime::currentMSecsSinceEpoch();
        const QString line = agent.waitForLine("stored", 10s);
        agent.waitForExit(10s);
        // The child prints "stored" and a time, so field 1 of the line is the number. Without that
        // line the result is 0.
        return {response, returnedAt, line.section(' ', 1, 1).trimmed().toLongLong()};
    }
};

TEST_F(SignInThroughAgent, ReportedSuccessSignsInWithinOneTickAndReloadsTheSession)
{
    const Outcome outcome = signInWithAgentAnswer(1);
    EXPECT_EQ(outcome.response, Global::ModalResponseOK);
    ASSERT_GT(outcome.storedAt, 0);
    EXPECT_GE(outcome.returnedAt, outcome.storedAt);
    // The limit leaves room for one polling tick and some delay.
    EXPECT_LE(outcome.returnedAt - outcome.storedAt, 2500);
    EXPECT_EQ(Global::ServerURL(), "https://dms.example.test/");
    EXPECT_EQ(Global::UserID(), "alice");
}

TEST_F(SignInThroughAgent, AReportedFailureIsNotSignedIn)
{
    const Outcome outcome = signInWithAgentAnswer(-1);
    // A reported failure gives Stop, while a time-out gives Cancel, so callers can tell them
    // apart.
    EXPECT_EQ(outcome.response, Global::ModalResponseStop);
    EXPECT_LE(outcome.returnedAt - outcome.storedAt, 2500);
}

TEST_F(SignInThroughAgent, NoAnswerBeforeTheLoginTimeoutIsNotSignedIn)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // No agent is started here, so only the time-out can end the call.
    EXPECT_EQ(Global::showLoginDialog(), Global::ModalResponseCancel);
    const qint64 waited = QDateTime::currentMSecsSinceEpoch() - start;
    EXPECT_GE(waited, 6000);
    EXPECT_LE(waited, 9000);
    // The hand-over keys are cleared; the pending answer stays until the next hand-over.
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    EXPECT_EQ(NotificationController::getUserActionWatcherAuthorizationInfo(), 0);
}

}  // namespace
