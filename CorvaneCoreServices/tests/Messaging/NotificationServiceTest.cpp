/*
 * Tests desktop notices from the call that raises them to what a notification service receives on
 * the session bus. The service is a child process running this same program in another mode, which
 * writes the calls it counts to a file that the tests read back. The fixture waits until the child
 * is ready, then installs the counter and the ports, and skips when there is no session bus. The
 * last two tests do without the fixture: one observes the badge broadcast, the other needs a bus
 * with no service on it.
 */
#include "Messaging/NotificationController.h"

#include "Platform/DistributedNotifications.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserNotifications.h"
#include "Session/ApiHelper.h"
#include "Session/BadgePorts.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/FakeNotificationService.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace {

// Parent and child share this variable: the fixture puts the record's path in it and the child
// modes read it.
const char* kRecordVariable = "CORVANE_TEST_NOTIFY_RECORD";

// A fixed count of 3 makes the badge hint predictable.
class FixedCounter : public FailedFilesCounter {
public:
    std::int64_t fetchFailedFilesCount() const override { return 3; }
};

}  // namespace

// Runs in the child that startService launches, so it knows nothing of the fixture and gets the
// path from its environment.
CORVANE_TEST_CHILD_MODE(FakeNotificationService)
{
    return CorvaneTest::serveNotifications(qEnvironmentVariable(kRecordVariable));
}

// A service like the common desktops', which read markup in bodies.
CORVANE_TEST_CHILD_MODE(FakeMarkupNotificationService)
{
    return CorvaneTest::serveNotifications(qEnvironmentVariable(kRecordVariable), {"body", "body-markup"});
}

// Owns the service process for one test. TearDown runs even when SetUp skipped or failed, so it
// may only undo things that need not have been set.
class NotificationService : public testing::Test {
protected:
    void SetUp() override { startService("FakeNotificationService"); }

    // A skip or failed assertion leaves only this function. SetUp must therefore do nothing after
    // calling it; googletest then leaves out the test body.
    void startService(const char* mode)
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus";
        QProcessEnvironment environment = CorvaneTest::childEnvironment(mode);
        environment.insert(kRecordVariable, record);
        server = std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList(),
                                                            environment);
        // A notice sent before the child is ready could find no service on the bus, so nothing
        // goes on until its "ready" line, for at most 10 seconds.
        ASSERT_FALSE(server->waitForLine("ready", 10s).isEmpty()) << server->standardError().toStdString();
        FailedFilesCounter::install(std::make_shared<FixedCounter>());
        NotificationController::installPorts();
        // The server's name shows up in the summary as "Corvane Vell - [srv1]".
        Global::setServerURL("srv1");
    }
    void TearDown() override
    {
        FailedFilesCounter::install(nullptr);
        ProgramIdentity::set({}, {}, {});
    }

    const QString record = CorvaneTest::currentHome().root() + "/notify.jsonl";
    std::unique_ptr<CorvaneTest::TestProcess> server;
};

TEST_F(NotificationService, TheAgentsNoticeCarriesTheBadgeAsAHint)
{
    // The identity decides how the badge is handled: the agent puts the count in its own notice,
    // the watcher asks the agent to update it.
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent");
    ApiHelper().showDetailedNotificationAlert(false, "Check in failed", "Report.docx");

    const auto calls = CorvaneTest::recordedNotifications(record);
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls[0];
    EXPECT_EQ(call["app_name"].toString(), "Corvane Agent");
    EXPECT_EQ(call["summary"].toString(), "Corvane Vell - [srv1]");
    // Title and detail share the body, parted by a line break.
    EXPECT_EQ(call["body"].toString(), "Check in failed\nReport.docx");
    EXPECT_EQ(call["app_icon"].toString(), "corvane-vell");
    EXPECT_TRUE(call["actions"].toArray().isEmpty());
    const QJsonObject hints = call["hints"].toObject();
    // The 3 comes from FixedCounter, so the count was fetched while the notice was being built.
    EXPECT_EQ(hints["x-corvane-badge-count"].toInteger(), 3);
    EXPECT_EQ(hints["x-corvane-clearable"], false);
    EXPECT_EQ(hints["x-corvane-ignores-do-not-disturb"], true);
    EXPECT_EQ(hints["x-corvane-identity-image-has-border"], true);
    EXPECT_EQ(hints["x-corvane-lockscreen-only"], false);
    EXPECT_EQ(hints["x-corvane-poofs-on-cancel"], true);
    EXPECT_FALSE(hints["x-corvane-identifier"].toString().isEmpty());
    // The false passed as first argument marks a failure and selects the error image.
    EXPECT_EQ(hints["image-path"].toString(), "dialog-error");
    EXPECT_EQ(hints["suppress-sound"], false);
}

