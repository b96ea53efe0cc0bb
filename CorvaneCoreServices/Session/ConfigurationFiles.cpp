/*
 * Finds the configuration plist and the EMM manifest in their two places, the administrators'
 * originals and the user's copies under Application Support, and copies an original across when
 * the user has none. The copy functions first check source and target, then let userTarget()
 * create the folders and copyIntoPlace() do the copying and logging. The manifest check has a side
 * effect: it deletes an outdated user manifest so that the copy after it finds the place free. The
 * readers lay values from the plist over built-in defaults, so a missing file or key still gives a
 * usable answer. Nothing is cached here, and each call looks at the disk again.
 */
#include "Session/Global.h"

#include "Foundation/Constants.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileTimes.h"
#include "Platform/Folders.h"
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kConfigurationFileName = QStringLiteral("com.corvane.configuration.plist");
const QString kConfigurationBackupFileName = QStringLiteral("com.corvane.configuration_bkup.plist");
const QString kManifestFileName = QStringLiteral("VellforMac_EMM.xml");
// Default for `attachmentFilenameFormat`, kept when the plist gives no "Attachment Filename
// Format". The braces are part of the text and are not filled in here.
const QString kDefaultAttachmentFilenameFormat =
    QStringLiteral("{cvProfileDescription}({cvProfileDocNum}.{cvProfileVersion}).{cvProfileExtension}");

// The source for copyDefaultSettings(). It must stay the same path as the first one
// getRootlevelConfigurationFilePath() gives, which is put together separately from the same folder
// and name.
QString administratorsConfigurationFile()
{
    return Folders::productSupport() + QStringLiteral("/Configuration/") + kConfigurationFileName;
}

QString administratorsManifest() { return Folders::scriptFolder() + '/' + kManifestFileName; }

// Creates "<Application Support>/Corvane/<subfolder>" and gives the target's path in it; errors
// are left to the copy that follows.
QString userTarget(const QString& subfolder, const QString& fileName)
{
    const QString product = Folders::userApplicationSupport() + QStringLiteral("/Corvane");
    QDir().mkpath(product);
    const QString folder = product + '/' + subfolder;
    QDir().mkpath(folder);
    // The path comes back whether or not the folders could be made. A caller must not take a
    // result as proof that the folder exists.
    return folder + '/' + fileName;
}

// A copy that lost the race against another program's counts as done: the
// target is whole, since every copy links a finished file into place.
bool copyIntoPlace(const QString& source, const QString& target, const QString& failureText)
{
    const AtomicFile::CopyResult result =
        AtomicFile::copyWithoutReplacing(source, target, PropertyList::kConfigurationFileMode);
    // Of the copy's outcomes, `Failed` alone gives false. The rest share the success message
    // below, so that line in the log does not prove that this process wrote the file.
    if (result.outcome == AtomicFile::CopyOutcome::Failed) {
        CORVANE_LOG(failureText + result.error, LogLevel::Error, "");
        return false;
    }
    CORVANE_LOG(QStringLiteral("Successfully copied %1 as %2").arg(source, target), LogLevel::Debug, kTag);
    return true;
}

RootLevelConfigKeys defaultRootLevelConfigKeys()
{
    // The values are matched to the members of RootLevelConfigKeys by position. Several are
    // strings, so swapping two of them would still compile and put a default under the wrong key.
    return {Constants::FirmID(),
            Constants::DefaultMarking,
            Constants::FiledToCorvaneVell(),
            kDefaultAttachmentFilenameFormat,
            Global::Login_redirect_URL,
            true};
}

}  // namespace

// Puts the path together without touching the disk, so the file may not exist. The folder part
// must agree with userTarget("Configuration", ...) in copyDefaultSettings(); otherwise the copy
// would land where isUserSettingsAvailable() does not look.
QString Global::getConfigurationFilePath()
{
    CORVANE_LOG(QStringLiteral("Begin getConfigurationFilePath"), LogLevel::Info, kTag);
    const QString path = Folders::userApplicationSupport() + QStringLiteral("/Corvane/Configuration/") +
                         kConfigurationFileName;
    CORVANE_LOG(QStringLiteral("**Returning user config file path..."), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("End getConfigurationFilePath"), LogLevel::Debug, kTag);
    return path;
}

// Tests for existence alone. A damaged or empty file counts as available too, and its contents are
// judged later by the functions that read it.
bool Global::isUserSettingsAvailable()
{
    CORVANE_LOG(QStringLiteral("**Begin isUserSettingsAvailable"), LogLevel::Info, kTag);
    const QString path = getConfigurationFilePath();
    if (!QFileInfo::exists(path)) {
        CORVANE_LOG(QStringLiteral("**Return :: %1 doesn't exists").arg(path), LogLevel::Debug, kTag);
        return false;
    }
    CORVANE_LOG(QStringLiteral("**End isUserSettingsAvailable"), LogLevel::Info, kTag);
    return true;
}

