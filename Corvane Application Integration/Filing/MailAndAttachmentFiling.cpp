// The filing of e-mails and attachments that a mail client hands over in a
// metadata file: the engine files them, the window tells the user what failed.
#include "Filing/FilingWindowModel.h"

#include "Automation/AutomationFilingSupport.h"
#include "Engine/MailMetadata.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const char* const kTag = "cvAI:VIEW";

void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

// Attachments are named as the dialog and the title show them, not by the files the mail client saved.
QStringList shownNames(const QStringList& fileNames)
{
    QStringList names;
    for (const QString& fileName : fileNames)
        names << MailMetadata::shownName(fileName);
    return names;
}

// One failed name between single quotes, several as their list between them.
QString failureMessage(const QStringList& names, const QString& one, const QString& several, const QString& end)
{
    return names.size() == 1 ? one + QLatin1Char('\'') + names.first() + QLatin1Char('\'') + end
                             : several + QStringLiteral(" - '") + debugDescription(names) + QLatin1Char('\'') + end;
}

}  // namespace

QStringList FilingWindowModel::getListOfAttachmentsName(const QList<FilingEntry>& Doclist)
{
    return automation.getListOfAttachmentsName(Doclist, Constants::AttachmentNameForEmailFiling());
}

void FilingWindowModel::executeSaveEML(const QString& selected, const QString& folderID,
                                       const QString& metaDatafileName, const DocumentProfile& /*docprofile*/)
{
    log(QStringLiteral("Begin executeSaveEML"));
    closeWindow();
    DATABASE = getDatabase(selected);
    FOLDERID = folderID;
    // True only when every e-mail was filed; the entries name the run's
    // failures when there were any, else what it filed.
    const EmailFilingResult result = cicom.processTokensForSaveEML(
        AutomationFilingSupport::metadataRecords(metaDatafileName), selected, folderID);
    const QStringList names = getListOfAttachmentsName(result.documents);
    if (names.isEmpty())
        log(QStringLiteral("executeSaveEML failed in cicom"), LogLevel::Warning);
    else if (!result.status)
        failedDocuments << names;
    for (const EmailMetaData& filed : result.successEmailMetaData)
        successDocuments << filed.Subject;

    settleMetaDataFiles(metaDatafileName, AutomationFilingSupport::filedExports(result.successEmailMetaData));
    // The mail side learns of every e-mail that reached the server, also in a run that failed for others.
    if (!result.successEmailMetaData.isEmpty())
        AutomationFilingSupport::writeEmailFilingSuccessList(result.successEmailMetaData);

    if (!failedDocuments.isEmpty()) {
        log(QStringLiteral("executeSaveEML failed "), LogLevel::Warning);
        stopFollowingPage();
        // The mail client marks what it handed over, the failed e-mails too: it marks nothing then.
        CorvaneAlert::showWarningMessage(failureMessage(failedDocuments,
                                                        QStringLiteral("Failed to save email message to Corvane Vell "),
                                                        QStringLiteral("Failed to save email message(s) to Corvane Vell"),
                                                        QStringLiteral(".")),
                                         QString(), AlertStyle::Informational);
    } else {
        log(QStringLiteral("executeSaveEML success "));
        if (result.status) {
            log(QStringLiteral("executeSaveEML - result success "));
            // A mail client that cannot mark them logs why; the e-mails are filed all the same.
            AutomationFilingSupport::markEmailsAsFiled(_common.getMode(), FOLDERID);
        }
    }
    log(QStringLiteral("End executeSaveEML"));
}

void FilingWindowModel::executeSaveAttachments(const QString& selected, const QString& folderID,
                                               const QString& attachmentMetaDataFileName,
                                               const DocumentProfile& docprofile)
{
    log(QStringLiteral("Begin executeSaveAttachments"));
    closeWindow();
    DATABASE = getDatabase(selected);
    FOLDERID = folderID;
    const AttachmentFilingResult result = cicom.processTokens(
        AutomationFilingSupport::metadataRecords(attachmentMetaDataFileName), selected, folderID, docprofile);
    log(QStringLiteral("executeSaveAttachments result ") + debugDescription(result.status));
    settleMetaDataFiles(attachmentMetaDataFileName, result.filedFiles);
    if (result.documents.isEmpty())
        log(QStringLiteral("executeSaveAttachments failed in cicom"), LogLevel::Warning);
    else
        (result.status ? successDocuments : failedDocuments) << shownNames(getListOfAttachmentsName(result.documents));
    reportAttachmentFailures(QStringLiteral("executeSaveAttachments"));
    log(QStringLiteral("End executeSaveAttachments"));
}

void FilingWindowModel::executeSelectandSaveAttachments(const QString& selected, const QString& folderID,
                                                        const QStringList& files, const DocumentProfile& docprofile,
                                                        const QString& attachmentMetaDataFileName)
{
    log(QStringLiteral("Begin executeSelectandSaveAttachments"));
    closeWindow();
    DATABASE = getDatabase(selected);
    FOLDERID = folderID;
    const FilesFilingResult result = cicom.processfiles(files, selected, folderID, docprofile);
    settleMetaDataFiles(attachmentMetaDataFileName, result.filedFiles);
    failedDocuments << shownNames(getListOfAttachmentsName(result.failedDocuments));
    successDocuments << shownNames(getListOfAttachmentsName(result.successDocuments));
    reportAttachmentFailures(QStringLiteral("executeSelectandSaveAttachments"));
    log(QStringLiteral("End executeSelectandSaveAttachments"));
}

void FilingWindowModel::reportAttachmentFailures(const QString& operation)
{
    if (failedDocuments.isEmpty()) {
        log(operation + QStringLiteral(" success "));
        return;
    }
    log(operation + QStringLiteral(" failed"), LogLevel::Warning);
    log(QStringLiteral("Failed documents are ") + debugDescription(failedDocuments), LogLevel::Warning);
    stopFollowingPage();
    CorvaneAlert::showWarningMessage(failureMessage(failedDocuments, QStringLiteral("Failed to upload document "),
                                                    QStringLiteral("Failed to upload documents"), QString()),
                                     QString(), AlertStyle::Informational);
}

void FilingWindowModel::settleMetaDataFiles(const QString& metadataFile, const QStringList& filed)
{
    if (AutomationFilingSupport::keepWhatIsLeftToFile(metadataFile, filed) ||
        automation.removeMetaDataFiles(metadataFile, QString::fromLatin1(kTag)))
        removeUploadCopies();
}
