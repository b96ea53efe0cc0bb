#include "Foundation/SessionStateSource.h"

#include <mutex>

namespace {

struct Installation {
    std::mutex mutex;
    std::shared_ptr<const SessionStateSource> source;
};

Installation& installation()
{
    static Installation instance;
    return instance;
}

} // namespace

void SessionStateSource::install(std::shared_ptr<const SessionStateSource> source)
{
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    current.source = std::move(source);
}

std::shared_ptr<const SessionStateSource> SessionStateSource::installed()
{
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    return current.source;
}
