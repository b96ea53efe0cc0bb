/*
 * Answers questions about the automation switches through one process-wide pointer to the flags,
 * which install() sets or clears.
 */
#include "HelperFunctions.h"

namespace {

std::atomic<const AutomationFlags*> installedFlags{nullptr};

}  // namespace

void HelperFunctions::install(const AutomationFlags* flags) { installedFlags = flags; }

bool HelperFunctions::read(std::atomic<bool> AutomationFlags::*flag)
{
    // Loaded once, so the null test and the access below use the same pointer.
    const AutomationFlags* flags = installedFlags;
    return flags && (flags->*flag).load();
}

bool HelperFunctions::isAutomationEnabled() { return read(&AutomationFlags::isAutomation); }
bool HelperFunctions::cacheDataExists() { return read(&AutomationFlags::loadCache); }
bool HelperFunctions::terminateFlagExists() { return read(&AutomationFlags::terminateApp); }
