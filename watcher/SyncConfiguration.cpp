/*
 * Refreshes the user's settings in two steps, a download and then a merge, that pass nothing to
 * each other but the file on disk. A failed download ends the run before the merge. The merge
 * picks its source through rootLevelPath, refuses one without keys, and lets mergeKeys edit the
 * user's map inside ConfigurationFile::modify. Callers get only a bool; the reason for a failure
 * goes to the log.
 */
#include "SyncConfiguration.h"

#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/ConfigurationFile.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("UAW:SYN");
const QString kGlobalTag = QStringLiteral("CRE:GBL");

// The default argument for `where` is evaluated at each call, so the log shows the calling line
// and not this wrapper.
void log(const QString& message, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

// The server's file as the last download left it, else the administrator's.
QString rootLevelPath()
{
    const QString serverCopy = Global::getServerConfigurationFilePath().rootConfigPath;
    return QFileInfo::exists(serverCopy) ? serverCopy : Global::getRootlevelConfigurationFilePath().rootConfigPath;
}

}  // namespace

bool SyncConfiguration::sync()
{
    log(QStringLiteral("Begin Sync"));
    log(QStringLiteral("Downloading config files..."));
    if (!download()) {
        log(QStringLiteral("End Sync"));
        return false;
    }
    log(QStringLiteral("Downloaded successfully"));
    const bool merged = syncConfigfiles();
    log(merged ? QStringLiteral("Succesfully synched with user level config file")
               : QStringLiteral("Failed to synch with user level config file"),
        merged ? LogLevel::Info : LogLevel::Warning);
    log(QStringLiteral("End Sync"));
    // True needs both the download and the merge to succeed; the background task restarts the
    // agents only then.
    return merged;
}

bool SyncConfiguration::download()
{
    log(QStringLiteral("Begin download"));
    CorvaneRestApiServices facade(URLSession::shared());
    const StatusResult result = facade.downloadConfig();
    if (result.status)
        log(QStringLiteral("Succesfully downloaded com.corvane.configuration.plist file"), LogLevel::Info, kGlobalTag);
    else
        log(QStringLiteral("Failed to download com.corvane.configuration.plist - ") + result.errorDescription,
            LogLevel::Error, kGlobalTag);
    log(QStringLiteral("End download"));
    return result.status;
}

bool SyncConfiguration::syncConfigfiles()
{
    log(QStringLiteral("Begin Sync"));
    const QString rootPath = rootLevelPath();
    if (!QFileInfo::exists(rootPath)) {
        log(QStringLiteral("Return  :: ") + rootPath + QStringLiteral(" doesn't exists"), LogLevel::Debug, kGlobalTag);
        return false;
    }
    // A user without settings gets the defaults first, so that the merge below has a user's file
    // to work on.
    if (!Global::isUserSettingsAvailable())
        Global::copyDefaultSettings();
    log(QStringLiteral("Get User level config file and Root level config file..."));
    // An empty key set would take every key out of the user's file.
    const ConfigurationFile::Contents root = ConfigurationFile::read(rootPath);
    if (root.state != ConfigurationFile::State::Read || root.values.isEmpty()) {
        log(QStringLiteral("The root level config file ") + rootPath + QStringLiteral(" holds no key; nothing synced"),
            LogLevel::Warning, kGlobalTag);
        return false;
    }
    // The merge runs as modify's callback on the map modify hands it, and a non-empty string
    // returned from modify means failure.
    const QString error = ConfigurationFile::modify(Global::getConfigurationFilePath(), [&root](QVariantMap& user) {
        mergeKeys(user, root.values);
        log(QStringLiteral("Saving newly added keys into User level config file"));
    });
    if (!error.isEmpty()) {
        log(QStringLiteral("Unable to sync root level config file with user level config file"), LogLevel::Warning,
            kGlobalTag);
        return false;
    }
    log(QStringLiteral("Successfully synced root level config file with user level config file"), LogLevel::Info,
        kGlobalTag);
    log(QStringLiteral("End Sync"));
    return true;
}

// With user {A:1, B:2} and root {B:9, C:3}, the first loop adds C:3 and keeps B:2, and the second
// removes A, leaving {B:2, C:3}. Only top-level keys are compared, so a nested dictionary under a
// shared key stays wholly the user's.
void SyncConfiguration::mergeKeys(QVariantMap& user, const QVariantMap& root)
{
    for (auto entry = root.cbegin(); entry != root.cend(); ++entry) {
        if (user.contains(entry.key()))
            continue;
        log(QStringLiteral("Adding missing keys [") + entry.key() + QStringLiteral("] into User level config file"));
        user.insert(entry.key(), entry.value());
    }
    for (auto entry = user.begin(); entry != user.end();) {
        if (root.contains(entry.key())) {
            ++entry;
            continue;
        }
        log(QStringLiteral("Removing keys [") + entry.key() +
            QStringLiteral("] in User level config file which are removed from config file in DMS"));
        // erase gives the entry after the removed one, so the iterator is stepped by hand only for
        // a key that stays.
        entry = user.erase(entry);
    }
}