TEST_F(NotificationService, TheWatchersNoticeLeavesTheBadgeToTheAgent)
{
    ProgramIdentity::set("com.corvane.useractionwatcher", "Corvane Watcher", "Corvane Watcher");
    // The test itself listens under the agent's name, to catch the URL the watcher sends.
    UrlReceiver agent;
    ASSERT_TRUE(agent.listen("com.corvane.vellagent"));
    QStringList agentUrls;
    QObject::connect(&agent, &UrlReceiver::urlReceived, [&](const QString& url) { agentUrls << url; });

    // The notice is raised on another thread so that this one stays free to receive as the agent
    // while the call is under way.
    auto shown = std::async(std::launch::async,
                            [] { ApiHelper().showDetailedNotificationAlert(true, "Checked in", "Report.docx"); });
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return shown.wait_for(0s) == std::future_status::ready; }, 10s));

    const auto calls = CorvaneTest::recordedNotifications(record);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["summary"].toString(), "Corvane Vell - [srv1]");
    EXPECT_FALSE(calls[0]["hints"].toObject().contains("x-corvane-badge-count"));
    // The URL may arrive after the call has returned, hence a wait of its own.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return agentUrls.size() == 1; }, 5s));
    EXPECT_EQ(agentUrls[0], "corvApp://com.corvane.vellagent?update_badgecount=true");
}

// The session bus is shared by tests that run side by side: a notice counts
// for a test only when the test's process sent it, or a process it started,
// or one started with its home (a program its program started detached).
TEST_F(NotificationService, CountsOnlyTheNoticesOfTheTestsOwnProcesses)
{
    // A notice counts when its sender is a child or has the test's home. Only the last case,
    // detached and with another home, fails both.
    const struct {
        const char* name;
        bool detached;
        bool ownHome;
        bool counted;
    } cases[] = {
        {"a child with another home", false, false, true},
        {"a detached process with the test's home", true, true, true},
        {"a detached process with another home", true, false, false},
    };
    const QString otherHome = CorvaneTest::currentHome().root() + "/elsewhere";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files must go before each round: an old answer would end the wait below at once,
        // and an old record would add to the count.
        QFile::remove(record);
        const QString answer = CorvaneTest::currentHome().root() + "/answer.txt";
        QFile::remove(answer);
        QProcess sender;
        sender.setProgram("gdbus");
        sender.setArguments({"call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                             "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify",
                             "test", "0", "", "Summary", c.name, "[]", "{}", "5000"});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", c.ownHome ? CorvaneTest::currentHome().home() : otherHome);
        sender.setProcessEnvironment(environment);
        // The answer goes to a file because a detached process leaves no QProcess output to read.
        sender.setStandardOutputFile(answer);
        if (c.detached) {
            ASSERT_TRUE(sender.startDetached());
        } else {
            sender.start();
            ASSERT_TRUE(sender.waitForFinished(10000));
        }
        // Every sender is answered, whether its notice counts or not.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return CorvaneTest::readBytes(answer).contains("uint32"); },
                                           10s));

        // Read only after the answer has come, so that 0 calls means the notice was left out and
        // not that it is still on its way.
        const auto calls = CorvaneTest::recordedNotifications(record);
        ASSERT_EQ(calls.size(), c.counted ? 1 : 0);
        if (c.counted) {
            EXPECT_EQ(calls[0]["body"].toString(), c.name);
        }
    }
}

// The service is the child mode to start and also becomes the test's name suffix, so it has to be
// a valid test name.
struct MarkupCase {
    const char* service;
    QString body;
};

class NotificationMarkup : public NotificationService, public testing::WithParamInterface<MarkupCase> {
protected:
    // Replaces the base SetUp instead of extending it, because that would start the plain service
    // first.
    void SetUp() override { startService(GetParam().service); }
};

TEST_P(NotificationMarkup, ServerTextShowsAsWrittenWhereTheServiceReadsMarkup)
{
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent");
    ApiHelper().showDetailedNotificationAlert(false, "Open <b>Q1</b>", "R&D <a href=\"https://x.test\">x</a>");

    const auto calls = CorvaneTest::recordedNotifications(record);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["body"].toString(), GetParam().body);
}

// The same text is expected in two forms. A service that announces body-markup must get "R&D" as
// "R&amp;D" and the tags escaped, or it would read them as markup; the plain service gets the text
// untouched, since it would show the escapes literally.
INSTANTIATE_TEST_SUITE_P(
    Services, NotificationMarkup,
    testing::Values(MarkupCase{"FakeMarkupNotificationService",
                               "Open &lt;b&gt;Q1&lt;/b&gt;\nR&amp;D &lt;a href=&quot;https://x.test&quot;&gt;x&lt;/a&gt;"},
                    MarkupCase{"FakeNotificationService", "Open <b>Q1</b>\nR&D <a href=\"https://x.test\">x</a>"}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.service); });

TEST(BadgeCountNotification, ReachesAnObserverWithTheShortObject)
{
    DistributedNotifications observer;
    if (!observer.isObserving())
        GTEST_SKIP() << "needs a session bus";
    QList<QPair<QString, QString>> received;
    QObject::connect(&observer, &DistributedNotifications::received,
                     [&](const QString& name, const QString& object) { received.append({name, object}); });
    ASSERT_TRUE(ApiHelper::postUpdateBadgeCount());
    // The broadcast arrives asynchronously, and only the first one is compared, so further ones do
    // no harm.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !received.isEmpty(); }, 5s));
    EXPECT_EQ(received[0], (QPair<QString, QString>{"UpdateBadgeCount", "Update"}));
}

TEST(NotificationServiceAbsent, DeliveryReportsThatNoServiceTookTheNotice)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus";
    // With a service on the bus the delivery could succeed, so the expected failure can be tested
    // only without one.
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"))
        GTEST_SKIP() << "a notification service runs on this bus";
    UserNotification notification;
    notification.title = "t";
    UserNotifications desktop;
    EXPECT_FALSE(desktop.deliver(notification));
}