// Gives the user a first configuration file from the administrators' one. The answer is false when
// there is no source, when the user's file is already there and when the copy fails; true means
// that the target is in place.
bool Global::copyDefaultSettings()
{
    CORVANE_LOG(QStringLiteral("**Begin copyDefaultSettings"), LogLevel::Info, kTag);
    const QString source = administratorsConfigurationFile();
    if (!QFileInfo::exists(source)) {
        CORVANE_LOG(QStringLiteral("Return  :: %1 doesn't exists").arg(source), LogLevel::Debug, kTag);
        return false;
    }
    // Creates the folders before the check for an existing file, so they are there afterwards even
    // when the copy is refused.
    const QString target = userTarget(QStringLiteral("Configuration"), kConfigurationFileName);
    // An existing user file is the configuration: asking to copy over it is a failure.
    if (QFileInfo::exists(target)) {
        CORVANE_LOG(QStringLiteral("Error while retriving data from configuration plist file ::- %1 already exists")
                        .arg(target),
                    LogLevel::Error, "");
        return false;
    }
    // The target can still appear between the check above and this call. The copy does not replace
    // it, and copyIntoPlace() then reports success, whereas a file found by the check is reported
    // as an error.
    if (!copyIntoPlace(source, target, QStringLiteral("Error while retriving data from configuration plist file ::- ")))
        return false;
    CORVANE_LOG(QStringLiteral("**End copyDefaultSettings"), LogLevel::Info, kTag);
    return true;
}

QVariantMap Global::getDataFromConfigurationFile()
{
    return ConfigurationFile::readWithAlert(getConfigurationFilePath());
}

QVariantMap Global::getDataFromRootConfigFile(const QString& file) { return ConfigurationFile::readWithAlert(file); }

// Names the administrators' configuration file and its backup in the same folder. The paths are
// built without checking either file.
RootlevelConfigurationFilePath Global::getRootlevelConfigurationFilePath()
{
    CORVANE_LOG(QStringLiteral("Begin getRootlevelConfigurationFilePath"), LogLevel::Info, kTag);
    const QString folder = Folders::productSupport() + QStringLiteral("/Configuration/");
    return {folder + kConfigurationFileName, folder + kConfigurationBackupFileName};
}

// The same pair of names as getRootlevelConfigurationFilePath(), but in a "Server" folder below
// the user's own configuration. Both pairs are returned in the order main file, backup.
RootlevelConfigurationFilePath Global::getServerConfigurationFilePath()
{
    const QString folder = Folders::userApplicationSupport() + QStringLiteral("/Corvane/Configuration/Server/");
    return {folder + kConfigurationFileName, folder + kConfigurationBackupFileName};
}

// Starts from the built-in defaults and overwrites them key by key, so the result is complete on
// every path. With no user file to be had, or with a file that cannot be read, the caller gets the
// plain defaults and no other sign of failure than the log.
RootLevelConfigKeys Global::getRootLevelConfigKeys()
{
    RootLevelConfigKeys keys = defaultRootLevelConfigKeys();
    if (!ConfigurationFile::ensureUserFile())
        return keys;
    const ConfigurationFile::Contents contents = ConfigurationFile::readRootLevel();
    // The state for a plist whose top level is not a dictionary is not in this list. It goes on to
    // the reads below, where a key that is not found keeps its default.
    if (contents.state == ConfigurationFile::State::Missing ||
        contents.state == ConfigurationFile::State::Unreadable ||
        contents.state == ConfigurationFile::State::NotPropertyList) {
        // An empty error text is replaced here, so the log line has a cause in it for a missing
        // file too.
        CORVANE_LOG(QStringLiteral("Error while retriving data from configuration plist file ::- ") +
                        (contents.error.isEmpty() ? QStringLiteral("the file does not exist") : contents.error),
                    LogLevel::Error, kTag);
        return keys;
    }
    const QVariantMap& values = contents.values;
    // Each key falls back on its own. If the file holds "FirmID" but not "Mark Emails as Filed",
    // `firmID` comes from the file while `enableMarkFiling` stays at Constants::DefaultMarking.
    keys.firmID = PlistValue::stringValue(values, QStringLiteral("FirmID")).value_or(keys.firmID);
    keys.enableMarkFiling =
        PlistValue::booleanValue(values, QStringLiteral("Mark Emails as Filed")).value_or(keys.enableMarkFiling);
    keys.filingStatusTag =
        PlistValue::stringValue(values, QStringLiteral("Filing Status")).value_or(keys.filingStatusTag);
    keys.attachmentFilenameFormat = PlistValue::stringValue(values, QStringLiteral("Attachment Filename Format"))
                                        .value_or(keys.attachmentFilenameFormat);
    keys.chromeBrowserCallback =
        PlistValue::stringValue(values, QStringLiteral("Chrome Browser Authentication Callback"))
            .value_or(keys.chromeBrowserCallback);
    keys.fileConversation = PlistValue::booleanValue(values, QStringLiteral("File all emails in conversation"))
                                .value_or(keys.fileConversation);
    return keys;
}

