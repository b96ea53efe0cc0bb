#include "Login/ApiHelperAccess.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<const ApiHelperAccess> g_access;

}  // namespace

void ApiHelperAccess::install(std::shared_ptr<const ApiHelperAccess> access)
{
    const std::lock_guard lock(g_mutex);
    g_access = std::move(access);
}

std::shared_ptr<const ApiHelperAccess> ApiHelperAccess::installed()
{
    const std::lock_guard lock(g_mutex);
    return g_access;
}
