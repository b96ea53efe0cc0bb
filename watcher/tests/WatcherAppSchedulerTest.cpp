/*
 * Checks the timing of IntervalThread with real sleeps.
 */
#include "IntervalThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WatcherAppScheduler, RunsOneIntervalAfterTheStartAndThenOncePerInterval)
{
    std::atomic<int> runs{0};
    std::atomic<Clock::duration> firstRunAfter{};
    const Clock::time_point start = Clock::now();
    IntervalThread scheduler;
    scheduler.start(200ms, [&] {
        // Only the run that finds the counter at zero stores its time.
        if (runs++ == 0)
            firstRunAfter = Clock::now() - start;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs, 0);
    std::this_thread::sleep_for(600ms);
    scheduler.stop();
    EXPECT_GE(firstRunAfter.load(), 200ms);
    // About 700 ms allow runs at 200, 400 and 600 ms; one more or less is tolerated.
    EXPECT_GE(runs, 2);
    EXPECT_LE(runs, 4);
}

TEST(WatcherAppScheduler, AStopEndsTheWaitAtOnce)
{
    std::atomic<int> runs{0};
    IntervalThread scheduler;
    // With an hour's interval, a stop that waited it out would be unmistakable.
    scheduler.start(1h, [&] { ++runs; });
    const Clock::time_point before = Clock::now();
    scheduler.stop();
    EXPECT_LT(Clock::now() - before, 100ms);
    EXPECT_EQ(runs, 0);
}

}  // namespace
