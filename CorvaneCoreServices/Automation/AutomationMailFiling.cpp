/*
 * Files the e-mails listed in a metadata file and reports the outcome. The records read from the
 * file go to the check-in engine, and the document ids it returns become the success or the
 * failure list of the result plist. Only then is the metadata file dealt with, the user notified
 * and, after a full success, the mail client told to mark the e-mails as filed.
 */
#include "AutomationSwitches/Automation.h"
#include "Automation/AutomationFilingSupport.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Session/Global.h"

using namespace AutomationFilingSupport;

namespace {

const QString kTag = QStringLiteral("cvAI:VIEW");

}  // namespace

void Automation::executeSaveEML(Mode mode, const QString& selected, const QString& folderID,
                                const QString& metaDatafileName, const QMap<QString, QJsonObject>& /*docprofile*/)
{
    CORVANE_LOG(QStringLiteral("Begin executeSaveEML"), LogLevel::Info, kTag);
    CheckInAndCheckOutManager engine;
    QStringList failedDocs;
    QStringList successDocs;

    const QStringList records = readMetadataRecords(metaDatafileName);
    // The engine's status is true only when every e-mail was filed.
    const EmailFilingResult result = engine.processTokensForSaveEML(records, selected, folderID);
    // The ids go into one list as a whole: ids 11 and 12 with a false status are both recorded as
    // failed, and the success list stays empty.
    const QStringList ids = getListOfAttachmentsName(result.documents, QStringLiteral("DocumentID"));
    if (ids.isEmpty())
        CORVANE_LOG(QStringLiteral("executeSaveEML failed in cicom"), LogLevel::Warning, kTag);
    else if (result.status)
        successDocs = ids;
    else
        failedDocs = ids;

    writeEmailfilingResultInPlist(failedDocs, successDocs);
    // The metadata file is removed only when keepWhatIsLeftToFile returns false, because the
    // removal also takes the ".corvane.dat" file beside it.
    if (!keepWhatIsLeftToFile(metaDatafileName, filedExports(result.successEmailMetaData)))
        removeMetaDataFiles(metaDatafileName);

    // A run that filed nothing is no success, even with nothing failed to name.
    if (!failedDocs.isEmpty() || ids.isEmpty()) {
        CORVANE_LOG(QStringLiteral("executeSaveEML failed "), LogLevel::Warning, kTag);
        notifyOutcome(std::nullopt, Constants::Emails());
    } else {
        notifyOutcome(successDocs.size(), Constants::Emails());
        CORVANE_LOG(QStringLiteral("executeSaveEML success "), LogLevel::Info, kTag);
        CORVANE_LOG(QStringLiteral("executeSaveEML - result success "), LogLevel::Info, kTag);
        notifyOutcome(successDocs.size(), Constants::Emails());
        if (!result.successEmailMetaData.isEmpty())
            writeEmailFilingSuccessList(result.successEmailMetaData);
        // Reached only with a true status and at least one id, so a partly filed batch is never
        // marked in the mail client.
        markEmailsAsFiled(mode, folderID);
    }
    CORVANE_LOG(QStringLiteral("End executeSaveEML"), LogLevel::Info, kTag);
}

QStringList Automation::getListOfAttachmentsName(const QList<QMap<QString, QString>>& Doclist, const QString& key)
{
    CORVANE_LOG(QStringLiteral("getListOfAttachmentsName Doclist :") + printed(Doclist), LogLevel::Info,
                QStringLiteral("AT"));
    QStringList values;
    // A record without the key still adds an empty text, so the result has one entry per record in
    // the same order. An empty result therefore means there were no records, not that the ids were
    // blank.
    for (const FilingEntry& record : Doclist)
        values << record.value(key);
    CORVANE_LOG(QStringLiteral("getListOfAttachmentsName Documents :") + values.join(QStringLiteral(", ")),
                LogLevel::Info, QStringLiteral("AT"));
    return values;
}
