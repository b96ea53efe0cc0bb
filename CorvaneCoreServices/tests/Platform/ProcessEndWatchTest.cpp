#include "Platform/ProcessEndWatch.h"

#include "Platform/ProcessProbe.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A program that ends at once (a launcher that hands a document on) may have
// ended before its watch begins: not yet reaped, its end is told all the same.
TEST(ProcessEndWatch, TellsTheEndOfAProcessThatEndedBeforeTheWatchBegan)
{
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char byte = 0;
        ::close(release[1]);
        ::_exit(::read(release[0], &byte, 1) < 0 ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    ::close(release[0]);
    const std::optional<quint64> started = ProcessProbe::startTime(child);
    ASSERT_TRUE(started.has_value());
    ::close(release[1]);
    siginfo_t ended{};
    // Waited for without reaping it: the child stays as it ended.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT), 0);

    ProcessEndWatch watch;
    bool told = false;
    QObject::connect(&watch, &ProcessEndWatch::ended, [&] { told = true; });
    EXPECT_TRUE(watch.start(child, *started));
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return told; }, 10s));
    ::waitpid(child, nullptr, 0);
}

}  // namespace
