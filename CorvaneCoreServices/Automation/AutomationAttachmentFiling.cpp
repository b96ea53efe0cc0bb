/*
 * Files mail attachments on the server, writes down the outcome and then trims the metadata to
 * what remains. One entry point files the records of a metadata file as a batch. The other files
 * chosen files, either as a new version of a document or as new documents in one folder or in one
 * each. Both use an engine of their own for the run and pass the files that were really filed to
 * the metadata step, so a failed file can be tried again.
 */
#include "AutomationSwitches/Automation.h"
#include "Automation/AutomationFilingSupport.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Session/Global.h"

#include <algorithm>

using namespace AutomationFilingSupport;

namespace {

const QString kTag = QStringLiteral("cvAI:VIEW");
const QString kAttachmentTag = QStringLiteral("AT");

// The metadata keeps what is left to file; with nothing left, the attachment
// drivers' removal ends with the clean-up of the metadata path.
void settleAttachmentMetadata(Automation& automation, const QString& metadataPath, const QStringList& filed)
{
    // The order matters: the removal runs only when keepWhatIsLeftToFile answers false, and the
    // clean-up only when the removal answers true.
    if (!keepWhatIsLeftToFile(metadataPath, filed) && automation.removeMetaDataFiles(metadataPath, kAttachmentTag))
        Global::cleanup(metadataPath, false);
}

// Gives the log text as (status, failed, successful, [file: message, ...]). Failed documents come
// first here, the reverse of the argument order of processResultofSSA.
QString printed(const FilesFilingResult& answer)
{
    QStringList messages;
    for (auto it = answer.message.cbegin(); it != answer.message.cend(); ++it)
        messages << it.key() + QStringLiteral(": ") + it.value();
    // The namespace has to be spelled out, because this function's own name hides the `printed`
    // overloads of AutomationFilingSupport. The arguments go in with a single arg() call, so a
    // "%1" inside a message is not replaced in turn.
    return QStringLiteral("(%1, %2, %3, [%4])")
        .arg(answer.status ? QStringLiteral("true") : QStringLiteral("false"),
             AutomationFilingSupport::printed(answer.failedDocuments),
             AutomationFilingSupport::printed(answer.successDocuments), messages.join(QStringLiteral(", ")));
}

// The new documents of select-and-save; each answers the files the server took.
QStringList fileInOneFolder(Automation& automation, CheckInAndCheckOutManager& engine, const QVariantMap& folderID,
                            const QStringList& selectedFiles, const QMap<QString, QJsonObject>& docprofile)
{
    // A QVariantMap enumerates its entries in key order: the first folder is that of the smallest key.
    const QString folder = folderID.isEmpty() ? QString() : folderID.first().toString();
    // The one folder serves for both folder arguments, and further entries of the map are not
    // used. An empty map gives an empty folder; the test above is needed because first() must not
    // be called on an empty map.
    const FilesFilingResult answer = engine.processfiles(selectedFiles, folder, folder, docprofile);
    automation.processResultofSSA(answer.status, answer.successDocuments, answer.failedDocuments, answer.message);
    CORVANE_LOG(QStringLiteral("processFiles: ") + printed(answer), LogLevel::Error, kAttachmentTag);
    return answer.filedFiles;
}

// Files one pair after the other and carries on after a failure, so one bad file does not hold up
// the rest. Returns the files that succeeded.
QStringList fileEachInItsFolder(Automation& automation, CheckInAndCheckOutManager& engine,
                                const QVariantMap& folderID, const QStringList& selectedFiles,
                                const QMap<QString, QJsonObject>& docprofile)
{
    // Folders pair with files by position, in the map's key order, up to the shorter of the two.
    // Each pair is filed as a single item: a batch signs out at its end, which
    // would leave every later pair without a session.
    bool allFiled = true;
    QStringList filed;
    QMap<QString, QString> messages;
    // With three folders and two files this is 2, and the third folder is unused. Files beyond the
    // last pair never enter `filed`, so the metadata step does not count them as done.
    const qsizetype pairs = std::min(folderID.size(), selectedFiles.size());
    // The keys are strings and sort as text: "1", "2" and "10" come out as "1", "10", "2", so the
    // second file goes to the folder of "10". Keys must therefore sort as text in the order of the
    // files.
    auto folder = folderID.cbegin();
    for (qsizetype position = 0; position < pairs; ++position, ++folder) {
        const QString target = folder.value().toString();
        const QString& file = selectedFiles.at(position);
        const FiledAttachment answer = engine.fileAttachment(target, target, file, docprofile);
        CORVANE_LOG(QStringLiteral("fileAttachment: %1 %2 %3")
                        .arg(file, answer.status ? QStringLiteral("true") : QStringLiteral("false"), answer.DocID),
                    LogLevel::Error, kAttachmentTag);
        if (answer.status) {
            filed << file;
        } else {
            // Keyed by file, so if the same file fails twice the later message replaces the
            // earlier one.
            messages.insert(file, answer.message);
            allFiled = false;
        }
    }
    // The single sign-out for the whole loop. It must stay after the last pair, and is skipped
    // when no pair was filed.
    if (pairs > 0)
        engine.corvaneRestAPI().LogOut(false);
    // Unequal numbers do not stop the filing; the line only records them, for example "3 folder(s)
    // for 2 file(s), 2 paired".
    if (folderID.size() != selectedFiles.size())
        CORVANE_LOG(QStringLiteral("executeSelectandSaveAttachments: %1 folder(s) for %2 file(s), %3 paired")
                        .arg(folderID.size())
                        .arg(selectedFiles.size())
                        .arg(pairs),
                    LogLevel::Info, kTag);
    // The document lists come from the engine's own members, not from the answers in the loop, so
    // every pair has to go through this same engine.
    automation.processResultofSSA(allFiled, engine.successDocumentsDic, engine.failedDocumentsDic, messages);
    return filed;
}

}  // namespace

