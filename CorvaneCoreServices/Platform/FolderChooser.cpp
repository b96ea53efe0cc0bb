/*
 * Keeps one chooser for the whole process behind a mutex; installed() hands out a shared copy, so
 * a chooser replaced meanwhile lives on until its last user lets go.
 */
#include "Platform/FolderChooser.h"

#include <mutex>

namespace {

std::mutex& chooserMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FolderChooser>& currentChooser()
{
    static std::shared_ptr<FolderChooser> chooser;
    return chooser;
}

}  // namespace

void FolderChooser::install(std::shared_ptr<FolderChooser> chooser)
{
    const std::lock_guard lock(chooserMutex());
    currentChooser() = std::move(chooser);
}

std::shared_ptr<FolderChooser> FolderChooser::installed()
{
    const std::lock_guard lock(chooserMutex());
    return currentChooser();
}
