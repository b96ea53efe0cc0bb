/*
 * Checks which session carries the requests of the one legacy client while facades are made, given
 * another session and destroyed. The server's request count shows that a request went out, and a
 * CountingSession's tasks show whether it went through that session. Further tests replace the
 * session while other threads send, search the log for secrets, and look at the first facade of a
 * process.
 */
#include "LegacyClientTestSupport.h"

#include "Rest/CorvaneRestApiServices.h"
#include "Support/ChildMode.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace LegacyClientTestSupport;
using namespace std::chrono_literals;

namespace {

class LegacyClientFacade : public LegacyServerTest {
protected:
    // One legacy request; the number of requests the server got for it.
    qsizetype sendOne()
    {
        // Counting the difference leaves out the requests of earlier calls in the same test.
        const qsizetype before = requests().size();
        Delivery delivery;
        client().GetDatabases("tok", delivery.completion());
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_TRUE(delivery.response) << "the request reached no server";
        return requests().size() - before;
    }
};

// The client uses the session handed over last, whichever facade did it: after
// two.initSession(second) the first session gets nothing, and one.initSession(third) then takes
// over from second.
TEST_F(LegacyClientFacade, EveryFacadeHandsItsSessionToTheOneLegacyClient)
{
    CountingSession first;
    CountingSession second;
    CountingSession third;
    CorvaneRestApiServices one(first);
    CorvaneRestApiServices two(first);

    two.initSession(second);
    EXPECT_EQ(sendOne(), 1);
    EXPECT_EQ(first.tasks(), 0);
    EXPECT_EQ(second.tasks(), 1);

    one.initSession(third);
    EXPECT_EQ(sendOne(), 1);
    EXPECT_EQ(second.tasks(), 1);
    EXPECT_EQ(third.tasks(), 1);
    // A facade still reports the session it was given itself, even when the client has moved on to
    // another.
    EXPECT_EQ(&one.AccessSession(), &third);
    EXPECT_EQ(&two.AccessSession(), &second);
}

// The counter lives outside the session, so it can still be read once the session is destroyed.
TEST_F(LegacyClientFacade, WhenTheFacadeGoesItsSessionIsNoLongerUsed)
{
    const auto count = std::make_shared<std::atomic<int>>(0);
    auto session = std::make_unique<CountingSession>(count);
    auto facade = std::make_unique<CorvaneRestApiServices>(*session);
    EXPECT_EQ(sendOne(), 1);
    EXPECT_EQ(*count, 1);

    // The facade goes first because it was built on a reference to the session. The client must
    // have let go of it by then, or the next request would use a destroyed object.
    facade.reset();
    session.reset();
    EXPECT_EQ(sendOne(), 1) << "the operation runs on the process's session";
    EXPECT_EQ(*count, 1);
}

// A facade's end may take back only its own session; here the later facade's must stay in use.
TEST_F(LegacyClientFacade, AFacadeThatGoesLeavesTheSessionOfALaterOne)
{
    CountingSession later;
    auto earlierSession = std::make_unique<CountingSession>();
    auto earlier = std::make_unique<CorvaneRestApiServices>(*earlierSession);
    CorvaneRestApiServices facade(later);
    earlier.reset();
    earlierSession.reset();
    EXPECT_EQ(sendOne(), 1);
    EXPECT_EQ(later.tasks(), 1);
}

// The destructor has to wait for the running request, as the session may be destroyed right after
// it. The 700 ms delay keeps the request open long enough to show this.
TEST_F(LegacyClientFacade, AFacadeGoesOnlyOnceTheOperationsOnItsSessionHaveEnded)
{
    auto session = std::make_unique<CountingSession>(std::make_shared<std::atomic<int>>(0), 700ms);
    auto facade = std::make_unique<CorvaneRestApiServices>(*session);
    Delivery delivery;
    std::thread caller([&] { client().GetDatabases("tok", delivery.completion()); });
    // Until the task exists there is nothing to wait for, and the facade could go before the
    // request began.
    while (session->tasks() == 0)
        std::this_thread::sleep_for(5ms);

    facade.reset();
    // Copied before the join: after it the count would be 1 even if the facade had not waited.
    const int callsWhenGone = delivery.calls;
    session.reset();
    caller.join();
    EXPECT_EQ(callsWhenGone, 1);
    EXPECT_TRUE(delivery.response);
}

// Eight callers run operations while the session pair is replaced again and
// again, by facades that come and go and by the client's own initSession.
TEST_F(LegacyClientFacade, OperationsRunWhileTheSessionIsReplacedFromAnotherThread)
{
    constexpr int kCallers = 8;
    constexpr int kCallsEach = 6;
    CountingSession left;
    CountingSession right;
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // Round 0 builds its facade on right and moves it to left; round 1 does the reverse.
        for (int round = 0; !done; ++round) {
            CorvaneRestApiServices facade(round % 2 ? left : right);
            facade.initSession(round % 2 ? right : left);
            client().initSession(left);
            client().setServerName(QStringLiteral("round %1").arg(round));
        }
    });

    std::vector<std::thread> callers;
    // Sized in advance, so each thread writes to elements of its own and no vector grows
    // meanwhile.
    std::vector<std::vector<Delivery>> deliveries(kCallers, std::vector<Delivery>(kCallsEach));
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            for (int n = 0; n < kCallsEach; ++n) {
                if (n % 2)
                    client().GetDocumentProfile("LIB!1.1", "tok", deliveries[i][n].completion());
                else
                    client().LockDocument("LIB!2.1", "tok", deliveries[i][n].completion());
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    // Set only after the callers have finished, so the sessions keep changing for as long as
    // requests run.
    done = true;
    switcher.join();

    for (const auto& each : deliveries) {
        for (const Delivery& delivery : each) {
            EXPECT_EQ(delivery.calls, 1);
            EXPECT_TRUE(delivery.response);
        }
    }
    // 8 callers with 6 calls each make 48 requests, none lost and none sent twice.
    EXPECT_EQ(requests().size(), kCallers * kCallsEach);
}

