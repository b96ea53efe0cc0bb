#include "UserActionWatcher.h"

#include "AgentRelauncher.h"
#include "SyncConfiguration.h"

#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <chrono>

namespace {

const QString kTag = QStringLiteral("UAW");

void log(const QString& message) { CORVANE_LOG(message, LogLevel::Info, kTag); }

}  // namespace

void UserActionWatcher::setOpenDocument(const QString& path, const FileInfo& record)
{
    const std::lock_guard lock(openDocumentsLock);
    dictOpenDocumentsList.insert(path, record);
}

QMap<QString, FileInfo> UserActionWatcher::openDocuments() const
{
    const std::lock_guard lock(openDocumentsLock);
    return dictOpenDocumentsList;
}

UserActionWatcher::Insertion UserActionWatcher::addOpenDocument(const QString& path, const FileInfo& record)
{
    const std::lock_guard lock(openDocumentsLock);
    const auto entry = dictOpenDocumentsList.find(path);
    if (entry == dictOpenDocumentsList.end()) {
        dictOpenDocumentsList.insert(path, record);
        return Insertion::Added;
    }
    if (entry->open != std::optional<bool>(false))
        return Insertion::AlreadyListed;
    *entry = record;
    entry->open = true;
    return Insertion::Reopened;
}

void UserActionWatcher::startBackgroundTaskScheduler()
{
    log(QStringLiteral("Start Backgound Task Scheduler..."));
    if (!Global::Config().EnableSchedulerUpdate()) {
        log(QStringLiteral("**Backgound Task Scheduler is disabled."));
        return;
    }
    log(QStringLiteral("Scheduling Backgound Task..."));
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(Global::Config().SchedulerInterval()));
    activity.start(interval, &UserActionWatcher::runBackgroundTask);
}

void UserActionWatcher::stopBackgroundTaskScheduler()
{
    log(QStringLiteral("Stop Backgound Task Scheduler"));
    activity.stop();
}

void UserActionWatcher::runBackgroundTask()
{
    log(QStringLiteral("~~~~~~~~~~~~~~~~~~Running Backgound Task Scheduler~~~~~~~~~~~~~~~~~~"));
    log(QStringLiteral("**Downloading config file from server ") + Global::ServerURL() + QStringLiteral("...."));
    log(QStringLiteral("**Sync config key changes with user level..."));
    if (SyncConfiguration().sync()) {
        log(QStringLiteral("**Restarting Mac Desktop apps to re-initialize config file parameters"));
        AgentRelauncher::restartMacDeskopApps();
        log(QStringLiteral("Re-initializing Mac Desktop apps..."));
        Global::Config().reInitialize();
    }
    log(QStringLiteral("*** Completed Backgound Task Scheduler ***"));
    log(QStringLiteral("~~~~~~~~~~~~~~~~~~Ending Backgound Task Scheduler~~~~~~~~~~~~~~~~~~"));
}
