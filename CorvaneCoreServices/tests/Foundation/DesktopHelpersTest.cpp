/*
 * Checks the helpers that recognise a test run, find folders, hand a document to another program
 * and tell whether there is a network. The ShellHelper tests install a recording opener and steer
 * the helper through the "UnitTest" variable and the application name, both of which hold for the
 * whole process and are put back afterwards. The network test starts this same program again in a
 * child mode, cut off from the network, and reads what it prints.
 */
#include "Foundation/CorvaneReachability.h"
#include "Foundation/CustomAppOpener.h"
#include "Foundation/ShellHelper.h"
#include "Foundation/XCTestHelper.h"

#include "Platform/Reachability.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

// Runs in the child process only. The parent compares the printed line, as the exit code is 0
// either way.
CORVANE_TEST_CHILD_MODE(printNetworkConnection)
{
    std::fputs(CorvaneReachability::isConnectedToNetwork() ? "connected\n" : "not connected\n", stdout);
    return 0;
}

namespace {

struct RecordingOpener : CustomAppOpener {
    QList<std::pair<QString, qint32>> calls;
    // Answers false on purpose: the helper still reports true in the tests below, so its result
    // does not depend on the opener's.
    bool openCustomApp(const QString& fileName, qint32 processID) override
    {
        calls.append({fileName, processID});
        return false;
    }
};

class ShellHelperTest : public testing::Test {
protected:
    void SetUp() override { CustomAppOpener::install(opener); }
    void TearDown() override
    {
        CustomAppOpener::install(nullptr);
        // A test may have removed the marker, and tests that follow in this process count on it.
        qputenv("UnitTest", "1");
        Global::setApplicationName({});
    }
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

}  // namespace

// The value does not matter, an empty one marks a test run too.
TEST(XCTestHelper, ATestRunIsMarkedByTheVariableAlone)
{
    qputenv("UnitTest", "");
    EXPECT_TRUE(XCTestHelper::isRunningTests());
    qunsetenv("UnitTest");
    EXPECT_FALSE(XCTestHelper::isRunningTests());
    qputenv("UnitTest", "1");
}

TEST(XCTestHelper, FolderLookups)
{
    const QString home = CorvaneTest::currentHome().home();
    EXPECT_EQ(XCTestHelper::getDocumentsDirectory(), home + "/Documents");
    EXPECT_EQ(XCTestHelper::getLibraryDirectory(), home + "/Library/");
    // Opening for writing creates the file, so the check below meets a path that exists but is no
    // folder.
    QFile(home + "/file").open(QIODevice::WriteOnly);
    EXPECT_TRUE(XCTestHelper::directoryExistsAtPath(home));
    EXPECT_FALSE(XCTestHelper::directoryExistsAtPath(home + "/file"));
    EXPECT_FALSE(XCTestHelper::directoryExistsAtPath(home + "/missing"));
}

// The helper reports success although nothing was handed on, so callers run through as if the
// document had been opened.
TEST_F(ShellHelperTest, InATestRunItSendsNothing)
{
    ShellHelper helper;
    EXPECT_TRUE(helper.openCustomApp("/x/a.docx", 42));
    EXPECT_TRUE(helper.launchApplication("/x/a.docx", "", "", 0));
    EXPECT_TRUE(opener->calls.isEmpty());
}

// openCustomApp() passes the process ID on and needs no application name. launchApplication()
// hands on the path with process ID 0, even when it was given 7, and refuses under any name but
// the two set here: the watcher gets false and "/x/d.docx" is not recorded.
TEST_F(ShellHelperTest, HandsTheDocumentOnOnlyFromTheAgentOrTheIntegration)
{
    qunsetenv("UnitTest");
    ShellHelper helper;
    EXPECT_TRUE(helper.openCustomApp("/x/a.docx", 42));
    Global::setApplicationName("Corvane Agent (Mac)");
    EXPECT_TRUE(helper.launchApplication("/x/b.docx", "x", "y", 7));
    Global::setApplicationName("Corvane Application Integration");
    EXPECT_TRUE(helper.launchApplication("/x/c.docx", "", "", 0));
    Global::setApplicationName("Corvane Watcher");
    EXPECT_FALSE(helper.launchApplication("/x/d.docx", "", "", 0));
    EXPECT_EQ(opener->calls, (QList<std::pair<QString, qint32>>{{"/x/a.docx", 42}, {"/x/b.docx", 0}, {"/x/c.docx", 0}}));
}

TEST(CorvaneReachability, FollowsTheDefaultRoute)
{
    EXPECT_EQ(CorvaneReachability::isConnectedToNetwork(), Reachability::hasDefaultRoute());
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    // A new network namespace starts without a default route, so the child has to report no
    // connection whatever the machine itself has.
    CorvaneTest::TestProcess isolated("unshare", {"-n", "--", QCoreApplication::applicationFilePath()},
                                      CorvaneTest::childEnvironment("printNetworkConnection"));
    ASSERT_TRUE(isolated.waitForExit(10s));
    EXPECT_EQ(isolated.standardOutput().trimmed(), "not connected");
}
