#include "Platform/ProcessRunner.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    const QStringList arguments{"a b", "\"quoted\"", "$(touch /tmp/never)", "it's", ""};
    const ProcessResult result = ProcessRunner::run("/usr/bin/printf", QStringList{"[%s]\\n"} + arguments);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "[a b]\n[\"quoted\"]\n[$(touch /tmp/never)]\n[it's]\n[]\n");
}

TEST(ProcessRunner, ReportsExitStatusErrorOutputAndInput)
{
    const ProcessResult failed = ProcessRunner::run("/bin/sh", {"-c", "echo oops >&2; exit 3"});
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.standardError, "oops\n");

    const ProcessResult echoed = ProcessRunner::run("/bin/cat", {}, 5s, "from stdin");
    EXPECT_EQ(echoed.standardOutput, "from stdin");
}

TEST(ProcessRunner, AMissingProgramIsNotStarted)
{
    const ProcessResult result = ProcessRunner::run("/nonexistent/program", {});
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, KillsAProgramPastItsDeadline)
{
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result = ProcessRunner::run("/bin/sleep", {"30"}, 200ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(ProcessRunner, StartsADetachedProgram)
{
    const auto pid = ProcessRunner::startDetached("/bin/sh", {"-c", "exit 0"});
    ASSERT_TRUE(pid.has_value());
    EXPECT_GT(*pid, 0);
}
