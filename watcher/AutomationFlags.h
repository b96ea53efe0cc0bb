#pragma once

#include <atomic>

// The three switches the last automation corvOpen set. Written on the main
// thread, read from any thread without waiting for it.
struct AutomationFlags {
    std::atomic<bool> isAutomation{false};
    std::atomic<bool> loadCache{false};
    std::atomic<bool> terminateApp{false};
};
