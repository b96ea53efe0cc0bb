#include "Platform/PortSlot.h"

#include <vector>

namespace {

struct Enrolled {
    std::mutex mutex;
    std::vector<std::function<void()>> uninstalls;
};

Enrolled& enrolled()
{
    static Enrolled instance;
    return instance;
}

}  // namespace

void PortSlots::enroll(std::function<void()> uninstall)
{
    Enrolled& slots = enrolled();
    const std::lock_guard lock(slots.mutex);
    slots.uninstalls.push_back(std::move(uninstall));
}

void PortSlots::uninstallAll()
{
    std::vector<std::function<void()>> uninstalls;
    {
        Enrolled& slots = enrolled();
        const std::lock_guard lock(slots.mutex);
        uninstalls = slots.uninstalls;
    }
    // Outside the lock: the port a slot lets go of may ask for a slot itself.
    for (const auto& uninstall : uninstalls)
        uninstall();
}
