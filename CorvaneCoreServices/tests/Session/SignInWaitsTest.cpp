#include "Session/Global.h"

#include "ConfigurationFixtures.h"
#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Virtual time: every sleep returns at once with the clock moved on, and a
// hook lets the test change the records at a chosen moment.
class DrivenClock : public SignInClock {
public:
    TimePoint now() const override { return m_now; }
    // A moment already past leaves the clock where it is, so time never runs back. The hook still
    // runs then.
    void sleepUntil(TimePoint moment) const override
    {
        if (moment > m_now)
            m_now = moment;
        // The hook runs after the move and sees the time at which the waiter wakes. What it
        // changes is therefore found by the look at the records that follows this sleep.
        if (onSleep)
            onSleep(elapsed());
    }
    // Counts from the start of the test, since the clock begins at the default TimePoint. Nothing
    // sets it back, so tests with several waits measure each one from a begin of their own.
    std::chrono::seconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::seconds>(m_now - TimePoint());
    }
    std::function<void(std::chrono::seconds)> onSleep;

private:
    // Mutable because sleepUntil is const in the port and still has to move the time.
    mutable TimePoint m_now;
};

// Every line the log files of this process hold.
QString logContent()
{
    QString content;
    const QDir folder(Log::logger().directory());
    // A file that cannot be opened adds nothing. The folder is not emptied here, so a count over
    // this text also takes in lines of earlier calls that are still in the files.
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            content += QString::fromUtf8(file.readAll());
    }
    return content;
}

// Plays the records both sides share: Global reads them through the const port, and the tests
// write the mutable fields directly, as the agent or browser would.
class RecordedAnswers : public SignInRecords {
public:
    // Gives the same -1 as a stored failure. What tells the two apart is the denied flag, which
    // this leaves alone.
    void removeAuthorizationInfo() const override { authorization = -1; }
    // Any key other than "Authorization" lands in the answer for the watcher.
    void setAuthorizationInfo(std::int32_t value, const QString& key) const override
    {
        (key == "Authorization" ? authorization : watcherAuthorization) = value;
    }
    std::int32_t getAuthoriizationInfo() const override { return authorization; }
    bool isAuthorizationDenied() const override { return denied; }
    std::int32_t getUserActionWatcherAuthorizationInfo() const override { return watcherAuthorization; }
    // Reports success and changes nothing: the window appears and goes by windowVisible alone,
    // which the tests set.
    bool notifyAgentforLoginView(const QString&) const override { return true; }
    bool setloginWindowState(const QString&) const override { return true; }
    bool getloginWindowState() const override { return windowVisible; }

    mutable bool windowVisible = true;
    // 1 is a grant, 0 a pending answer, and -1 a failure or nothing stored.
    mutable std::int32_t authorization = -1;
    mutable std::int32_t watcherAuthorization = -1;
    // The failure value stored itself, not read from a missing key.
    mutable bool denied = false;
};

class SignInWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignInClock::install(clock);
        SignInRecords::install(records);
        Global::setLoggingEnabled(true);
        // The log lines these tests look for have to appear even at this level.
        Global::setLogLevel(LogLevel::Error);
    }
    void TearDown() override
    {
        // The hooks keep pointers into the fixture, so the clock must not stay installed once the
        // fixture is gone.
        SignInClock::install(nullptr);
        SignInRecords::install(nullptr);
    }
    // Has to run before the wait under test. The file is written first because loadConfig can take
    // up only what is already there.
    static void useLoginTimeout(double seconds)
    {
        ConfigurationFixtures::writeUser({{"Login Timeout Interval", seconds}});
        Global::Config().loadConfig();
    }

    std::shared_ptr<DrivenClock> clock = std::make_shared<DrivenClock>();
    std::shared_ptr<RecordedAnswers> records = std::make_shared<RecordedAnswers>();
};

TEST_F(SignInWaits, BrowserWaitEndsAtTheTickAfterTheGrant)
{
    useLoginTimeout(300);
    clock->onSleep = [&](std::chrono::seconds at) {
        // Sleeps end on even seconds here, so a test for exactly 5 would never match. The grant is
        // stored when the sleep to 6 ends.
        if (at >= 5s)
            records->authorization = 1;
    };
    EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
    // Ticks at 0, 2, 4 find nothing; the grant at 5 is seen at 6.
    EXPECT_EQ(clock->elapsed(), 6s);
}

