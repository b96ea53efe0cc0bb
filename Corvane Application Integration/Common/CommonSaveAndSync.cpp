// Putting a saved file over the server's copy while the document stays checked out.
#include "Common/Common.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FileIdentity.h"
#include "Platform/GuardedRemoval.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("cvAI:CMMN:SSYNC");

void log(const QString& message, LogLevel level = LogLevel::Debug,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

}  // namespace

void Common::saveAndSync()
{
    log(QStringLiteral("Begin saveAndSync"));
    if (count() >= 4) {
        log(QStringLiteral("SyncfileName : ") + *argument(2));
        if (!syncDocument(*argument(2), *argument(3)))
            log(QStringLiteral("Save and Sync failed"), LogLevel::Warning);
    } else {
        log(QStringLiteral("Invalid parameters"), LogLevel::Warning);
    }
    log(QStringLiteral("End saveAndSync"));
}

bool Common::syncDocument(const QString& SyncfileName, const QString& originalFilePath)
{
    log(QStringLiteral("**Begin syncDocument"));
    log(QStringLiteral("SyncfileName : ") + SyncfileName);
    const std::optional<FileIdentity> saved = FileIdentity::settled(SyncfileName);
    const QString copy = createTemporaryCopy(SyncfileName);
    if (copy == QLatin1String("fileAccessError")) {
        // The user was shown the folder-permission prompt; the request to end returns here.
        ApplicationTerminator::requestTermination();
        return false;
    }
    log(QStringLiteral("tempfilePath : ") + copy);
    QString sideFileText;
    Global::ReadPRF(Global::profileSideFilePath(Global::getDownloadDirectory(), SyncfileName), sideFileText);
    bool result = false;
    if (saved && FileIdentity::of(SyncfileName) != saved) {
        // Saved again while it was copied: the copy may hold part of each save.
        log(QStringLiteral("**The saved file changed while it was copied. Ignoring save and sync"));
    } else if (sideFileText.isEmpty()) {
        log(QStringLiteral("**No .PRF file. Ignoring save and sync"));
        // Brought to the front with the product title and one OK button.
        CorvaneAlert::showWarningMessage(Constants::SaveAndSyncWarningMessage(), QString(), AlertStyle::Warning);
    } else {
        result = cicom.saveAndSync(sideFileText.trimmed(), copy, originalFilePath, QFileInfo(SyncfileName).fileName());
        // A failed sync keeps the saved file: its changes are not on the server;
        // nor do those of a save during the sync go with it.
        if (result && saved) {
            log(QStringLiteral("cleanup..."));
            // Asking for the download directory also refreshes the setting.
            Global::getDownloadDirectory();
            GuardedRemoval::remove(SyncfileName, *saved, Global::PermanentlyDelete());
        }
        Automation().writeCheckinResultInPlist(result, QString(), QString(), QString(), {CacheRecord{}});
    }
    log(QStringLiteral("**End syncDocument"));
    return result;
}
