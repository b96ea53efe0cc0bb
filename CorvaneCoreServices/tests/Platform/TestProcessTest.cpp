/*
 * Exercises TestProcess with children that are this same executable, started in one of the child
 * modes defined here. The tests follow a child from its start through its input and output to its
 * end, whether it returns, is terminated or runs past a deadline. A child that waits prints a line
 * first, and the parent waits for that line before acting, so the child is known to be running its
 * mode.
 */
#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

namespace {

// A Linux pipe holds 65536 bytes by default, so a child writing this much blocks unless its parent
// keeps draining the pipe.
constexpr int kMoreThanAPipeHolds = 300000;

}  // namespace

// Writes more than a pipe holds to each stream, then ends with status 3.
CORVANE_TEST_CHILD_MODE(printMoreThanAPipeHolds)
{
    const std::string block(kMoreThanAPipeHolds, 'x');
    // All of stdout is written before stderr begins. A parent that drained stderr to its end first
    // would leave the child stuck here.
    std::fwrite(block.data(), 1, block.size(), stdout);
    std::fwrite(block.data(), 1, block.size(), stderr);
    return 3;
}

// Answers each line of input with the line and the variable CORVANE_TEST_GREETING.
CORVANE_TEST_CHILD_MODE(answerInput)
{
    // The loop ends when the input is closed. std::endl flushes each answer, which is needed
    // because stdout is a pipe here and the parent waits for the line.
    for (std::string line; std::getline(std::cin, line);)
        std::cout << "got " << line << " " << qgetenv("CORVANE_TEST_GREETING").toStdString() << std::endl;
    return 0;
}

// Prints its first argument, then waits to be ended.
CORVANE_TEST_CHILD_MODE(echoAndWait)
{
    // value(1) gives an empty string when there is no argument, where indexing would go out of
    // range.
    std::cout << "echo " << QCoreApplication::arguments().value(1).toStdString() << std::endl;
    // Longer than any deadline in these tests, so a child that ends early was ended by its parent.
    std::this_thread::sleep_for(60s);
    return 0;
}

namespace {

std::unique_ptr<TestProcess> startChild(const char* mode, const QStringList& arguments = {})
{
    return std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), arguments,
                                         CorvaneTest::childEnvironment(mode));
}

}  // namespace

TEST(TestProcess, AChildWhoseOutputNobodyReadsStillEndsAndLeavesItAll)
{
    auto child = startChild("printMoreThanAPipeHolds");
    ASSERT_TRUE(child->started());

    // Nothing is read before this wait, so the child can finish only if its output is collected
    // meanwhile.
    ASSERT_TRUE(child->waitForExit(20s));
    EXPECT_FALSE(child->running());
    // After the end the process id reads 0, while exit code and output remain available.
    EXPECT_EQ(child->processId(), 0);
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 3);
    EXPECT_EQ(child->standardOutput().size(), kMoreThanAPipeHolds);
    EXPECT_EQ(child->standardError().size(), kMoreThanAPipeHolds);
}

TEST(TestProcess, InputReachesTheChildInItsEnvironmentAndAnEndedChildRefusesMore)
{
    QProcessEnvironment environment = CorvaneTest::childEnvironment("answerInput");
    environment.insert("CORVANE_TEST_GREETING", "hello");
    TestProcess child(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_TRUE(child.started());

    ASSERT_TRUE(child.writeInput("first\n"));
    // The line is found by its beginning and returned whole, without its line break.
    EXPECT_EQ(child.waitForLine("got", 10s), "got first hello");
    // No wait follows, so terminate must return only after the child has ended.
    child.terminate();
    EXPECT_FALSE(child.running());
    // The child's end of the pipe is gone: the write fails instead of ending the test.
    EXPECT_FALSE(child.writeInput("second\n"));
}

TEST(TestProcess, AProgramThatCannotRunIsNotStarted)
{
    // The file exists and has a script heading, but QFile creates it without execute permission,
    // so permission alone keeps it from running.
    const QString notExecutable = CorvaneTest::currentHome().home() + "/plain.txt";
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();

    // Three ways to fail: a path that does not exist, a file that may not be executed, and a bare
    // name to be looked up in PATH.
    for (const QString& program : {QStringLiteral("/nonexistent/program"), notExecutable,
                                   QStringLiteral("corvane-no-such-program")}) {
        SCOPED_TRACE(program.toStdString());
        TestProcess child(program, {});
        EXPECT_FALSE(child.started());
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.processId(), 0);
        // With no process to wait for, the wait counts as fulfilled at once.
        EXPECT_TRUE(child.waitForExit(1ms));
        EXPECT_TRUE(child.waitForLine("anything", 1ms).isEmpty());
    }
}

TEST(TestProcess, AChildEndedByASignalCrashedWithThatSignal)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*end)(TestProcess&);
        int signalNumber;
    };
    // Missing the deadline is itself an ending: waitForExit returns false and the child has been
    // killed with SIGKILL, where terminate uses SIGTERM.
    const Case cases[] = {
        {"terminated", [](TestProcess& child) { child.terminate(); }, SIGTERM},
        {"past its deadline", [](TestProcess& child) { EXPECT_FALSE(child.waitForExit(100ms)); }, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = startChild("echoAndWait", {"waiting"});
        ASSERT_EQ(child->waitForLine("echo", 10s), "echo waiting");
        ASSERT_TRUE(child->running());
        c.end(*child);
        EXPECT_FALSE(child->running());
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
        // For a crashed child the exit code holds the signal number.
        EXPECT_EQ(child->exitCode(), c.signalNumber);
    }
}

// Each child is forked while the other threads run and start theirs: each
// reads only its own streams.
TEST(TestProcess, ChildrenStartedOnSeveralThreadsKeepTheirOwnStreams)
{
    constexpr int kThreads = 4;
    const QString program = QCoreApplication::applicationFilePath();
    const QProcessEnvironment environment = CorvaneTest::childEnvironment("echoAndWait");
    // Sized up front so that each thread writes an element of its own; no lock is needed and
    // nothing is reallocated.
    std::vector<QString> lines(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is copied because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            TestProcess child(program, {QString::number(i)}, environment);
            lines[size_t(i)] = child.waitForLine("echo", 20s);
            child.terminate();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(lines[size_t(i)], QStringLiteral("echo %1").arg(i));
}
