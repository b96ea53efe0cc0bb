/*
 * Drives the sign-in that starts when a client is created without a token, using a virtual clock
 * and a fake window in place of real waiting and user input. The fixture installs the clock,
 * empties the shared credentials and notes how many requests were logged, so that a test sees only
 * what its client sent. Creating the client then shows the window and polls for a token on the
 * clock. The tests cover a token that arrives during the polling, a cancelled window and a wait
 * that runs out.
 */
#include "RestV2TestSupport.h"

#include "Platform/PropertyList.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/SignInPorts.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <mutex>

using namespace RestV2TestSupport;

namespace {

// Virtual time: a sleep returns at once with the clock moved on, after the
// test's hook has seen how many sleeps there have been.
class DrivenClock : public SignInClock {
public:
    TimePoint now() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepUntil(TimePoint moment) const override
    {
        int count = 0;
        {
            const std::lock_guard lock(m_mutex);
            // The larger value keeps time from running backwards when the moment has already
            // passed. Such a sleep is still counted.
            m_now = std::max(m_now, moment);
            count = ++m_sleeps;
        }
        // Called after the lock is released: the mutex is not recursive, so a hook that asks for
        // now() or sleeps() would otherwise deadlock.
        if (onSleep)
            onSleep(count);
    }
    std::chrono::seconds elapsed() const
    {
        // The clock starts at the default TimePoint, so the distance from it is the total time
        // slept.
        return std::chrono::duration_cast<std::chrono::seconds>(now() - TimePoint());
    }
    int sleeps() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

    // Runs on whichever thread sleeps and is not guarded by the mutex, so set it before the wait
    // begins.
    std::function<void(int sleeps)> onSleep;

private:
    // Mutable, because the interface declares the sleeping and reading methods const.
    mutable std::mutex m_mutex;
    mutable TimePoint m_now;
    mutable int m_sleeps = 0;
};

// The embedded sign-in window, answering at once with a set response.
class RecordingWindows : public SignInWindows {
public:
    explicit RecordingWindows(long long response)
        : m_response(response)
    {
    }
    std::optional<long long> runCommonLoginWindow() const override
    {
        ++shown;
        return m_response;
    }
    std::optional<long long> runWebLoginWindow() const override { return std::nullopt; }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return std::nullopt;
    }

    mutable std::atomic<int> shown = 0;

private:
    long long m_response;
};

class RestV2SessionSignIn : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        SignInClock::install(clock);
        // Signed out: the shared credentials hold no token.
        Global::setUserID("JDOE");
        Global::setSAMLToken(QString());
        Global::handOverSession();
        LoginManager::shared();
        // Counted after the login manager is in place, so that requests made up to here are left
        // out of clientRequests().
        sentBefore = requests().size();
    }

    void TearDown() override
    {
        // Both fakes are removed again, so that a later test does not run on them.
        SignInWindows::install(nullptr);
        SignInClock::install(nullptr);
        RestV2ServerTest::TearDown();
    }

    void answerWindowWith(long long response)
    {
        // The fixture keeps its own pointer, so a test can read the window's counter after
        // installing it.
        windows = std::make_shared<RecordingWindows>(response);
        SignInWindows::install(windows);
    }

    // As the program that finished the sign-in: the token reaches the shared credentials only.
    void handOverFromAnotherProgram(const QString& token)
    {
        NotificationController::NotifyUserCredentials(server.serverName(), "JDOE", "", "SAML", token, "2", "false",
                                                      "1", "", false);
    }

    QList<QJsonObject> clientRequests() const { return requests().mid(sentBefore); }

    std::shared_ptr<DrivenClock> clock = std::make_shared<DrivenClock>();
    std::shared_ptr<RecordingWindows> windows;
    qsizetype sentBefore = 0;
};

TEST_F(RestV2SessionSignIn, TokenHandedOverAfterThreePollsGivesOneDiscovery)
{
    answerWindowWith(Global::ModalResponseOK);
    const QString token = server.issueToken("JDOE");
    clock->onSleep = [&](int sleeps) {
        // The token arrives during the third sleep, so the wait ends after it. Three sleeps make
        // up the 6 s expected below, which is 2 s for each.
        if (sleeps == 3)
            handOverFromAnotherProgram(token);
    };

    const auto client = this->client();

    ASSERT_TRUE(client);
    EXPECT_EQ(windows->shown, 1);
    EXPECT_TRUE(dynamic_cast<RestApiVersion2*>(client.get())->validateParams());
    EXPECT_EQ(clock->elapsed(), 6s);
    const QList<QJsonObject> sent = clientRequests();
    // A single request that already carries the token shows that discovery waited for the sign-in.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("path").toString(), "/api");
    EXPECT_EQ(header(sent[0], "X-Auth-Token"), token);
}

TEST_F(RestV2SessionSignIn, CancelledWindowSendsNothing)
{
    answerWindowWith(Global::ModalResponseStop);

    const auto client = this->client();
    // Cancelling still yields a client. The cancellation comes out of its first operation instead.
    ASSERT_TRUE(client);
    const UserTitleResult result = call([&] { return client->getCurrentUserInformation(); });

    EXPECT_EQ(result.state, ApiReturnState::Cancelled);
    EXPECT_EQ(result.errorDescription, "Your session token has expired or is no longer active.");
    EXPECT_TRUE(clientRequests().isEmpty());
}

TEST_F(RestV2SessionSignIn, LongerLoginLimitStillEndsTheWaitAtItsCap)
{
    const QString path = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(PropertyList::writeXmlFile(path, QVariantMap{{"Login Timeout Interval", 600}}), QString());
    // Makes the configuration take in the file just written, before the client is created.
    Global::Config().reInitialize();
    answerWindowWith(Global::ModalResponseOK);

    const auto client = this->client();
    ASSERT_TRUE(client);
    const int sleepsAtReturn = clock->sleeps();
    // Real time, not virtual: sleeps on the driven clock return at once, so a poll still running
    // would push the count up during this pause.
    std::this_thread::sleep_for(300ms);

    // The configured limit is 600, yet the wait ends after 360 virtual seconds, as no hook ever
    // delivers a token.
    EXPECT_EQ(clock->elapsed(), 360s);
    EXPECT_EQ(clock->sleeps(), sleepsAtReturn) << "the poll went on after the wait";
    EXPECT_FALSE(dynamic_cast<RestApiVersion2*>(client.get())->validateParams());
    const QList<QJsonObject> sent = clientRequests();
    ASSERT_EQ(sent.size(), 1);
    // An empty text means the header was sent without a value. A header that is absent compares
    // equal to std::nullopt.
    EXPECT_EQ(header(sent[0], "X-Auth-Token"), "");
}

}  // namespace
