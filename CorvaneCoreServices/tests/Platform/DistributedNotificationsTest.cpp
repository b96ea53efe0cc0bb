/*
 * Checks that a notification posted by one process reaches an observer in another. The test
 * program starts itself again in a child mode that only posts and tells the result by its exit
 * code. The observer has to be connected before the child starts, or the notification could pass
 * unseen.
 */
#include "Platform/DistributedNotifications.h"

#include "Support/ChildMode.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

CORVANE_TEST_CHILD_MODE(postBadgeNotification)
{
    return DistributedNotifications::post("UpdateBadgeCount", "Update") ? 0 : 1;
}

TEST(DistributedNotifications, AnotherProcessOfTheUserReceivesThePostedNotification)
{
    DistributedNotifications observer;
    if (!observer.isObserving()) {
        // A missing bus normally skips the test, but where CORVANE_TEST_SESSION is set it counts
        // as a failure.
        if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_SESSION"))
            FAIL() << "the test session has no session bus";
        GTEST_SKIP() << "no session bus";
    }
    QList<QPair<QString, QString>> received;
    QObject::connect(&observer, &DistributedNotifications::received,
                     [&](const QString& name, const QString& object) { received.append({name, object}); });

    CorvaneTest::TestProcess poster(QCoreApplication::applicationFilePath(), {},
                                    CorvaneTest::childEnvironment("postBadgeNotification"));
    ASSERT_TRUE(poster.waitForExit(10s));
    EXPECT_EQ(poster.exitCode(), 0);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !received.isEmpty(); }, 5s));
    EXPECT_EQ(received.first(), qMakePair(QString("UpdateBadgeCount"), QString("Update")));
}
