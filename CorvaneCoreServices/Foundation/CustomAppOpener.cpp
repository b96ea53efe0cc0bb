#include "Foundation/CustomAppOpener.h"

#include <mutex>

namespace {

std::mutex& openerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CustomAppOpener>& currentOpener()
{
    static std::shared_ptr<CustomAppOpener> opener;
    return opener;
}

}  // namespace

void CustomAppOpener::install(std::shared_ptr<CustomAppOpener> opener)
{
    const std::lock_guard lock(openerMutex());
    currentOpener() = std::move(opener);
}

std::shared_ptr<CustomAppOpener> CustomAppOpener::installed()
{
    const std::lock_guard lock(openerMutex());
    return currentOpener();
}