TEST_F(SignInWaits, BrowserWaitAfterACancelledWindowReturnsAtOnce)
{
    useLoginTimeout(300);
    // Success says that the wait is over, not that access was granted. Refusals and the login
    // time-out give it too.
    EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseStop), Global::AuthorizationWaitStatus::Success);
    EXPECT_EQ(clock->elapsed(), 0s);
}

// A failure ends the wait at the next tick; a missing key, which reads the same,
// waits for the login time-out.
TEST_F(SignInWaits, BrowserWaitEndsAtTheTickAfterAStoredFailureOnly)
{
    // 7 lies between the ticks at 6 and 8, so an end by the stored failure and an end by the
    // time-out give different times.
    useLoginTimeout(7);
    const struct {
        bool stored;
        std::chrono::seconds ended;
        const char* line;
    } cases[] = {
        {true, 6s, "$$Authorization ==> [DENIED] : [-1]"},
        {false, 8s, "@@Authorization ==> [TIMED OUT]"},
    };
    for (const auto& c : cases) {
        // The turn before leaves -1 and perhaps the denied flag behind. Both go back to pending
        // before the next wait starts.
        records->authorization = 0;
        records->denied = false;
        // The clock runs on between the cases: the first ends at 6, so the second begins there,
        // has its key vanish at 12 and ends at 14, which is 8 seconds of its own.
        const auto begin = clock->elapsed();
        // The case is captured by value because the hook stays in the clock after this turn of the
        // loop.
        clock->onSleep = [this, begin, c](std::chrono::seconds at) {
            if (at >= begin + 5s) {
                records->authorization = -1;
                records->denied = c.stored;
            }
        };
        EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
        EXPECT_EQ(clock->elapsed() - begin, c.ended) << c.line;
        EXPECT_TRUE(logContent().contains(c.line)) << c.line;
    }
    // Counted over both cases: the one that timed out must not report a refusal as well.
    EXPECT_EQ(logContent().count("[DENIED] :"), 1);
}

TEST_F(SignInWaits, ACancelledWindowOutsideTheAgentStillSaysWhatItAwaits)
{
    useLoginTimeout(300);
    for (const char* program : {"com.corvane.vellmac2", "com.corvane.vellagent"}) {
        ProgramIdentity::set(program, "Program", "Program");
        EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseStop), Global::AuthorizationWaitStatus::Success);
    }
    const QString log = logContent();
    // Both programs log the cancelled screen, but just one of the two goes on to log what it
    // awaits and how the wait ended.
    EXPECT_EQ(log.count("##User cancelled SignIn screen"), 2);
    EXPECT_EQ(log.count("Waiting for Authorization Status...[GRANTED|DENIED]"), 1) << log.toStdString();
    EXPECT_EQ(log.count("**Authorization Wait status: success"), 1);
    EXPECT_EQ(clock->elapsed(), 0s);
}

TEST_F(SignInWaits, LoginTimeoutEndsTheWaitWithoutAnAnswer)
{
    useLoginTimeout(7);
    // Pending has to be set, since the default of -1 counts as an answer in this wait and would
    // end it at once.
    records->watcherAuthorization = 0;
    EXPECT_EQ(Global::waitforUAWAuthorization(), Global::AuthorizationWaitStatus::Success);
    // Ticks at 0, 2, 4, 6 are within the time-out; the one at 8 is past it.
    EXPECT_EQ(clock->elapsed(), 8s);
}

TEST_F(SignInWaits, TheWaitGivesUpAtItsCapWhenTheLoginTimeoutLiesBeyond)
{
    useLoginTimeout(600);
    records->watcherAuthorization = 0;
    // The cap gives a status of its own, while the login time-out gives Success. 600 seconds put
    // the time-out past the cap, so the cap is what ends this wait.
    EXPECT_EQ(Global::waitforUAWAuthorization(), Global::AuthorizationWaitStatus::TimedOut);
    EXPECT_EQ(clock->elapsed(), Global::AuthorizationWaitCap);
}

