/*
 * Checks which notices ApiHelper posts and which badge count travels with them, depending on the
 * program it believes it runs in. The fixture installs a fixed failed-files counter, a counting
 * agent notifier and a recorder of delivered notices, then poses as the agent. A test may switch
 * the identity with runAs(), calls the helper, and reads the outcome from the recorder and the
 * notifier. These ports and the identity are process-wide, so TearDown() puts them back. Two
 * closing groups cover the raw badge name and starting a program.
 */
#include "Session/ApiHelper.h"

#include "Platform/ProgramIdentity.h"
#include "Doubles/RecordingUserNotifications.h"
#include "Session/BadgePorts.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace std::chrono_literals;

namespace {

class FixedCounter : public FailedFilesCounter {
public:
    // Every expected badge-count of 3 in these tests comes from here; a 0 can then only come from
    // a reset.
    std::int64_t fetchFailedFilesCount() const override { return 3; }
};

class CountingNotifier : public AgentBadgeNotifier {
public:
    bool notifyAgentforRefreshingBadgeCount() const override
    {
        ++calls;
        return true;
    }
    // Mutable because the port's method is const. The fixture is built anew for each test, so the
    // count starts at zero each time.
    mutable std::atomic<int> calls{0};
};

class ApiHelperNotifications : public testing::Test {
protected:
    void SetUp() override
    {
        FailedFilesCounter::install(std::make_shared<FixedCounter>());
        AgentBadgeNotifier::install(notifier);
        // The agent is the default identity; tests about other programs call runAs() again before
        // using the helper.
        runAs("com.corvane.vellagent");
        // The session cannot be emptied of its server again, so every case has one.
        Global::setServerURL("srv1");
    }
    void TearDown() override
    {
        FailedFilesCounter::install(nullptr);
        AgentBadgeNotifier::install(nullptr);
        ProgramIdentity::set({}, {}, {});
    }
    static void runAs(const QString& bundleIdentifier) { ProgramIdentity::set(bundleIdentifier, "Tester", {}); }
    UserNotification only() const
    {
        // EXPECT_EQ does not end the test, and value(0) gives a default-made notice for an empty
        // list, so a missing notice shows up as failed comparisons instead of an out-of-range
        // access.
        const auto delivered = recorder->delivered();
        EXPECT_EQ(delivered.size(), 1);
        return delivered.value(0);
    }

