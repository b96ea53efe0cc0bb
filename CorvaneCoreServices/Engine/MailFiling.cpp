/*
 * Files e-mails and attachments exported by a mail client into a server folder, and saves an
 * attachment as a new version of a document. The batch methods share one pattern: startFilingRun
 * empties the two result lists, fileEmail or fileAttachment uploads each item and appends to one
 * of them, and the lists then decide the status, the returned documents and the notification.
 * Because those lists are members, runs must not overlap. The REST session is logged out once
 * after the last upload, and an export is deleted only when its upload succeeded.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/MailMetadata.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kBatchTag = QStringLiteral("cicom:email");
const QString kItemTag = QStringLiteral("cvAI:VIEW");
// The mail client's fields are cut to this many characters; the subject is not.
constexpr qsizetype kAddressLength = 96;

// Keys are matched exactly, including case, and unknown ones are ignored. A key that occurs twice
// in a token leaves its last value in the record.
void applyToRecord(EmailMetaData& record, const QString& key, const QString& value)
{
    if (key == QLatin1String("subject"))
        record.Subject = value;
    else if (key == QLatin1String("messageid"))
        record.MsgID = value;
    else if (key == QLatin1String("from"))
        record.From = value.left(kAddressLength);
    else if (key == QLatin1String("to"))
        record.To = value.left(kAddressLength);
    else if (key == QLatin1String("cc"))
        record.Cc = value.left(kAddressLength);
    else if (key == QLatin1String("bcc"))
        record.Bcc = value.left(kAddressLength);
    else if (key == QLatin1String("hasattachment"))
        record.HasAttachment = value == QLatin1String("Y");
    else if (key == QLatin1String("receivedDate"))
        record.ReceivedDate = value;
    else if (key == QLatin1String("sentDate"))
        record.SentDate = value;
}

// Only what the server took goes: a refused export stays where the mail client
// put it, named by its metadata, so that another run can file it.
void removeFiledExport(bool filed, const QString& path)
{
    if (!filed)
        return;
    // A file that is already gone is no error. A failed removal is only logged, since the document
    // is on the server by then and the filing still counts as done.
    QFile file(path);
    if (file.exists() && !file.remove())
        CORVANE_LOG(QStringLiteral("Error: ") + file.errorString(), LogLevel::Error, kItemTag);
}

// One row of the result lists. A refused item is entered with the DocumentID "0", as the server
// gave it none.
FilingEntry entry(const QString& name, const QString& documentID)
{
    return {{QStringLiteral("attachmentName"), name}, {QStringLiteral("DocumentID"), documentID}};
}

}  // namespace

// Has to come first in every batch method: entries left from an earlier run would be counted in
// the notification and could turn the new run's status to failed.
void CheckInAndCheckOutManager::startFilingRun()
{
    successDocumentsDic.clear();
    failedDocumentsDic.clear();
}

// The number shown is the count of successes in the current run, so it must be called after the
// last upload.
void CheckInAndCheckOutManager::notifyFiled(const QString& what)
{
    helper.showDetailedNotificationAlert(true,
                                         Constants::SuccessfullySaved() + QLatin1Char(' ') +
                                             QString::number(successDocumentsDic.size()) + QLatin1Char(' ') + what,
                                         QString());
}

// The record grows pair by pair and is uploaded the moment "emailfilePath" is met, so that pair
// has to follow the ones it depends on. From "subject=A;emailfilePath=/x.eml;cc=B" the e-mail is
// filed with its subject but without the cc.
EmailFilingResult CheckInAndCheckOutManager::processTokensForSaveEML(const QStringList& tokens,
                                                                     const QString& selected,
                                                                     const QString& folderID)
{
    startFilingRun();
    EmailFilingResult result;
    bool attempted = false;
    for (const QString& token : tokens) {
        // Declared inside the loop so that no field of one e-mail carries over into the next
        // token's.
        EmailMetaData record;
        for (const MailMetadata::Pair& pair : MailMetadata::pairsOf(token)) {
            // Tested before the check for a value, because the message ID is taken from the token
            // and not from this pair's value.
            if (pair.key == QLatin1String("mailHeaders")) {
                // The headers hold ";" and "=" themselves: the whole token is searched.
                record.MsgID = getMessageIDfromHeader(token);
            } else if (!pair.value) {
                continue;
            } else if (pair.key == QLatin1String("emailfilePath")) {
                record.EmlFilePath = *pair.value;
                attempted = true;
                if (fileEmail(selected, folderID, record.EmlFilePath, record))
                    result.successEmailMetaData.append(record);
            } else {
                applyToRecord(record, pair.key, *pair.value);
            }
        }
    }
    // One logout for the whole batch, and none when no token named a file, since then nothing was
    // uploaded.
    if (attempted)
        m_corvaneRestAPI.LogOut(false);
    // An empty run is not a success here: at least one e-mail must be filed and none refused.
    result.status = failedDocumentsDic.isEmpty() && !successDocumentsDic.isEmpty();
    // The documents are one list or the other, never both. With three e-mails filed and one
    // refused, the result holds just the refused entry, while successEmailMetaData still has the
    // three and the notification counts them.
    result.documents = result.status ? successDocumentsDic : failedDocumentsDic;
    if (!successDocumentsDic.isEmpty()) {
        notifyFiled(Constants::Emails());
        CORVANE_LOG(QStringLiteral("processTokensForSaveEML status true and documents count > 0"), LogLevel::Info,
                    kBatchTag);
    } else {
        CORVANE_LOG(QStringLiteral("processTokensForSaveEML status false or documents count = 0"), LogLevel::Info,
                    kBatchTag);
    }
    return result;
}

// Returns the text between the angle brackets of the message ID header, without the brackets, or
// an empty string when no spelling of the header yields one.
QString CheckInAndCheckOutManager::getMessageIDfromHeader(const QString& mailHeader)
{
    CORVANE_LOG(QStringLiteral("***Begin getMessageIDfromHeader"), LogLevel::Info, kItemTag);
    QString id;
    // The search is case-sensitive, hence the list of spellings. They are tried in this order and
    // the first that yields an ID ends the loop.
    for (const char* name : {"Message-ID:", "Message-Id:", "Message-id:", "Message-iD:"}) {
        CORVANE_LOG(QStringLiteral("Looking for %1...").arg(QLatin1String(name)), LogLevel::Info, kItemTag);
        // The carriage return must stand directly before the name, so the name inside a line of
        // text does not match.
        const QString header = QLatin1Char('\r') + QLatin1String(name);
        const qsizetype at = mailHeader.lastIndexOf(header);
        // Skips a spelling that is absent, or one whose name ends the text and leaves nothing to
        // read.
        if (at < 0 || at + header.size() >= mailHeader.size())
            continue;
        CORVANE_LOG(QStringLiteral("Found %1. Extracting ID from header...").arg(QLatin1String(name)),
                    LogLevel::Info, kItemTag);
        const QString rest = mailHeader.mid(at + header.size());
        const qsizetype open = rest.indexOf(QLatin1Char('<'));
        const qsizetype close = rest.indexOf(QLatin1Char('>'));
        // Needs at least one character between the brackets. In " <a1.b2>" open is 1 and close is
        // 7, so five characters are taken from position 2; in " <>" close is 2, which is not
        // beyond open + 1, and the next spelling is tried.
        if (open < 0 || close <= open + 1)
            continue;
        id = rest.mid(open + 1, close - open - 1);
        CORVANE_LOG(QStringLiteral("***MessageID - ") + id, LogLevel::Info, kItemTag);
        break;
    }
    CORVANE_LOG(QStringLiteral("***End getMessageIDfromHeader"), LogLevel::Info, kItemTag);
    return id;
}

// The file path comes from the record alone; the two unnamed parameters have no effect. The
// outcome is both returned and added to the run's lists under the e-mail's subject.
bool CheckInAndCheckOutManager::fileEmail(const QString& /*selected*/, const QString& folderID,
                                          const QString& /*metaDatafileName*/, const EmailMetaData& metaData)
{
    CORVANE_LOG(QStringLiteral("Begin fileEmail"), LogLevel::Info, kItemTag);
    const CheckInResult uploaded =
        m_corvaneRestAPI.UploadEML(folderID, metaData.EmlFilePath, QString(), metaData.EmlFilePath, metaData);
    if (uploaded.status)
        successDocumentsDic.append(entry(metaData.Subject, uploaded.checkInDocID));
    else
        failedDocumentsDic.append(entry(metaData.Subject, QStringLiteral("0")));
    // Must follow the upload, which is given this path. The same holds in fileAttachment and
    // fileAttachmentasNewVersion.
    removeFiledExport(uploaded.status, metaData.EmlFilePath);
    CORVANE_LOG(QStringLiteral("End fileEmail"), LogLevel::Info, kItemTag);
    return uploaded.status;
}

