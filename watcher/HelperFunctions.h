#pragma once

#include "AutomationFlags.h"

// What other parts of the watcher ask of the running watcher's automation
// switches. All false when no watcher runs in this process.
class HelperFunctions {
public:
    HelperFunctions() = delete;

    static bool isAutomationEnabled();
    static bool cacheDataExists();
    static bool terminateFlagExists();

    // The running watcher names its flags here for its lifetime, and none at its end.
    static void install(const AutomationFlags* flags);

private:
    static bool read(std::atomic<bool> AutomationFlags::*flag);
};