TEST_F(SignInWaits, AHandOverAnswerOfEitherKindEndsTheWait)
{
    useLoginTimeout(300);
    // A refusal ends this wait as a grant does, without the denied flag that the browser wait
    // needs to tell a failure from a missing key.
    for (const std::int32_t answer : {1, -1}) {
        records->watcherAuthorization = 0;
        const auto begin = clock->elapsed();
        // With ticks at 0, 2 and 4, an answer due at 3 is found at 4. The second turn begins at 4,
        // so its answer is due at 7 and found at 8.
        clock->onSleep = [this, begin, answer](std::chrono::seconds at) {
            if (at >= begin + 3s)
                records->watcherAuthorization = answer;
        };
        EXPECT_EQ(Global::waitforUAWAuthorization(), Global::AuthorizationWaitStatus::Success);
        EXPECT_EQ(clock->elapsed() - begin, 4s) << answer;
    }
}

TEST_F(SignInWaits, AgentAnswersDecideTheWatchersSignIn)
{
    useLoginTimeout(10);
    // The identifier is in capitals on purpose: the watcher's way of signing in has to be taken
    // all the same.
    ProgramIdentity::set("COM.CORVANE.USERACTIONWATCHER", "Watcher", "Watcher");
    struct Case {
        std::int32_t answer;
        Global::ModalResponse expected;
    };
    // The answer is not reset between turns. The first starts with -1 and each later one with what
    // the turn before left, so the dialog must not take an old answer for the new one. An answer
    // of 0 decides nothing and comes out as Cancel.
    for (const Case c : {Case{1, Global::ModalResponseOK}, Case{-1, Global::ModalResponseStop},
                         Case{0, Global::ModalResponseCancel}}) {
        const auto begin = clock->elapsed();
        clock->onSleep = [this, begin, c](std::chrono::seconds at) {
            if (at >= begin + 4s)
                records->watcherAuthorization = c.answer;
        };
        EXPECT_EQ(Global::showLoginDialog(), c.expected) << c.answer;
    }
}

TEST_F(SignInWaits, TheLoginLoopTimesOutBeforeLookingAtTheWindow)
{
    useLoginTimeout(0);
    EXPECT_EQ(Global::runloginLoop("com.corvane.other"), Global::ModalResponseCancel);
    // With a time-out of 0, the tick at 3 seconds is the first one past it. The window is visible
    // throughout, and that does not keep the loop going.
    EXPECT_EQ(clock->elapsed(), 3s);
}

TEST_F(SignInWaits, TheLoginLoopSignsInOnlyOnTheAgentsSuccess)
{
    useLoginTimeout(10);
    struct Case {
        const char* what;
        bool windowShown;
        std::int32_t staleAnswer;  // under the watcher's key before the loop
        std::int32_t answer;       // what the agent writes as its window goes
        Global::ModalResponse expected;
    };
    // An answer counts only once the window has been seen and has gone. The old success without a
    // window therefore gives Cancel, and so does a window that goes while the answer is still 0.
    // After a window that was shown, -1 gives Stop and 1 gives OK.
    const Case cases[] = {
        {"window never shown", false, -1, 0, Global::ModalResponseCancel},
        {"window never shown, old success left", false, 1, 0, Global::ModalResponseCancel},
        {"window cancelled", true, -1, -1, Global::ModalResponseStop},
        {"window gone, answer still pending", true, -1, 0, Global::ModalResponseCancel},
        {"signed in", true, 0, 1, Global::ModalResponseOK},
    };
    for (const Case& c : cases) {
        // Set again for each case, because a case that shows the window ends with it hidden.
        records->windowVisible = c.windowShown;
        records->watcherAuthorization = c.staleAnswer;
        const auto begin = clock->elapsed();
        clock->onSleep = [this, begin, c](std::chrono::seconds at) {
            // Window and answer change within the same sleep, so the loop cannot find the window
            // gone with the stale answer still in place.
            if (c.windowShown && at >= begin + 5s) {
                records->windowVisible = false;
                records->watcherAuthorization = c.answer;
            }
        };
        EXPECT_EQ(Global::runloginLoop("com.corvane.other"), c.expected) << c.what;
        // Cancel comes from running out the 10 seconds. Stop and OK have to come sooner, soon
        // after the window goes at 5.
        const bool timedOut = c.expected == Global::ModalResponseCancel;
        EXPECT_EQ(clock->elapsed() - begin >= 10s, timedOut) << c.what;
    }
}