// A token may hold several "attachment" pairs, and each is filed on its own with the same profile.
// A refusal does not stop the rest.
AttachmentFilingResult CheckInAndCheckOutManager::processTokens(const QStringList& tokens, const QString& selected,
                                                                const QString& folderID,
                                                                const DocumentProfile& docprofile)
{
    startFilingRun();
    AttachmentFilingResult result;
    bool attempted = false;
    for (const QString& token : tokens) {
        for (const MailMetadata::Pair& pair : MailMetadata::pairsOf(token)) {
            // Pairs with another key, without "=" or with an empty path are passed over; they
            // count neither as a success nor as a failure.
            if (pair.key != QLatin1String("attachment") || !pair.value || pair.value->isEmpty())
                continue;
            attempted = true;
            const FiledAttachment filed = fileAttachment(selected, folderID, *pair.value, docprofile);
            CORVANE_LOG(QStringLiteral("processTokens result ") + debugDescription(filed.status) +
                            QLatin1Char(' ') + filed.DocID,
                        LogLevel::Info, kBatchTag);
            if (filed.status)
                result.filedFiles << *pair.value;
        }
    }
    if (attempted)
        m_corvaneRestAPI.LogOut(false);
    if (!successDocumentsDic.isEmpty())
        notifyFiled(Constants::Attachments());
    // Differs from processTokensForSaveEML: a run that found no attachment has no failure, so its
    // status is true and its documents are empty.
    result.status = failedDocumentsDic.isEmpty();
    CORVANE_LOG(result.status && !successDocumentsDic.isEmpty()
                    ? QStringLiteral("processTokens status true and documents count > 0")
                    : QStringLiteral("processTokens status false or documents count = 0"),
                LogLevel::Info, kBatchTag);
    result.documents = result.status ? successDocumentsDic : failedDocumentsDic;
    return result;
}

