/*
 * Checks that an agent is started once and waited for, and that the shell helpers return a
 * program's output less its last character. The fixture writes a script where the agent's
 * executable is expected; the script runs this test binary again in a child mode, which pauses,
 * registers itself as the agent and stays. Launching, checking and cleaning up all look at the
 * list of running programs, so the agent counts as running only once it has registered.
 */
#include "Session/Global.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/RunningPrograms.h"
#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

const QString kAgent = "com.corvane.vellagent";

// An agent that takes a moment to come up, then stays until it is told to end.
int stubAgent()
{
    // The delay makes a launch that returns without waiting fail the check that follows it.
    QThread::msleep(500);
    if (!RunningPrograms::registerCurrentProcess(kAgent, "Corvane Agent"))
        return 2;
    // Outlasts the test's time limits, yet ends the child by itself if no one terminates it.
    QThread::sleep(30);
    RunningPrograms::unregisterCurrentProcess();
    return 0;
}

}  // namespace

CORVANE_TEST_CHILD_MODE(StubAgent)
{
    return stubAgent();
}

namespace {

class AgentLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        const QString programs = CorvaneTest::currentHome().root() + "/programs";
        QDir().mkpath(programs);
        qputenv("CORVANE_APP_DIR", programs.toUtf8());
        const QString path = InstalledPrograms::executablePath(kAgent);
        QFile stub(path);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // Each exec replaces the process, so no shell is left between the launcher and the stub.
        // The quotes keep a path with spaces in one piece.
        stub.write("#!/bin/sh\nexec env CORVANE_TEST_CHILD=StubAgent '" +
                   QFile::encodeName(QCoreApplication::applicationFilePath()) + "'\n");
        stub.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    void TearDown() override
    {
        for (const RunningProgram& program : RunningPrograms::list())
            RunningPrograms::requestTermination(program);
        qunsetenv("CORVANE_APP_DIR");
    }
    static bool agentRuns()
    {
        const auto programs = RunningPrograms::list();
        return std::any_of(programs.begin(), programs.end(),
                           [](const RunningProgram& p) { return p.bundleIdentifier == kAgent; });
    }
};

TEST_F(AgentLaunch, WaitsOnlyUntilTheStartedAgentHasComeUp)
{
    // An agent that is already running would turn the first launch into a no-op and prove nothing.
    ASSERT_FALSE(agentRuns());
    QElapsedTimer timer;
    timer.start();
    Global::launchAgentIfNotRunning();
    EXPECT_TRUE(agentRuns());
    EXPECT_LT(timer.elapsed(), 8000);

    timer.restart();
    Global::launchAgentIfNotRunning();
    // The agent is already listed, so the second call must return quickly, and the count below
    // shows that it started no second one.
    EXPECT_LT(timer.elapsed(), 1000);
    const auto programs = RunningPrograms::list();
    EXPECT_EQ(std::count_if(programs.begin(), programs.end(),
                            [](const RunningProgram& p) { return p.bundleIdentifier == kAgent; }),
              1);
}

struct ShellCase {
    const char* name;
    QString program;
    QStringList arguments;
    QString output;
};

class GlobalShell : public testing::TestWithParam<ShellCase> {};

TEST_P(GlobalShell, GivesTheOutputLessItsLastCharacter)
{
    const ShellCase& c = GetParam();
    EXPECT_EQ(Global::shell(c.program, c.arguments), c.output);
}

// The last character goes whatever it is: "abc" gives "ab". Quotes, "$HOME" and ';' arrive
// literally because no shell reads them. Output that is not valid UTF-8 gives an empty string, as
// does a program that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Programs, GlobalShell,
    testing::Values(ShellCase{"Unterminated", "/usr/bin/printf", {"abc"}, "ab"},
                    ShellCase{"Silent", "/bin/true", {}, ""},
                    ShellCase{"ArgumentsUnchanged", "/usr/bin/printf", {"%s|%s\n", "a 'b' \"c\"", "$HOME;x"},
                              "a 'b' \"c\"|$HOME;x"},
                    ShellCase{"NotUtf8", "/usr/bin/printf", {"\\377\\376x\n"}, ""},
                    ShellCase{"Missing", "/nonexistent/program", {}, ""}),
    [](const testing::TestParamInfo<ShellCase>& info) { return info.param.name; });

TEST(GlobalBash, RunsTheCommandFoundOnThePathWithExactlyTheArguments)
{
    // printf writes "a b|c", and the final "c" is the character dropped.
    EXPECT_EQ(Global::bash("printf", {"%s|%s", "a b", "c"}), "a b|");
    EXPECT_EQ(Global::bash("no-such-command-anywhere", {}), "");
}

}  // namespace