TEST_F(SignInWaits, TheLoginLoopWithoutRecordsIsNotASignIn)
{
    useLoginTimeout(10);
    // Takes out the records the fixture installed. With nobody to ask, the loop must not end in
    // OK.
    SignInRecords::install(nullptr);
    EXPECT_EQ(Global::runloginLoop("com.corvane.other"), Global::ModalResponseCancel);
}

// Gives the same outcome to every request and counts the requests, so a test can tell a renewal
// that was refused from one that was never asked for.
class FixedRenewal : public AccessTokenRenewer {
public:
    explicit FixedRenewal(AccessTokenRenewal renewal)
        : m_renewal(std::move(renewal))
    {
    }
    AccessTokenRenewal renewAccessToken() const override
    {
        ++calls;
        return m_renewal;
    }
    mutable int calls = 0;

private:
    AccessTokenRenewal m_renewal;
};

// Keeps the publications in the order they came and reports success for each. The flag of the call
// is ignored.
class RecordingPublisher : public SharedCredentialsPublisher {
public:
    bool NotifyUserCredentials(const SharedCredentials& credentials, bool) const override
    {
        published.push_back(credentials);
        return true;
    }
    mutable std::vector<SharedCredentials> published;
};

// This program without a shared record to read: no reader is installed, so a renewal has just the
// tokens of Global to go by. SharedTokenRenewal adds the record.
class TokenRenewal : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::setLoggingEnabled(true);
        // Debug lets more lines through, which gives the check that no token reaches the log more
        // to look at.
        Global::setLogLevel(LogLevel::Debug);
        Global::setServerURL("dms.example.test");
        Global::setUserID("alice");
        Global::setSAMLToken("old-access-9f2");
        Global::setRefreshToken("refresh-77c");
        // Installed after the values are set, so the list holds nothing from the set-up itself.
        SharedCredentialsPublisher::install(publisher);
    }
    void TearDown() override
    {
        AccessTokenRenewer::install(nullptr);
        SharedCredentialsPublisher::install(nullptr);
    }
    // The renewer is returned for its call count. A later call replaces the one installed before,
    // and the token stays empty unless given.
    std::shared_ptr<FixedRenewal> renewWith(AccessTokenRenewal::Outcome outcome, const QString& token = {})
    {
        auto renewer = std::make_shared<FixedRenewal>(AccessTokenRenewal{outcome, token});
        AccessTokenRenewer::install(renewer);
        return renewer;
    }


    std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>();
};

TEST_F(TokenRenewal, ANewTokenIsPublishedAndNeverLogged)
{
    renewWith(AccessTokenRenewal::Outcome::Renewed, "fresh-access-51d");
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
    EXPECT_EQ(Global::SAMLToken(), "fresh-access-51d");
    ASSERT_EQ(publisher->published.size(), 1u);
    EXPECT_EQ(publisher->published[0].token, "fresh-access-51d");
    // The renewal brought an access token alone, so the refresh token of the set-up is published
    // along with it.
    EXPECT_EQ(publisher->published[0].refreshToken, "refresh-77c");
    EXPECT_EQ(publisher->published[0].server, "dms.example.test");
    const QString log = logContent();
    EXPECT_TRUE(log.contains("End refreshInvalidAccessToken(OK)")) << log.toStdString();
    EXPECT_FALSE(log.contains("fresh-access-51d"));
    EXPECT_FALSE(log.contains("refresh-77c"));
}

