#include "Launch/LaunchContext.h"

#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    LaunchArguments launch;
    std::optional<QString> downloadFolder;
};

State& state()
{
    static State shared;
    return shared;
}

}  // namespace

void LaunchContext::setLaunchArguments(const LaunchArguments& launch)
{
    const std::lock_guard lock(state().mutex);
    state().launch = launch;
}

QStringList LaunchContext::arguments()
{
    const std::lock_guard lock(state().mutex);
    return state().launch.arguments;
}

QString LaunchContext::openURL()
{
    const std::lock_guard lock(state().mutex);
    return state().launch.openURL;
}

QMap<QString, QString> LaunchContext::getOutputParameters()
{
    return {};
}

std::optional<QString> LaunchContext::selectedDirectoryforDocumentDownload()
{
    const std::lock_guard lock(state().mutex);
    return state().downloadFolder;
}

void LaunchContext::setSelectedDirectoryforDocumentDownload(const std::optional<QString>& folder)
{
    const std::lock_guard lock(state().mutex);
    state().downloadFolder = folder;
}
