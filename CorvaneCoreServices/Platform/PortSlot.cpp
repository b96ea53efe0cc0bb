#include "Platform/PortSlot.h"

#include <vector>

namespace {

struct Enrolled {
    std::mutex mutex;
    std::vector<std::function<void()>> putBacks;
};

Enrolled& enrolled()
{
    static Enrolled instance;
    return instance;
}

}  // namespace

void PortSlots::enroll(std::function<void()> putBack)
{
    Enrolled& slots = enrolled();
    const std::lock_guard lock(slots.mutex);
    slots.putBacks.push_back(std::move(putBack));
}

void PortSlots::putBackAll()
{
    std::vector<std::function<void()>> putBacks;
    {
        Enrolled& slots = enrolled();
        const std::lock_guard lock(slots.mutex);
        putBacks = slots.putBacks;
    }
    // Outside the lock: the port a slot lets go of may ask for a slot itself.
    for (const auto& putBack : putBacks)
        putBack();
}