TEST_F(LegacyClientFacade, NoLogLineHoldsThePasswordOrTheToken)
{
    const QString password = QStringLiteral("Legacy-Password-9");
    const QString networkPassword = QStringLiteral("Network-Password-9");
    const QString token = QStringLiteral("Legacy-Token-Value-9");
    Global::setUserID(QStringLiteral("JDOE"));
    Global::setPassword(password);
    captureLog();
    Global::setLogLevel(LogLevel::Debug);

    Delivery login;
    client().Login(login.completion());
    Delivery network;
    client().NetworkLogin("CORP\\jdoe", networkPassword, network.completion());
    Delivery query;
    client().GetCurrentUserInformation(token, query.completion());

    const QByteArray log = loggedText();
    // Guards the checks below, which an empty log would pass.
    ASSERT_TRUE(log.contains("inside dataTask...")) << "nothing was logged at Debug";
    for (const QString& secret : {password, networkPassword, token})
        EXPECT_FALSE(log.contains(secret.toUtf8())) << secret.toStdString();
}

// Without a server: the process's session stays empty until the first facade loads the stored one.
TEST(LegacyClientFirstFacade, KeepsTheEmptySessionItWasMadeIn)
{
    // The process's first facade is the one under test.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    NotificationController::installPorts();
    ASSERT_TRUE(NotificationController::NotifyUserCredentials("Stored.Example.test", "jdoe", "stored-pw", "Explicit",
                                                              "stored-token", "2", "false", "1", "", false));
    ASSERT_TRUE(Global::ServerURL().isEmpty());

    // The facade takes its fields from the still empty session and only then loads the stored one,
    // so its own user is empty while Global's is "jdoe".
    CorvaneRestApiServices facade(URLSession::shared());

    for (const QString* field : {&facade.SERVER_NAME, &facade.USERID, &facade.PASSWORD, &facade.AUTHOR,
                                 &facade.OPERATOR, &facade.UserFullName})
        EXPECT_EQ(*field, QString());
    EXPECT_EQ(facade.BASE_URL, "https:///api/v1/");
    EXPECT_EQ(Global::UserID(), "jdoe");
    EXPECT_EQ(CorvaneRestApvEduridr::shared().SERVER_NAME(), QString());
    // The client's URL does follow the stored server, in lower case, although its server name
    // stays empty.
    EXPECT_EQ(CorvaneRestApvEduridr::shared().BASE_URL(), "https://stored.example.test/api/v1/");
}

}  // namespace
