#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/FakeNotificationService.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using namespace AgentTest;
using CorvaneTest::TestProcess;

namespace {

const char* const kRecordVariable = "CORVANE_NOTIFICATION_RECORD";

}  // namespace

CORVANE_TEST_CHILD_MODE(agentBadgeNotifications)
{
    return CorvaneTest::serveNotifications(qEnvironmentVariable(kRecordVariable));
}

namespace {

class RecordingStatusArea : public StatusArea {
public:
    bool showStatusItem() override { return false; }
    void showBadgeCount(std::int64_t count) override { counts.push_back(count); }
    std::vector<std::int64_t> counts;
};

// The launched agent on a session bus of the test's own, where a recording
// service plays the desktop's notifications, with a store of three failed
// check-ins of the current server and user beside rows that do not count.
// A process joins its session bus once, at its first use, so each case runs in
// a process of its own; elsewhere the case's body is left out.
class AgentBadge : public testing::Test {
protected:
    void SetUp() override
    {
        if (!CorvaneTest::inAProcessOfItsOwn())
            return;
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        delegate = std::make_unique<AppDelegate>(&statusArea);
        bus = std::make_unique<TestProcess>("dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"});
        ASSERT_FALSE(bus->waitForLine("unix:", 10s).isEmpty()) << bus->standardError().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->waitForLine("unix:", 1s).trimmed().toUtf8());
        QProcessEnvironment environment = CorvaneTest::childEnvironment("agentBadgeNotifications");
        environment.insert(kRecordVariable, record);
        notificationService = std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), QStringList{},
                                                            environment);
        ASSERT_FALSE(notificationService->waitForLine("ready", 10s).isEmpty());

        qunsetenv("UnitTest");
        ConfigurationFixtures::writeUser({});
        standIns.installNode();
        standIns.useSystemctl(kNoSystemdAnswer);
        Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
        ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent (Mac)");
        NotificationController::installPorts();
        PersistentController::installPorts();
        Global::setServerURL(StoreFixture::Server);
        Global::setUserID(StoreFixture::User);
        for (const QString& id : kFailed)
            ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut(id, {{"currentstatus", "Permanent failure"}})));
        ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut("LIB!9.1")));
        ASSERT_TRUE(PersistentController::Save(
            StoreFixture::checkedOut("LIB!8.1", {{"currentstatus", "Temporary failure"}, {"server", "other.example"}})));
    }

    bool ranElsewhere() const { return !delegate; }

    void TearDown() override { AlertPresenter::install(nullptr); }

    // The watcher's notice after its retries, as another process on the bus sends it.
    static void postBadgeNotice(const QString& object)
    {
        TestProcess send("dbus-send", {"--session", "--type=signal", "/com/corvane/DistributedNotifications",
                                       "com.corvane.DistributedNotifications.Posted", "string:UpdateBadgeCount",
                                       "string:" + object});
        ASSERT_TRUE(send.waitForExit(10s));
        ASSERT_EQ(send.exitCode(), 0) << send.standardError().toStdString();
    }

    bool badgeShows(const std::vector<std::int64_t>& counts)
    {
        return CorvaneTest::waitUntil([&] { return statusArea.counts == counts; }, 10s);
    }

    QList<QJsonObject> notices() const { return CorvaneTest::recordedNotifications(record); }

    const QStringList kFailed{"LIB!1.1", "LIB!2.1", "LIB!3.1"};
    std::unique_ptr<TestProcess> bus;
    const QString record = CorvaneTest::currentHome().root() + "/notifications.jsonl";
    std::unique_ptr<TestProcess> notificationService;
    StandIns standIns;
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts;
    RecordingStatusArea statusArea;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AgentBadge, StartsWithTheNoticeOfPendingCheckInsAndFollowsTheWatchersNotices)
{
    if (ranElsewhere())
        return;
    delegate->applicationDidFinishLaunching();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !notices().isEmpty(); }, 10s));
    const QJsonObject notice = notices().first();
    EXPECT_EQ(notice.value("summary").toString(), "Corvane Vell - [" + StoreFixture::Server + "]");
    EXPECT_EQ(notice.value("body").toString(), "Pending Check-ins\nResolve it manually using Check In Documents menu");
    EXPECT_EQ(notice.value("hints").toObject().value("x-corvane-badge-count").toInt(), 3);
    EXPECT_TRUE(badgeShows({3}));
    EXPECT_EQ(delegate->badgeCount(), 3);

    // The user resolved a row: the watcher's notice, in any letter case, brings the badge down.
    ASSERT_TRUE(PersistentController::deleteRecord(kFailed[0]));
    postBadgeNotice("UPDATE");
    EXPECT_TRUE(badgeShows({3, 2}));

    // A notice with another object changes nothing; the next one counts anew.
    ASSERT_TRUE(PersistentController::deleteRecord(kFailed[1]));
    postBadgeNotice("Refresh");
    postBadgeNotice("Update");
    EXPECT_TRUE(badgeShows({3, 2, 1}));

    // The last one resolved: a program's request to refresh brings the badge to 0.
    ASSERT_TRUE(PersistentController::deleteRecord(kFailed[2]));
    delegate->openFrom("corvApp://com.corvane.vellagent?update_badgecount=true", UrlSource::Desktop);
    EXPECT_TRUE(badgeShows({3, 2, 1, 0}));
    EXPECT_EQ(delegate->badgeCount(), 0);
    EXPECT_EQ(notices().size(), 1) << "a badge is no notice of its own";
}

// The watcher tells after every pass of its retries, as often as each second,
// by its notice and by its request to refresh: while the store stays as it
// was, they count nothing anew and add nothing to the log, and a count reads
// nothing of the configuration.
TEST_F(AgentBadge, NoticesWhileTheStoreStaysAsItWasCountNothingAnew)
{
    if (ranElsewhere())
        return;
    const QString logFolder = CorvaneTest::currentHome().root() + "/log";
    CorvaneTest::logEverythingTo(logFolder);
    delegate->applicationDidFinishLaunching();
    postBadgeNotice("Update");
    ASSERT_TRUE(badgeShows({3, 3}));
    const qsizetype loggedBefore = CorvaneTest::loggedContent(logFolder).size();

    for (int pass = 0; pass < 5; ++pass) {
        postBadgeNotice("Update");
        delegate->openFrom("corvApp://com.corvane.vellagent?update_badgecount=true", UrlSource::Desktop);
    }
    ASSERT_TRUE(PersistentController::deleteRecord(kFailed[0]));
    postBadgeNotice("Update");

    EXPECT_TRUE(badgeShows({3, 3, 2}));
    const QByteArray loggedBytes = CorvaneTest::loggedContent(logFolder).mid(loggedBefore);
    const QString logged = QString::fromUtf8(loggedBytes);
    EXPECT_EQ(logged.count("Begin FetchFailedFilesCount"), 1) << logged.toStdString();
    for (const CorvaneTest::LoggedPosition& position : CorvaneTest::positionsIn(loggedBytes))
        EXPECT_NE(position.function, "getDownloadDirectory") << position.message.toStdString();
}

TEST_F(AgentBadge, AStoreWithoutFailuresStartsWithoutANotice)
{
    if (ranElsewhere())
        return;
    for (const QString& id : kFailed)
        ASSERT_TRUE(PersistentController::deleteRecord(id));

    delegate->applicationDidFinishLaunching();
    postBadgeNotice("Update");

    EXPECT_TRUE(badgeShows({0}));
    EXPECT_TRUE(notices().isEmpty());
}

}  // namespace