// Must name the same folder as userTarget("Add-in Configuration", ...) in copy_EMM_Manifest(),
// since isUserManifestSettingsAvailable() checks and deletes at this path.
QString Global::getManifestFilePath()
{
    CORVANE_LOG(QStringLiteral("Begin getManifestFilePath"), LogLevel::Info, kTag);
    return Folders::userApplicationSupport() + QStringLiteral("/Corvane/Add-in Configuration/") + kManifestFileName;
}

// Tells whether the user's manifest can stay in use, and deletes it when the administrators' one
// is newer. Calling it as a plain question can therefore remove a file; copy_EMM_Manifest() relies
// on that to bring in the new version.
bool Global::isUserManifestSettingsAvailable()
{
    CORVANE_LOG(QStringLiteral("**Begin isUserManifestSettingsAvailable"), LogLevel::Info, kTag);
    const QString path = getManifestFilePath();
    if (!QFileInfo::exists(path)) {
        CORVANE_LOG(QStringLiteral("**Return :: %1 doesn't exists").arg(path), LogLevel::Debug, kTag);
        return false;
    }
    // Both sets of times are needed for the comparison. If either cannot be had, for instance
    // because there is no administrators' manifest, the user's file is kept.
    const std::optional<FileTimes> user = FileTimes::of(path);
    const std::optional<FileTimes> administrators = FileTimes::of(administratorsManifest());
    if (user && administrators) {
        CORVANE_LOG(QStringLiteral("UserConfigCreationDate: %1 DefaultConfigCreationDate: %2")
                        .arg(user->creation.toString(Qt::ISODateWithMs),
                             administrators->creation.toString(Qt::ISODateWithMs)),
                    LogLevel::Debug, kTag);
        CORVANE_LOG(QStringLiteral("UserConfigModificationDate: %1 DefaultConfigModificationDate: %2")
                        .arg(user->modification.toString(Qt::ISODateWithMs),
                             administrators->modification.toString(Qt::ISODateWithMs)),
                    LogLevel::Debug, kTag);
        // Both dates must be strictly older. A user file created on day 1 and changed on day 2
        // gives way to an original created on day 3 and changed on day 4. Had the user file been
        // changed on day 5, it would stay, as it would with equal dates.
        if (user->creation < administrators->creation && user->modification < administrators->modification) {
            // The old file has to go first, because copyIntoPlace() does not replace an existing
            // target.
            QFile::remove(path);
            CORVANE_LOG(QStringLiteral("**Return :: %1 old file. overwriting manifest file").arg(path),
                        LogLevel::Debug, kTag);
            return false;
        }
    }
    CORVANE_LOG(QStringLiteral("**End isUserManifestSettingsAvailable"), LogLevel::Info, kTag);
    return true;
}

bool Global::copy_EMM_Manifest()
{
    CORVANE_LOG(QStringLiteral("**Begin copy_EMM_Manifest"), LogLevel::Info, kTag);
    // This call comes before the target is used, since it also clears away an outdated manifest.
    // True from it means there is nothing to copy, which counts as success here, unlike in
    // copyDefaultSettings().
    if (isUserManifestSettingsAvailable()) {
        CORVANE_LOG(QStringLiteral("EMM manifest file already exists"), LogLevel::Info, kTag);
        CORVANE_LOG(QStringLiteral("**End copy_EMM_Manifest"), LogLevel::Info, kTag);
        return true;
    }
    const QString source = administratorsManifest();
    if (!QFileInfo::exists(source)) {
        CORVANE_LOG(QStringLiteral("Return  :: %1 doesn't exists").arg(source), LogLevel::Debug, kTag);
        return false;
    }
    const QString target = userTarget(QStringLiteral("Add-in Configuration"), kManifestFileName);
    if (!copyIntoPlace(source, target, QStringLiteral("Error while retriving data from EMM manifest file ::- ")))
        return false;
    CORVANE_LOG(QStringLiteral("**End copy_EMM_Manifest"), LogLevel::Info, kTag);
    return true;
}