// Works on plain paths instead of tokens, and returns both lists side by side, so a partly
// successful run can be reported in full.
FilesFilingResult CheckInAndCheckOutManager::processfiles(const QStringList& files, const QString& selected,
                                                          const QString& folderID, const DocumentProfile& docprofile)
{
    startFilingRun();
    FilesFilingResult result;
    // Stays true for an empty list of files; a single refusal below turns it false for good.
    result.status = true;
    for (const QString& path : files) {
        const FiledAttachment filed = fileAttachment(selected, folderID, path, docprofile);
        CORVANE_LOG(QStringLiteral("processfiles result ") + debugDescription(filed.status) + QLatin1Char(' ') +
                        filed.DocID,
                    LogLevel::Info, kBatchTag);
        if (filed.status) {
            result.filedFiles << path;
        } else {
            result.status = false;
            // Keyed by the full path that was passed in, so the caller can match each message to
            // its file.
            result.message.insert(path, filed.message);
        }
    }
    if (!files.isEmpty())
        m_corvaneRestAPI.LogOut(false);
    result.successDocuments = successDocumentsDic;
    result.failedDocuments = failedDocumentsDic;
    // One filed document is announced by its name, several by their number. With none filed there
    // is no notification at all.
    if (successDocumentsDic.size() == 1) {
        const QString name = successDocumentsDic.first().value(QStringLiteral("attachmentName"));
        helper.showDetailedNotificationAlert(true, MailMetadata::shownName(name),
                                             Constants::SuccessfullySavedAsNewDocument());
    } else if (successDocumentsDic.size() > 1) {
        notifyFiled(Constants::Attachments());
    }
    CORVANE_LOG(successDocumentsDic.isEmpty() ? QStringLiteral("processfiles status false or documents count = 0")
                                              : QStringLiteral("processfiles status true and documents count > 0"),
                LogLevel::Info, kBatchTag);
    return result;
}

