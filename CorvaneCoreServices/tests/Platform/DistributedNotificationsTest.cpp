#include "Platform/DistributedNotifications.h"

#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The test executable posts from a child process when asked to through the environment.
const bool g_postedFromChild = [] {
    const QByteArray name = qgetenv("CORVANE_TEST_POST_NOTIFICATION");
    if (name.isEmpty())
        return false;
    const bool posted = DistributedNotifications::post(QString::fromUtf8(name), "Update");
    ::_exit(posted ? 0 : 1);
}();

}  // namespace

TEST(DistributedNotifications, AnotherProcessOfTheUserReceivesThePostedNotification)
{
    DistributedNotifications observer;
    if (!observer.isObserving()) {
        if (!qEnvironmentVariableIsEmpty("CORVANE_TEST_SESSION"))
            FAIL() << "the test session has no session bus";
        GTEST_SKIP() << "no session bus";
    }
    QList<QPair<QString, QString>> received;
    QObject::connect(&observer, &DistributedNotifications::received,
                     [&](const QString& name, const QString& object) { received.append({name, object}); });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_TEST_POST_NOTIFICATION", "UpdateBadgeCount");
    CorvaneTest::TestProcess poster(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_TRUE(poster.waitForExit(10s));
    EXPECT_EQ(poster.exitCode(), 0);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !received.isEmpty(); }, 5s));
    EXPECT_EQ(received.first(), qMakePair(QString("UpdateBadgeCount"), QString("Update")));
}
