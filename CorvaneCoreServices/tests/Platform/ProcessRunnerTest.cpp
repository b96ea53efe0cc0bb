/*
 * Runs real system programs through ProcessRunner and checks what comes back: exit code, output,
 * error output, and whether the program started or ran out of time. The detached cases look from
 * the other side, with a helper program that records the descriptors it was given.
 */
#include "Platform/ProcessRunner.h"

#include "Support/DescriptorRecorder.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    // A shell would split, unquote or expand these. printf repeats its format for each argument,
    // so every one shows up on a line of its own.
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

    // cat ends only at the end of its input, so this also needs the runner to close the pipe after
    // writing.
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
    // Far above the 200 ms deadline for slow machines, yet far below the 30 s the program would
    // sleep.
    EXPECT_LT(clock.elapsed(), 5000);
}

// A program started on demand outlives its opener: it must hold neither the
// opener's standard streams (a terminal, the pipe of whoever started the
// opener) nor a descriptor that the opener left open across exec.
TEST(ProcessRunner, ADetachedProgramHoldsNoneOfTheCallersDescriptors)
{
    const QString marker = CorvaneTest::currentHome().root() + "/opener-descriptor";
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it on.
    const int leftOpen = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leftOpen, 0);
    const CorvaneTest::DescriptorRecorder program(CorvaneTest::currentHome().root() + "/started");

    const auto pid = ProcessRunner::startDetached(program.path(), {});
    ::close(leftOpen);
    ASSERT_TRUE(pid.has_value());
    EXPECT_GT(*pid, 0);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return program.wasStarted(); }, 10s));
    // The maps must be equal, so one extra descriptor in the program fails the test as well.
    const std::map<int, std::string> expected{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
    EXPECT_EQ(program.descriptors(), expected);
}

TEST(ProcessRunner, ADetachedProgramThatCannotStartGivesNoProcess)
{
    EXPECT_FALSE(ProcessRunner::startDetached("/nonexistent/program", {}).has_value());
    EXPECT_FALSE(ProcessRunner::startDetached("no-such-program-on-the-path", {}).has_value());
    // The file exists but has no execute permission, unlike the two above, which are not found at
    // all.
    const QString notExecutable = CorvaneTest::currentHome().root() + "/plain";
    QFile(notExecutable).open(QIODevice::WriteOnly);
    EXPECT_FALSE(ProcessRunner::startDetached(notExecutable, {}).has_value());
}