FiledAttachment CheckInAndCheckOutManager::fileAttachment(const QString& /*selected*/, const QString& folderID,
                                                          const QString& attachmentFileName,
                                                          const DocumentProfile& docprofile)
{
    CORVANE_LOG(QStringLiteral("Begin fileAttachment"), LogLevel::Info, kItemTag);
    // The list entries use the file name without its folder, with the "_corv_" marker still in it;
    // processfiles strips that through shownName when it shows the name.
    const QString name = QFileInfo(attachmentFileName).fileName();
    // attachmentOwnName is empty for a file without the marker, so the upload then gets no
    // separate name.
    const CheckInResult uploaded =
        m_corvaneRestAPI.UploadAsNewDocument(folderID, QString(), attachmentFileName, QString(), true,
                                             MailMetadata::attachmentOwnName(name), docprofile, true);
    if (uploaded.status)
        successDocumentsDic.append(entry(name, uploaded.checkInDocID));
    else
        failedDocumentsDic.append(entry(name, QStringLiteral("0")));
    removeFiledExport(uploaded.status, attachmentFileName);
    CORVANE_LOG(QStringLiteral("End fileAttachment"), LogLevel::Info, kItemTag);
    return {uploaded.status, uploaded.checkInDocID, uploaded.errorDescription};
}

// Stands apart from the batch methods: it leaves the two run lists alone, tells the user of a
// failure as well as of a success, and logs out itself.
SavedAsNewVersion CheckInAndCheckOutManager::fileAttachmentasNewVersion(const QString& documentId,
                                                                        const QString& attachmentFileName,
                                                                        const QString& fileDescr,
                                                                        const DocumentProfile& docprofile)
{
    CORVANE_LOG(QStringLiteral("Begin fileAttachmentasNewVersion"), LogLevel::Info, kItemTag);
    const NewVersionResult uploaded = m_corvaneRestAPI.UploadDocumentAsNewVersion(
        documentId, attachmentFileName, QString(), true, fileDescr, docprofile, true);
    if (uploaded.status) {
        helper.showDetailedNotificationAlert(true, fileDescr, Constants::SuccessfullySavedAsNewVersion());
        CORVANE_LOG(QStringLiteral("Saved selected attachment as new version"), LogLevel::Info, kItemTag);
    } else {
        CorvaneAlert::showWarningMessage(
            QStringLiteral("Failed to save document as new version - '") + fileDescr + QLatin1Char('\''), QString(),
            AlertStyle::Informational);
    }
    m_corvaneRestAPI.LogOut(false);
    removeFiledExport(uploaded.status, attachmentFileName);
    CORVANE_LOG(QStringLiteral("End fileAttachmentasNewVersion"), LogLevel::Info, kItemTag);
    return {uploaded.status, uploaded.newVersionDocID, uploaded.message};
}