// Files the attachments as one batch with one status: all returned ids count as successes or all
// as failures, never a mix.
void Automation::executeSaveAttachments(const QString& selected, const QString& folderID,
                                        const QString& attachmentMetaDataFileName,
                                        const QMap<QString, QJsonObject>& docprofile)
{
    CORVANE_LOG(QStringLiteral("Begin executeSaveAttachments"), LogLevel::Info, kTag);
    CheckInAndCheckOutManager engine;
    QStringList failedDocs;
    QStringList successDocs;

    // Must be read before the metadata is settled below, since that step can shorten or remove it.
    const QStringList records = readMetadataRecords(attachmentMetaDataFileName);
    const AttachmentFilingResult result = engine.processTokens(records, selected, folderID, docprofile);
    CORVANE_LOG(QStringLiteral("processTokens: (%1, %2)")
                    .arg(result.status ? QStringLiteral("true") : QStringLiteral("false"),
                         AutomationFilingSupport::printed(result.documents)),
                LogLevel::Error, kAttachmentTag);
    // Goes by the files the engine reports as filed, not by the overall status, so a batch that
    // failed in part still drops what was filed.
    settleAttachmentMetadata(*this, attachmentMetaDataFileName, result.filedFiles);

    const QStringList ids = getListOfAttachmentsName(result.documents, QStringLiteral("DocumentID"));
    if (ids.isEmpty())
        CORVANE_LOG(QStringLiteral("executeSaveAttachments: the engine filed no attachment"), LogLevel::Info, kTag);
    else if (result.status)
        successDocs = ids;
    else
        failedDocs = ids;
    // Written in every case, with both lists empty when nothing was filed. The notification is
    // narrower: three ids with a good status announce 3, no ids announce an outcome without a
    // count, and ids with a failed status announce nothing here.
    writeEmailfilingResultInPlist(failedDocs, successDocs);

    // Nothing filed is no success: a count of 0 would report a failure as one.
    if (ids.isEmpty())
        notifyOutcome(std::nullopt, Constants::Attachments());
    else if (failedDocs.isEmpty())
        notifyOutcome(successDocs.size(), Constants::Attachments());
    CORVANE_LOG(QStringLiteral("End executeSaveAttachments"), LogLevel::Info, kTag);
}

// The button decides the path. Any action other than the two known ones files nothing, and the
// metadata is then settled with an empty list.
void Automation::executeSelectandSaveAttachments(const QVariantMap& /*selected*/, const QVariantMap& folderID,
                                                 const QStringList& selectedFiles, const QString& buttonAction,
                                                 bool sameDestination, const QString& documentID,
                                                 const QString& attachmentMetaDataFileName,
                                                 const QMap<QString, QJsonObject>& docprofile)
{
    CheckInAndCheckOutManager engine;
    QStringList filed;
    if (buttonAction == Constants::newVersionButton()) {
        if (selectedFiles.isEmpty()) {
            // Without a chosen file there is nothing to file as the new version.
            writeCheckinResultInPlist(false, QString(), QString(), QStringLiteral("No file was chosen"),
                                      {CacheRecord()});
        } else {
            // Only the first chosen file becomes the new version. The list was checked for
            // emptiness beforehand because first() needs at least one element. The profile is left
            // empty here; `docprofile` is used for new documents only.
            const SavedAsNewVersion saved =
                engine.fileAttachmentasNewVersion(documentID, selectedFiles.first(), QString(), {});
            writeCheckinResultInPlist(saved.status, QString(), saved.newVersionDocID, saved.message,
                                      {CacheRecord()});
            // A version that failed stays out of `filed`, so its metadata is kept for another
            // attempt.
            if (saved.status)
                filed << selectedFiles.first();
        }
    } else if (buttonAction == Constants::newDocumentButton()) {
        // Both helpers write their result through processResultofSSA, so this branch does not
        // write one itself, unlike the one above.
        filed = sameDestination ? fileInOneFolder(*this, engine, folderID, selectedFiles, docprofile)
                                : fileEachInItsFolder(*this, engine, folderID, selectedFiles, docprofile);
    }
    settleAttachmentMetadata(*this, attachmentMetaDataFileName, filed);
}

// Ignores the status and judges by the failed documents: a single failed name makes the log line a
// warning, even if others were saved. The saved ids then appear only in the written result.
void Automation::processResultofSSA(bool /*status*/, const QList<QMap<QString, QString>>& successDocs,
                                    const QList<QMap<QString, QString>>& failedDocs,
                                    const QMap<QString, QString>& message)
{
    // Successes are reported by document id and failures by attachment name, so the two lists are
    // read with different keys.
    const QStringList ids = getListOfAttachmentsName(successDocs, QStringLiteral("DocumentID"));
    const QStringList names = getListOfAttachmentsName(failedDocs, QStringLiteral("attachmentName"));
    writeSelectandSaveResultInPlist(ids, names, message);
    if (!names.isEmpty())
        CORVANE_LOG(QStringLiteral("AT:Saving Attachments failed ") + names.join(QStringLiteral(", ")),
                    LogLevel::Warning, kTag);
    else
        CORVANE_LOG(QStringLiteral("AT:Attachments got saved successfully") + ids.join(QStringLiteral(", ")),
                    LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("End executeSelectandSaveAttachments"), LogLevel::Info, kTag);
}