TEST_F(TokenRenewal, OnlyARefusedGrantClearsBothTokensForEveryProgram)
{
    struct Case {
        AccessTokenRenewal::Outcome outcome;
        QString token;
        bool cleared;
    };
    // Renewed without a token is treated like a refusal. An unreachable server says nothing about
    // the tokens, so they are kept for a later try.
    for (const Case& c : {Case{AccessTokenRenewal::Outcome::Rejected, {}, true},
                          Case{AccessTokenRenewal::Outcome::Renewed, {}, true},
                          Case{AccessTokenRenewal::Outcome::Unreachable, {}, false}}) {
        // A turn that cleared the tokens would leave the next one without a refresh token, and
        // then no request would be made at all.
        Global::setSAMLToken("old-access-9f2");
        Global::setRefreshToken("refresh-77c");
        publisher->published.clear();
        renewWith(c.outcome, c.token);
        EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseCancel);
        EXPECT_EQ(Global::SAMLToken().isEmpty(), c.cleared);
        EXPECT_EQ(Global::RefreshToken().isEmpty(), c.cleared);
        // What the other programs reload: nothing after a network failure, the emptied tokens after a refusal.
        ASSERT_EQ(publisher->published.size(), c.cleared ? 1u : 0u);
        // The index is good because the size was asserted just before. The tokens are emptied
        // while the server stays in what is published.
        if (c.cleared) {
            EXPECT_EQ(publisher->published[0].token, "");
            EXPECT_EQ(publisher->published[0].refreshToken, "");
            EXPECT_EQ(publisher->published[0].server, "dms.example.test");
        }
    }
}

TEST_F(TokenRenewal, OnePromptAgainstAnUnreachableServerRenewsOnce)
{
    ProgramIdentity::set("com.corvane.appintegration", "Integration", "Integration");
    // The TokenRenewal fixture installs no records, so this test puts its own in and takes them
    // out again at its end.
    SignInRecords::install(std::make_shared<RecordedAnswers>());
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Unreachable);
    EXPECT_EQ(Global::showLoginDialog(), Global::ModalResponseCancel);
    // A failed renewal must not be tried a second time on the way through the dialog.
    EXPECT_EQ(renewer->calls, 1);
    SignInRecords::install(nullptr);
}

TEST_F(TokenRenewal, NoRefreshTokenMakesNoRequest)
{
    Global::setRefreshToken(QString());
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Renewed, "fresh");
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseCancel);
    // The renewer would have succeeded, so the Cancel comes from the missing refresh token and not
    // from an answer.
    EXPECT_EQ(renewer->calls, 0);
}

// The shared record of the programs, kept in memory: what is published is
// what the next read gives.
class SharedRecord : public SharedCredentialsReader, public SharedCredentialsPublisher {
public:
    SharedCredentials GetUserCredentials2() const override { return current; }
    bool NotifyUserCredentials(const SharedCredentials& credentials, bool) const override
    {
        current = credentials;
        // Counts what Global publishes. Tests that play another program assign current directly,
        // which leaves the count as it is.
        ++publications;
        return true;
    }
    mutable SharedCredentials current;
    mutable int publications = 0;
};

// A renewal that another program's hand-over overtakes while the grant is under way.
class OvertakenRenewal : public AccessTokenRenewer {
public:
    OvertakenRenewal(std::shared_ptr<SharedRecord> record, SharedCredentials handedOver)
        : m_record(std::move(record))
        , m_handedOver(std::move(handedOver))
    {
    }
    // The record changes before the refusal is returned, so the caller finds another session there
    // when it comes to clear the tokens.
    AccessTokenRenewal renewAccessToken() const override
    {
        ++calls;
        m_record->current = m_handedOver;
        return {AccessTokenRenewal::Outcome::Rejected, QString()};
    }
    mutable int calls = 0;

private:
    std::shared_ptr<SharedRecord> m_record;
    SharedCredentials m_handedOver;
};

// The session as the programs share it: this program holds the record's tokens.
class SharedTokenRenewal : public TokenRenewal {
protected:
    void SetUp() override
    {
        // The base goes first: it gives Global its tokens and installs the plain publisher, which
        // the record replaces below.
        TokenRenewal::SetUp();
        // The fields go by position: the access token is the fifth and the refresh token the
        // ninth. Both equal what the base gave Global, so at the start neither side is ahead.
        record->current = {"dms.example.test", "alice", "", "SAML", "old-access-9f2", "2", "false", "1", "refresh-77c"};
        SharedCredentialsReader::install(record);
        SharedCredentialsPublisher::install(record);
    }
    void TearDown() override
    {
        // The base knows nothing of the reader, so it is removed here. The publisher and the
        // renewer are left to the base.
        SharedCredentialsReader::install(nullptr);
        TokenRenewal::TearDown();
    }

