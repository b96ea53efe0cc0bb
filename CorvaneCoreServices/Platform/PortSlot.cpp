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
    Enrolled& all = enrolled();
    const std::lock_guard lock(all.mutex);
    all.putBacks.push_back(std::move(putBack));
}

void PortSlots::putBackAll()
{
    std::vector<std::function<void()>> putBacks;
    {
        Enrolled& all = enrolled();
        const std::lock_guard lock(all.mutex);
        putBacks = all.putBacks;
    }
    // Outside the lock: the port a slot lets go of may ask for a slot itself.
    for (const auto& putBack : putBacks)
        putBack();
}
