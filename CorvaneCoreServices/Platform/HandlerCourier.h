#pragma once

#include <functional>

// One long-lived thread of the process that runs jobs in the order they were
// posted. It is there for the moment no new thread can be made: a request that
// cannot get a thread of its own still has its completion delivered on it.
class HandlerCourier {
public:
    HandlerCourier() = delete;

    // Starts the courier's thread unless it runs; false when it cannot be started.
    static bool start();
    // Hands the job to the courier's thread; false when that thread cannot run,
    // and then the job has not run.
    static bool post(std::function<void()> job);
};