    // Another program renewed: the record holds its tokens.
    void anotherProgramRenewed() const
    {
        // Written past the publisher: Global still holds the old tokens and learns of these only
        // by reading the record.
        record->current.token = "their-access-3a1";
        record->current.refreshToken = "their-refresh-8e4";
    }

    std::shared_ptr<SharedRecord> record = std::make_shared<SharedRecord>();
};

TEST_F(SharedTokenRenewal, ATurnAfterAnotherProgramRenewedTakesItsTokensUpWithoutAGrant)
{
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Renewed, "fresh-access-51d");
    anotherProgramRenewed();

    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);

    // A grant would have brought fresh-access-51d. The record differs from the tokens held here,
    // so its tokens are taken instead, and nothing is published because the record has them
    // already.
    EXPECT_EQ(renewer->calls, 0);
    EXPECT_EQ(Global::SAMLToken(), "their-access-3a1");
    EXPECT_EQ(Global::RefreshToken(), "their-refresh-8e4");
    EXPECT_EQ(record->publications, 0);
}

// A server that keeps its refresh tokens: the other program's new access token is taken up as well.
TEST_F(SharedTokenRenewal, ANewAccessTokenOfTheSameRefreshTokenIsTakenUpToo)
{
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Renewed, "fresh-access-51d");
    // The refresh token stays equal on both sides, so the access token alone has to show that
    // another program renewed.
    record->current.token = "their-access-3a1";

    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);

    EXPECT_EQ(renewer->calls, 0);
    EXPECT_EQ(Global::SAMLToken(), "their-access-3a1");
}

TEST_F(SharedTokenRenewal, ARefusedGrantClearsTheRecordThatStillHoldsTheRefusedToken)
{
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Rejected);

    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseCancel);

    // Record and program hold the same tokens, so there is nothing to take up and the grant is
    // asked for. Its refusal empties both tokens on both sides.
    EXPECT_EQ(renewer->calls, 1);
    EXPECT_EQ(record->current.token, "");
    EXPECT_EQ(record->current.refreshToken, "");
    EXPECT_EQ(Global::RefreshToken(), "");
}

TEST_F(SharedTokenRenewal, ARefusedGrantLeavesASessionHandedOverMeanwhile)
{
    SharedCredentials signedInElsewhere = record->current;
    signedInElsewhere.token = "new-sign-in-access";
    signedInElsewhere.refreshToken = "new-sign-in-refresh";
    const auto renewer = std::make_shared<OvertakenRenewal>(record, signedInElsewhere);
    AccessTokenRenewer::install(renewer);

    // OK in spite of the refused grant: the record no longer holds the refused token, so its
    // session is taken up and not cleared.
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);

    EXPECT_EQ(renewer->calls, 1);
    EXPECT_EQ(record->publications, 0);
    EXPECT_EQ(record->current.refreshToken, "new-sign-in-refresh");
    EXPECT_EQ(Global::SAMLToken(), "new-sign-in-access");
}

TEST_F(SharedTokenRenewal, ARefusedAccessTokenIsDroppedForAllOnlyWhileTheRecordHoldsIt)
{
    // The record holds the same access token, so it is emptied for the other programs too. The
    // refresh token stays, which leaves a renewal possible.
    Global::dropRefusedAccessToken();
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(record->publications, 1);
    EXPECT_EQ(record->current.token, "");
    EXPECT_EQ(record->current.refreshToken, "refresh-77c");

    // The same token is refused again, but now the record holds another one. This program drops
    // its own copy and the count stays at 1.
    Global::setSAMLToken("old-access-9f2");
    anotherProgramRenewed();
    Global::dropRefusedAccessToken();
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(record->publications, 1) << "the other program's session was overwritten";
    EXPECT_EQ(record->current.token, "their-access-3a1");

    // The renewal that follows takes that session up.
    const auto renewer = renewWith(AccessTokenRenewal::Outcome::Renewed, "fresh-access-51d");
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
    EXPECT_EQ(renewer->calls, 0);
    EXPECT_EQ(Global::SAMLToken(), "their-access-3a1");
}

