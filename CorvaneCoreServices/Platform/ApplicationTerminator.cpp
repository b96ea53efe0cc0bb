#include "Platform/ApplicationTerminator.h"

#include <mutex>

namespace {

std::mutex& terminatorMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ApplicationTerminator>& currentTerminator()
{
    static std::shared_ptr<ApplicationTerminator> terminator;
    return terminator;
}

}  // namespace

void ApplicationTerminator::install(std::shared_ptr<ApplicationTerminator> terminator)
{
    const std::lock_guard lock(terminatorMutex());
    currentTerminator() = std::move(terminator);
}

std::shared_ptr<ApplicationTerminator> ApplicationTerminator::installed()
{
    const std::lock_guard lock(terminatorMutex());
    return currentTerminator();
}

bool ApplicationTerminator::requestTermination()
{
    const auto terminator = installed();
    if (!terminator) {
        return false;
    }
    terminator->terminate();
    return true;
}
