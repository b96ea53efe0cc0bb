/*
 * Starts probe programs as child processes and follows them through the lines they print, each
 * awaited with its own time limit. The waits follow the order in which a probe prints. Each probe
 * is ended with SIGTERM and must still exit normally, so the signal has to lead to an orderly end.
 */
#include "Platform/RunningPrograms.h"

#include "Support/TestProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

TEST(WindowedProgramStartup, AProgramWithWindowsGetsTheQtPresentersShowsWebPagesAndOutlivesItsLastWindow)
{
    TestProcess probe(CorvaneTest::builtProgram("corvane-windowed-program-probe"), {});
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.waitForLine("launched", 20s), "launched 1.2.3 45");
    EXPECT_EQ(probe.waitForLine("ports", 5s), "ports qt qt qt");
    EXPECT_EQ(probe.waitForLine("web page", 30s), "web page loaded");
    // A program ends only when it is told to, not when its last window closes:
    // a moment later it still runs and has not begun to end.
    ASSERT_FALSE(probe.waitForLine("window closed", 10s).isEmpty());
    // An absence cannot be awaited, so the probe gets a moment in which a wrongly begun end would
    // show.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(probe.standardOutput().contains("will-terminate"));

    // One entry, with the probe's process id, also shows that this test process is not listed.
    const QList<RunningProgram> running = RunningPrograms::list();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().pid, probe.processId());

    ::kill(pid_t(probe.processId()), SIGTERM);
    ASSERT_TRUE(probe.waitForExit(20s));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    // Splitting into lines counts exact matches, so a second termination notice would fail the
    // test.
    EXPECT_EQ(probe.standardOutput().split('\n').count("will-terminate main"), 1);
    EXPECT_TRUE(RunningPrograms::list().isEmpty());
}

TEST(WindowedProgramStartup, AProgramThatShowsNoPageLoadsTheWebEngineWithItsFirstWebView)
{
    TestProcess probe(CorvaneTest::builtProgram("corvane-late-web-probe"), {});
    ASSERT_TRUE(probe.started());
    ASSERT_FALSE(probe.waitForLine("launched", 20s).isEmpty());
    EXPECT_EQ(probe.waitForLine("engine at launch", 5s), "engine at launch no");
    EXPECT_EQ(probe.waitForLine("sign-in window", 60s), "sign-in window -1000");
    EXPECT_EQ(probe.waitForLine("engine after", 5s), "engine after the window yes");
    ::kill(pid_t(probe.processId()), SIGTERM);
    ASSERT_TRUE(probe.waitForExit(20s));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
}