// The hand-over publishes the whole session this process holds. A token it
// only went on with since it read the record gives way to the one another
// program handed over meanwhile; one it set itself is handed over, also when
// it is the same text (a sign-out of a session emptied here already).
TEST_F(SharedTokenRenewal, AHandOverTakesUpTokensChangedElsewhereAndHandsItsOwnOver)
{
    struct Case {
        const char* name;
        // What this program does between its read of the record and the renewal by the other
        // program.
        std::function<void()> here;
        QString server;
        QString access;
        QString refresh;
    };
    // The tokens are decided one by one: with just the access token set here, own-access goes out
    // together with their-refresh-8e4. Emptying a token counts as setting it, so a sign-out wins
    // over the renewal elsewhere. A record of another server gives no tokens, and the session held
    // here replaces it.
    const std::vector<Case> cases{
        {"going on with the session read", [] {}, "dms.example.test", "their-access-3a1", "their-refresh-8e4"},
        {"signed in here", [] { Global::setSAMLToken("own-access"); Global::setRefreshToken("own-refresh"); },
         "dms.example.test", "own-access", "own-refresh"},
        {"a new access token here", [] { Global::setSAMLToken("own-access"); }, "dms.example.test", "own-access",
         "their-refresh-8e4"},
        {"signed out here", [] { Global::setSAMLToken(QString()); Global::setRefreshToken(QString()); },
         "dms.example.test", "", ""},
        {"the record of another server", [] {}, "other.example.test", "old-access-9f2", "refresh-77c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->current = {"dms.example.test", "alice", "", "SAML", "old-access-9f2", "2", "false", "1", "refresh-77c"};
        // The read makes the tokens of the record the ones this program goes on with, and wipes
        // out what the case before set. It has to come before the changes made here, or they would
        // not count as its own.
        Global::GetUserCredentials();
        c.here();
        anotherProgramRenewed();
        // Set last, so that in the final case the renewed tokens belong to a server this session
        // is not for.
        record->current.server = c.server;

        Global::handOverSession();

        EXPECT_EQ(record->current.server, "dms.example.test");
        EXPECT_EQ(record->current.token, c.access);
        EXPECT_EQ(record->current.refreshToken, c.refresh);
        // The program must end up holding what it published, whether the token was its own or
        // taken up.
        EXPECT_EQ(Global::SAMLToken(), c.access);
        EXPECT_EQ(Global::RefreshToken(), c.refresh);
    }
}

class ScriptedWindows : public SignInWindows {
public:
    std::optional<long long> runCommonLoginWindow() const override { return std::nullopt; }
    std::optional<long long> runWebLoginWindow() const override { return std::nullopt; }
    // Host and port are ignored. An empty answer stands for a window that gave none.
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return answer;
    }
    std::optional<NTLMWindowAnswer> answer;
};

TEST(NetworkLogin, TheUserNameIsTrimmedAndThePasswordKeptAsTyped)
{
    const auto windows = std::make_shared<ScriptedWindows>();
    SignInWindows::install(windows);
    EXPECT_EQ(Global::showNTLMLogin("host", "443"), Global::NTLMLoginAnswer{});
    // Only the ends of the name are trimmed, so the blank inside "al ice" stays. In the password,
    // blanks and line breaks are kept.
    windows->answer = NTLMWindowAnswer{1, true, " DOM\\al ice \n", "  pass word \n"};
    EXPECT_EQ(Global::showNTLMLogin("host", "443"),
              (Global::NTLMLoginAnswer{1, true, "DOM\\al ice", "  pass word \n"}));
    // With this result the name and password come back empty, although the window had filled them
    // in.
    windows->answer = NTLMWindowAnswer{-1001, false, "alice", "secret"};
    EXPECT_EQ(Global::showNTLMLogin("host", "443"), (Global::NTLMLoginAnswer{-1001, false, "", ""}));
    // There is no fixture here, so the test takes its windows out itself.
    SignInWindows::install(nullptr);
}

}  // namespace
