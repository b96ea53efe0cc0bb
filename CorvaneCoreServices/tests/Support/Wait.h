#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace CorvaneTest {

// Runs the event loop until `condition` holds or the deadline passes; gives the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);

// Runs `work` on a thread of its own and gives its result, failing the test
// (and ending the process, since the thread cannot be stopped) when it has not
// returned by the deadline: a call that never releases its caller shows as
// a failure, not as a hung test.
template <typename Work>
auto completesWithin(std::chrono::milliseconds deadline, Work work) -> decltype(work())
{
    using Result = decltype(work());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    std::thread([promise, work = std::move(work)]() mutable { promise->set_value(work()); }).detach();
    if (future.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not return within " << deadline.count() << " ms";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return future.get();
}

// Runs `work` on a thread of its own while this thread runs the event loop, so
// the work may hand alerts to the main thread or send to receivers here; gives
// its result, failing the test as completesWithin does past the deadline.
template <typename Work>
auto completesWhileServingEvents(std::chrono::milliseconds deadline, Work work) -> decltype(work())
{
    auto done = std::async(std::launch::async, std::move(work));
    if (!waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, deadline)) {
        ADD_FAILURE() << "the call did not return within " << deadline.count() << " ms";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return done.get();
}

}  // namespace CorvaneTest