    std::shared_ptr<CountingNotifier> notifier = std::make_shared<CountingNotifier>();
    RecordingUserNotifications::Installation recorder = RecordingUserNotifications::installed();
    ApiHelper helper;
};

TEST_F(ApiHelperNotifications, AResultNoticeInTheAgentCarriesTheFailedCount)
{
    helper.showDetailedNotificationAlert(false, "Check in", "Report.docx failed");
    const UserNotification n = only();
    EXPECT_EQ(n.title, "Corvane Vell - [srv1]");
    EXPECT_EQ(n.subtitle, "Check in");
    EXPECT_EQ(n.informativeText, "Report.docx failed");
    EXPECT_EQ(n.contentImage, "dialog-error");
    EXPECT_FALSE(n.hasActionButton);
    EXPECT_TRUE(n.playsDefaultSound);
    EXPECT_FALSE(n.identifier.isEmpty());
    EXPECT_EQ(n.presentation.value("badge-count"), 3);
    EXPECT_EQ(n.presentation.value("clearable"), false);
    EXPECT_EQ(n.presentation.value("ignores-do-not-disturb"), true);
    EXPECT_EQ(n.presentation.value("lockscreen-only"), false);
    // The agent puts the count in its own notice, so it has no need to ask for a refresh.
    EXPECT_EQ(notifier->calls, 0);
}

TEST_F(ApiHelperNotifications, TheWatcherAndTheIntegrationAppAskTheAgentInstead)
{
    // The first identity is in capitals on purpose: the helper has to recognise the watcher
    // whatever the case of its bundle identifier.
    for (const QString identity : {"COM.CORVANE.USERACTIONWATCHER", "com.corvane.vellmac2"}) {
        // A recorder of its own for each pass lets the size check below expect exactly one notice,
        // not a running total.
        auto local = RecordingUserNotifications::installed();
        runAs(identity);
        helper.showDetailedNotificationAlert(true, "Check in", "done");
        ASSERT_EQ(local->delivered().size(), 1);
        EXPECT_FALSE(local->delivered()[0].presentation.contains("badge-count")) << identity.toStdString();
        EXPECT_EQ(local->delivered()[0].contentImage, "emblem-default");
    }
    // One request for each of the two identities, counted across both passes.
    EXPECT_EQ(notifier->calls, 2);
}

TEST_F(ApiHelperNotifications, BadgeNoticesCarryTheirCountInEveryProgram)
{
    runAs("com.corvane.useractionwatcher");
    helper.setBadgeCount();
    // The three texts must not reach the notice: the loop below expects an empty title, as for
    // setBadgeCount().
    helper.resetBadgeCount(true, "x", "y", "z");
    const auto delivered = recorder->delivered();
    ASSERT_EQ(delivered.size(), 2);
    // The order of delivery matters here: setBadgeCount() came first with the counter's 3, then
    // the reset with 0.
    EXPECT_EQ(delivered[0].presentation.value("badge-count"), 3);
    EXPECT_EQ(delivered[1].presentation.value("badge-count"), 0);
    for (const UserNotification& n : delivered) {
        EXPECT_TRUE(n.title.isEmpty());
        EXPECT_TRUE(n.identifier.isEmpty());
        EXPECT_FALSE(n.playsDefaultSound);
    }
    EXPECT_EQ(notifier->calls, 0);
}

class RecordingBadge : public BadgeDisplay {
public:
    // Keeps the whole sequence rather than the last value, so a repeated or missing update is
    // noticed.
    void showBadgeCount(std::int64_t count) const override { counts.push_back(count); }
    mutable std::vector<std::int64_t> counts;
};

// Where the agent shows the badge itself the desktop gets no empty notice, and
// every count the agent's notices carry reaches the badge.
TEST_F(ApiHelperNotifications, TheAgentsBadgeShowsEveryCountWithoutEmptyNotices)
{
    const auto badge = std::make_shared<RecordingBadge>();
    BadgeDisplay::install(badge);
    helper.setBadgeCount();
    helper.resetBadgeCount(true, "x", "y", "z");
    EXPECT_TRUE(recorder->delivered().isEmpty());
    helper.showDetailedNotificationAlertWithoutIcon(true, "", "Pending Check-ins", "Resolve it");
    EXPECT_EQ(only().presentation.value("badge-count"), 3);
    // In order: 3 from setBadgeCount(), 0 from the reset, and 3 again from the notice with text,
    // which is both delivered and shown on the badge.
    EXPECT_EQ(badge->counts, (std::vector<std::int64_t>{3, 0, 3}));

    runAs("com.corvane.useractionwatcher");
    helper.showDetailedNotificationAlert(true, "Check in", "done");
    EXPECT_EQ(badge->counts.size(), 3u) << "the watcher has the agent refresh its badge";
    // TearDown() does not touch this port, so the test clears it itself. The checks above are all
    // EXPECT, so a failed one still lets control arrive here.
    BadgeDisplay::install(nullptr);
}

TEST_F(ApiHelperNotifications, TheNoticeWithoutIconShowsTheMessageAsSubtitle)
{
    helper.showDetailedNotificationAlertWithoutIcon(true, "ignored", "Unable to open the document.", "a.docx");
    helper.showDetailedNotificationAlertWithoutIcon(false, "", "Unable to open the document.", "a.docx");
    const auto delivered = recorder->delivered();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[0].title, "Corvane Vell - [srv1]");
    EXPECT_EQ(delivered[0].subtitle, "Unable to open the document.");
    EXPECT_EQ(delivered[0].informativeText, "a.docx");
    EXPECT_TRUE(delivered[0].contentImage.isEmpty());
    EXPECT_NE(delivered[0].identifier, delivered[1].identifier);
    // Identifiers are drawn per notice and must differ. Making them equal in a copy lets one
    // comparison prove that neither the flag nor the first text changes any other field.
    UserNotification second = delivered[1];
    second.identifier = delivered[0].identifier;
    EXPECT_EQ(second, delivered[0]);
}

TEST_F(ApiHelperNotifications, ThePlainMessageHasAFixedTitleAndNoIdentifier)
{
    helper.showNotificationMessage("Sync", "3 documents");
    const UserNotification n = only();
    EXPECT_EQ(n.title, "Corvane Vell");
    EXPECT_TRUE(n.identifier.isEmpty());
    EXPECT_FALSE(n.presentation.contains("clearable"));
    EXPECT_EQ(n.presentation.value("badge-count"), 3);
}

// The enum case has the raw value "Update", while the notification's name is the longer
// "UpdateBadgeCount". The conversion back is exact and case-sensitive, so the long name and
// "update" both give no value.
TEST(ApiHelperBadgeName, OnlyTheShortRawValueNamesTheCase)
{
    EXPECT_EQ(ApiHelper::updateBadgeCountNotificationName, "UpdateBadgeCount");
    EXPECT_EQ(rawValue(ApiHelper::CorvaneNotifications::UpdateBadgeCount), "Update");
    EXPECT_EQ(fromRawValue<ApiHelper::CorvaneNotifications>(u"Update"),
              ApiHelper::CorvaneNotifications::UpdateBadgeCount);
    EXPECT_FALSE(fromRawValue<ApiHelper::CorvaneNotifications>(u"UpdateBadgeCount").has_value());
    EXPECT_FALSE(fromRawValue<ApiHelper::CorvaneNotifications>(u"update").has_value());
}

TEST(ApiHelperLaunch, StartsTheProgramWithoutWaitingForIt)
{
    const QString home = CorvaneTest::currentHome().home();
    QFile program(home + "/stand-in");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script sleeps before it leaves its marker, which gives the test time to see that the
    // call returned first.
    program.write(QString("#!/bin/sh\nsleep 0.2\ntouch '%1/launched'\n").arg(home).toUtf8());
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);

    ApiHelper helper;
    // A path without a program must not throw or stop the helper from starting the next one.
    helper.openZuvEruviroApp(home + "/no such program");
    helper.openZuvEruviroApp(program.fileName());
    // The marker must still be absent right after the call. A helper that waited for the script to
    // end would already find it here.
    EXPECT_FALSE(QFile::exists(home + "/launched"));
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(home + "/launched"); }, 5s));
}

}  // namespace
