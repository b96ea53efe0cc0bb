/*
 * Saves a file to the server as a new document or as a new version, then settles what the save
 * leaves behind on this machine and on the server. A save notes the identity of its files before
 * the upload, sends a snapshot where one can be taken, and afterwards asks for removal only
 * against those identities. For a save made from a checked-out document, the server's record of
 * who holds it decides whether it is released, and that outcome decides what happens to its cached
 * row. The row is marked before the upload starts, so its state and last action describe a save in
 * progress. Release comes before cleanup, because the cleanup needs its outcome.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kNewDocumentTag = QStringLiteral("CICOM:ND");
const QString kNewVersionTag = QStringLiteral("CICOM:NV");

// Text form of the action, for the calls that take it as a string. The new-version path passes it
// too, when it looks up the checkout and when it opens the result.
QString saveAsNewDocument()
{
    return rawValue(NotificationAction::saveasnewdocument);
}

// Passes the last action alone, so the current state that markUploading wrote is not part of this
// update.
void writeLastAction(const QString& docid, PersistentAction action)
{
    PersistentController::updatePersistent(docid, {{rawValue(PersistentAttribute::lastaction), rawValue(action)}});
}

// Sends state and last action in one update, so the two are written together. New versions go
// through here as well and get the same uploading state; only the last action tells the two kinds
// of save apart.
void markUploading(const QString& docid, PersistentAction action)
{
    PersistentController::updatePersistent(
        docid, {{rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::uploadingAsNewDocument)},
                {rawValue(PersistentAttribute::lastaction), rawValue(action)}});
}

// "Report (copy).pdf" shows as "Report.pdf"; a name with nothing before its "(" stays whole.
QString pdfDisplayName(const QString& fileDescription)
{
    const QFileInfo described(fileDescription);
    const QString name = described.fileName();
    // The last bracket counts, so only the final bracketed part is dropped: in "Plan (v2)
    // (copy).pdf" it stands at index 10, the stem is "Plan (v2)" and the result "Plan (v2).pdf".
    const qsizetype bracket = name.lastIndexOf(QLatin1Char('('));
    if (bracket < 0)
        return name;
    const QString stem = name.left(bracket).trimmed();
    return stem.isEmpty() ? name : stem + QLatin1Char('.') + described.suffix();
}

// The name a notice shows for a file: the one it was saved under, else its own.
QString noticeName(const QString& savedName, const QString& path)
{
    // An empty saved name, or one that ends in a slash, has no file name part and falls back to
    // the path.
    const QString name = QFileInfo(savedName).fileName();
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

// Name and extension are used only as a pair: "Plan" with "docx" gives "Plan.docx", while a
// profile that lacks either one gives the file description unchanged.
QString uploadDisplayName(const DocumentProfile& docProfile, const QString& fileDescr)
{
    const QJsonObject profile = docProfile.value(QStringLiteral("doc_profile"));
    const QString name = profile.value(QStringLiteral("name")).toString();
    const QString extension = profile.value(QStringLiteral("extension")).toString();
    return name.isEmpty() || extension.isEmpty() ? fileDescr : name + QLatin1Char('.') + extension;
}

// Reads a cache value as text only if it holds a string. A missing value or one of another type
// comes back empty, so a caller needs just one isEmpty test.
QString text(const std::optional<QVariant>& value)
{
    return value && value->typeId() == QMetaType::QString ? value->toString() : QString();
}

}  // namespace

// Uploads a file as a new document and then cleans up by kind: a normal save may release and
// remove the checked-out source, a PDF save leaves that source alone and removes only the files
// made for it. The result carries the server's answer to the upload; a refused release of the
// source or a failed opening afterwards does not change it.
SavedAsNewDocument CheckInAndCheckOutManager::saveAsNewDocOrPDFAction(const QStringList& arguments,
                                                                      const QString& uploadfilePath,
                                                                      const QString& selected,
                                                                      const QString& folderID,
                                                                      const QString& fileName, bool pdfAction,
                                                                      const DocumentProfile& docprofile,
                                                                      const QString& fileNameWithExtension)
{
    CORVANE_LOG(QStringLiteral("Begin SaveAsNewDocOrPDFAction"), LogLevel::Info, kNewDocumentTag);
    const PersistentAction action = pdfAction ? PersistentAction::saveasnewpdfdocument
                                              : PersistentAction::saveasnewdocument;
    markUploading(selected, action);
    // Read first: the upload may remove the side file that names the source.
    const QString checkedOutPath = getCheckOutDocumentPath(arguments);
    // A PDF save keeps the source empty because its branch below releases nothing.
    const QString source = pdfAction ? QString() : sourceDocumentOf(checkedOutPath);
    // The third argument is optional; a shorter list gives an empty path instead of an index out
    // of range.
    const QString handedOver = arguments.size() > 2 ? arguments.at(2) : QString();
    // The files as this save takes them: one saved again meanwhile stays.
    const std::optional<FileSnapshot> sent = FileSnapshot::take(uploadfilePath);
    // Both identities must be taken before the upload. Taken afterwards, they would describe a
    // file the user saved during the upload, and that newer file would then pass as the one
    // already sent.
    const std::optional<FileIdentity> checkedOutSent = FileIdentity::of(checkedOutPath);
    const std::optional<FileIdentity> handedOverSent = FileIdentity::of(handedOver);
    // Without a snapshot the live file is sent, and the removal further down gets no identity to
    // compare with.
    const CheckInResult uploaded =
        m_corvaneRestAPI.UploadAsNewDocument(folderID, QString(), sent ? sent->path() : uploadfilePath, QString(),
                                             false, fileName, docprofile, !pdfAction);
    apiResultProccessing(QString(), uploaded.state, saveAsNewDocument(), uploaded.errorDescription,
                         uploaded.errorCode, true, noticeName(fileNameWithExtension, uploadfilePath), false);
    // State and status are separate answers, and both must be good before any local file is
    // touched.
    if (uploaded.state == ApiReturnState::Success && uploaded.status) {
        CORVANE_LOG(QStringLiteral("Uploaded new document successfully"), LogLevel::Info, kNewDocumentTag);
        removeIfUnchanged(uploadfilePath, sent ? std::optional(sent->source()) : std::nullopt);
        if (!pdfAction) {
            CORVANE_LOG(QStringLiteral("Not a PDF Action"), LogLevel::Info, kNewDocumentTag);
            // The source id found before the upload is handed on, since the side file it may have
            // come from need not exist any more.
            finishNewDocumentFromSource(source, checkedOutPath, checkedOutSent, handedOver, handedOverSent,
                                        uploaded.checkInDocID);
        } else {
            writeLastAction(selected, PersistentAction::saveasnewpdfdocument);
            CORVANE_LOG(QStringLiteral("Is a PDF Action"), LogLevel::Info, kNewDocumentTag);
            showUploadStatus(true, fileNameWithExtension, true);
            removeIfUnchanged(handedOver, handedOverSent);
        }
    } else {
        CORVANE_LOG(QStringLiteral("saveAsNewDocOrPDFAction failed"), LogLevel::Warning, kNewDocumentTag);
        showUploadStatus(uploaded.status, fileNameWithExtension, false);
    }
    CORVANE_LOG(QStringLiteral("End executeSaveAction"), LogLevel::Info, kNewDocumentTag);
    // Reached after success and failure alike, so an automation run gets the error text of a
    // failed upload too.
    ifAutomationThenUpdateAutomationPlist(uploaded.status, uploaded.errorDescription, uploadfilePath,
                                          uploaded.checkInDocID);
    writeLastAction(selected, action);
    return {uploaded.status, uploaded.checkInDocID, uploaded.message, uploaded.errorDescription};
}

// Follows a successful upload that was not a PDF: releases the source, opens the new document,
// then cleans up. The release is tried even if the path turns out not to be cached, because that
// test guards only the removal of files.
void CheckInAndCheckOutManager::finishNewDocumentFromSource(const QString& source, const QString& checkedOutPath,
                                                            const std::optional<FileIdentity>& checkedOutSent,
                                                            const QString& handedOver,
                                                            const std::optional<FileIdentity>& handedOverSent,
                                                            const QString& newDocID)
{
    const SourceReleaseResult released = unlockAndCheckinPreviousDoc(true, source);
    // With no id there is nothing to open, but the cleanup below still has to run.
    if (!newDocID.isEmpty())
        executeOpenDocumentAction(newDocID, saveAsNewDocument());
    // For a path the cache does not know, the method ends here: the file at that path and the
    // handed-over file both stay where they are.
    if (!PersistentController::doPathExistsInCache(checkedOutPath)) {
        CORVANE_LOG(QStringLiteral("Local file, so skipping cleanup for ") + checkedOutPath, LogLevel::Info,
                    kNewDocumentTag);
        return;
    }
    CORVANE_LOG(QStringLiteral("Checked out file, so calling cleanup for ") + checkedOutPath, LogLevel::Info,
                kNewDocumentTag);
    // The release outcome goes along because a refused release must keep the source's row.
    removeSourceCopy(source, checkedOutPath, checkedOutSent, released.outcome);
    removeIfUnchanged(handedOver, handedOverSent);
}

// Asks the server who holds the source and releases it if that is the signed-in user. With a false
// status or an empty id the server is not asked, and the result keeps its default values.
CheckInAndCheckOutManager::SourceReleaseResult
CheckInAndCheckOutManager::unlockAndCheckinPreviousDoc(bool status, const QString& sourceDocID)
{
    CORVANE_LOG(QStringLiteral("Begin unlockAndCheckinPreviousDoc"), LogLevel::Info, kTag);
    SourceReleaseResult result;
    if (status && sourceDocID.isEmpty()) {
        CORVANE_LOG(QStringLiteral("No source document for the checked-out path, so not calling Unlock or replace..."),
                    LogLevel::Info, kTag);
    } else if (status) {
        CORVANE_LOG(QStringLiteral("unlockAndCheckinPreviousDoc status is true"), LogLevel::Info, kTag);
        CORVANE_LOG(QStringLiteral("calling Unlock or replace..."), LogLevel::Info, kTag);
        // The record is read just before the release, so the decision rests on who holds the
        // document after the upload, not on what was known before it.
        const CheckedOutRecord facts =
            checkIfDocumentIsAlreadyCheckedOut(sourceDocID, rawValue(NotificationAction::unlockFail));
        result = releaseIfHeld(sourceDocID, facts);
        if (result.outcome == SourceRelease::NotHeld)
            CORVANE_LOG(QStringLiteral("Doc is not checked out so not calling Unlock or replace..."),
                        LogLevel::Info, kTag);
    }
    CORVANE_LOG(QStringLiteral("End unlockAndCheckinPreviousDoc"), LogLevel::Info, kTag);
    return result;
}

// Finds the document a checked-out file belongs to, first through the cache rows for its full
// path, then through the side file next to it. An empty result means no source is known, and
// unlockAndCheckinPreviousDoc then makes no server call.
QString CheckInAndCheckOutManager::sourceDocumentOf(const QString& checkedOutPath)
{
    if (checkedOutPath.isEmpty())
        return QString();
    const PersistentRecords tracked =
        PersistentController::getAllRecordsFor(rawValue(PersistentAttribute::fullfilepath), {checkedOutPath});
    // The first row with a usable id wins; rows whose id is missing, empty or not text are passed
    // over.
    for (const CacheRecord& record : tracked.data) {
        const QString docid = text(record.value(rawValue(PersistentAttribute::documentid)));
        if (!docid.isEmpty())
            return docid;
    }
    // Side files lie only in the checkout folder; another folder's file of the same name names nothing.
    const QString checkout = Global::getDownloadDirectory();
    // Compared as directories, not as strings, so a trailing slash in the configured folder does
    // not make the same place look different.
    if (QDir(QFileInfo(checkedOutPath).absolutePath()) != QDir(checkout))
        return QString();
    QString docid;
    Global::ReadPRF(Global::existingProfileSideFilePath(checkout, checkedOutPath), docid);
    // Trimmed so that a line break or space around the id does not become part of it, and so that
    // a blank side file counts as no source.
    return docid.trimmed();
}

// Turns the checkout record into one of four outcomes: Unknown when the lookup failed, NotHeld
// when the signed-in user does not hold the document, else Released or Refused by the server's
// answer. Only the last two involve a release call.
CheckInAndCheckOutManager::SourceReleaseResult CheckInAndCheckOutManager::releaseIfHeld(const QString& docid,
                                                                                        const CheckedOutRecord& facts)
{
    // This test has to come first. heldBySignedInUser is also false after a failed lookup, so
    // without it a lookup error would be reported as NotHeld and its error text lost.
    if (facts.state != ApiReturnState::Success)
        return {SourceRelease::Unknown, facts.errorDescription};
    if (!heldBySignedInUser(facts))
        return {SourceRelease::NotHeld, QString()};
    const EngineStatus released = releaseAfterUpload(docid);
    // The message travels with either outcome; replaceSourceByNewVersion reports it to its caller
    // when the release was refused.
    return {released.status ? SourceRelease::Released : SourceRelease::Refused, released.message};
}

// True only for a successful lookup that shows a checkout under the current user id. Case is
// ignored, so "JDOE" matches "jdoe"; a checkout by anyone else gives false and is therefore left
// untouched by releaseIfHeld.
bool CheckInAndCheckOutManager::heldBySignedInUser(const CheckedOutRecord& facts)
{
    return facts.state == ApiReturnState::Success && facts.status &&
           facts.InUseBy.compare(Global::UserID(), Qt::CaseInsensitive) == 0;
}

// Removes the local copy of a source and settles its row according to how the release went. It
// expects the release to have been tried already and does not try it again.
void CheckInAndCheckOutManager::removeSourceCopy(const QString& docid, const QString& filePath,
                                                 const std::optional<FileIdentity>& sent, SourceRelease release)
{
    using Release = CheckInSettlement::Release;
    // A refused release keeps the row with the failure it recorded, for the user to finish.
    const Release outcome = sourceReleaseOutcome(release);
    // No identity was taken for the copy, so there is nothing to compare a file on disk with, and
    // no file is removed.
    if (!sent) {
        // No copy to remove: only the row of a released source goes.
        if (!docid.isEmpty() && outcome != Release::Refused)
            PersistentController::deleteRecord(docid);
        return;
    }
    // The release callback only hands back the outcome decided above. Calling the server from it
    // would release the same document a second time.
    settleCheckIn({.docid = docid,
                   .workingPath = filePath,
                   .sent = *sent,
                   .release = [outcome] { return outcome; },
                   .ifNotReleased = CheckInSettlement::IfNotReleased::FinishKeepingRow});
}

// Uploads a file as a new version of an existing document. A PDF version leaves the checked-out
// original alone, since its edits are not on the server; any other version takes the original's
// place, so the source is released, the new version opened and the old copy cleaned up. For that
// second kind, the upload is journaled beforehand if the document has a row and both files could
// be identified.
SavedAsNewVersion CheckInAndCheckOutManager::saveNewVersionOrPDFVersion(const QString& _documentID, bool pdfAction,
                                                                        const DocumentProfile& docprofile,
                                                                        const QString& fileDescription,
                                                                        const QString& originalFilePath,
                                                                        const QString& tempfilePath)
{
    CORVANE_LOG(QStringLiteral("Begin saveNewVersionOrPDFVersion"), LogLevel::Info, kNewVersionTag);
    CORVANE_LOG(QStringLiteral("saveNewVersionOrPDFVersion temp checkOutDocumentPath ") + tempfilePath +
                    QStringLiteral(" original ") + originalFilePath,
                LogLevel::Debug, kNewVersionTag);
    const PersistentAction action = pdfAction ? PersistentAction::saveasnewpdfversion
                                              : PersistentAction::saveasnewversion;
    // Read before the upload and used after it: releaseIfHeld decides from this record whether the
    // document was held by the signed-in user when the save began.
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(_documentID, saveAsNewDocument());
    CORVANE_LOG(QStringLiteral("Checking Unlock permission..."), LogLevel::Info, kNewVersionTag);
    const AllowedResult permission = m_corvaneRestAPI.IsUnLockAllowed(_documentID);
    // Removed after the upload only where unlocking is allowed, and only while it is still what was sent.
    const bool deleteTempFile = permission.state == ApiReturnState::Success && permission.allowed;
    CORVANE_LOG(QStringLiteral("Upload document - ") + _documentID + QStringLiteral(" as new version... "),
                LogLevel::Info, kNewVersionTag);
    markUploading(_documentID, action);
    const std::optional<FileSnapshot> sent = FileSnapshot::take(tempfilePath);
    // This is the identity of the temp file itself as the snapshot found it, so it can be compared
    // with that path later. Without a snapshot it stays empty.
    const std::optional<FileIdentity> tempSent = sent ? std::optional(sent->source()) : std::nullopt;
    // Taken before the upload, so that edits saved to the original while the upload runs make it
    // differ from what was sent.
    const std::optional<FileIdentity> originalSent = FileIdentity::of(originalFilePath);
    // The new version stands for the checked-out copy (a PDF of it does not): a check-in of that copy cut
    // off here asks the server for these bytes before it sends the copy again.
    const bool journaled =
        !pdfAction && sent && originalSent && PersistentController::isDocumentIDExistsInCache(_documentID);
    // All four conditions are needed: a journal entry records the original's identity and the
    // snapshot's path, and it belongs to a document the cache already has.
    if (journaled) {
        if (const Journaled recorded =
                journalUpload(_documentID, *originalSent, sent->path(), CheckInStateMachine::Form::Version);
            !recorded.ok) {
            helper.showDetailedNotificationAlert(false, QFileInfo(originalFilePath).fileName(), recorded.failure);
            // Leaves before anything is sent. An upload without its journal entry could not be
            // recognised after an interruption, and the same bytes might be sent twice.
            return {false, QString(), recorded.failure};
        }
    }
    const NewVersionResult uploaded = m_corvaneRestAPI.UploadDocumentAsNewVersion(
        _documentID, sent ? sent->path() : tempfilePath, QString(), false, fileDescription, docprofile, !pdfAction);
    // Sits ahead of the branches so that it sees each upload result, with the state and error code
    // that tell what kind of failure it was.
    forgetRefusedUpload(_documentID, uploaded.state, uploaded.errorCode);
    // Starts out as the failure answer, with the error description as its message. The failure
    // branch leaves it so; the two success branches replace it.
    SavedAsNewVersion result{uploaded.status, uploaded.newVersionDocID, uploaded.errorDescription};
    if (uploaded.state != ApiReturnState::Success || !uploaded.status) {
        CORVANE_LOG(QStringLiteral("saveNewVersionOrPDFVersion failed ") + uploaded.errorDescription,
                    LogLevel::Warning, kNewVersionTag);
        // Told as every other refused upload is. The checked-out document's row
        // keeps its own state: its copy holds edits the server still lacks.
        const QString shown = pdfAction ? pdfDisplayName(fileDescription) : QFileInfo(originalFilePath).fileName();
        // If neither the description nor the original path yields a name, the notice shows the
        // formatted document id instead of a blank.
        apiResultProccessing(QString(), uploaded.state,
                             rawValue(pdfAction ? NotificationAction::saveasnewpdfversion
                                                : NotificationAction::saveasnewversion),
                             uploaded.errorDescription, uploaded.errorCode, true,
                             shown.isEmpty() ? getFormattedDocid(_documentID) : shown, false);
    } else if (pdfAction) {
        writeLastAction(_documentID, PersistentAction::saveasnewpdfversion);
        CORVANE_LOG(QStringLiteral("Pdf Action"), LogLevel::Info, kNewVersionTag);
        helper.showNotificationMessage(QStringLiteral("Successfully created new version PDF file"),
                                       pdfDisplayName(fileDescription));
        // The checked-out original still holds edits the server does not have: its own check-in sends them.
        removeIfUnchanged(tempfilePath, tempSent);
        result = {true, uploaded.newVersionDocID, uploaded.message};
    } else {
        CORVANE_LOG(QStringLiteral("Not a PDF Action"), LogLevel::Info, kNewVersionTag);
        // As the check-in's upload: the row first, so a run that finds the release step trusts it.
        if (journaled) {
            markUploadedAsNewVersion(_documentID, *originalSent);
            CheckInStateMachine::move(_documentID, CheckInStateMachine::State::Uploaded);
        }
        if (deleteTempFile)
            removeIfUnchanged(tempfilePath, tempSent);
        // From here the result no longer speaks of the upload alone: a refused release or a failed
        // opening turns it to false although the new version is on the server.
        result = replaceSourceByNewVersion(_documentID, facts, uploaded.newVersionDocID, originalFilePath,
                                           originalSent, tempfilePath, action);
        removeIfUnchanged(tempfilePath, tempSent);
    }
    CORVANE_LOG(QStringLiteral("Logging out"), LogLevel::Info, kNewVersionTag);
    // Must stay behind the branches, because releasing the source and opening the new version
    // still need the session.
    m_corvaneRestAPI.LogOut(false);
    CORVANE_LOG(QStringLiteral("saveNewVersionOrPDFVersion status: ") + debugDescription(result.status) +
                    QStringLiteral(" message") + result.message,
                LogLevel::Info, kNewVersionTag);
    // Reports the final result, so for a version that is not a PDF an automation run also learns
    // of a failed release or opening.
    ifAutomationThenUpdateAutomationPlist(result.status, result.message, originalFilePath, result.newVersionDocID);
    writeLastAction(_documentID, action);
    return result;
}

// Completes a new version that stands for the checked-out copy: release the source, open the new
// version unless the release was refused, then clean up the original. It works from the checkout
// record the caller read before the upload.
SavedAsNewVersion CheckInAndCheckOutManager::replaceSourceByNewVersion(const QString& docid,
                                                                       const CheckedOutRecord& facts,
                                                                       const QString& newVersionDocID,
                                                                       const QString& originalFilePath,
                                                                       const std::optional<FileIdentity>& originalSent,
                                                                       const QString& tempfilePath,
                                                                       PersistentAction action)
{
    SavedAsNewVersion result;
    const SourceReleaseResult released = releaseIfHeld(docid, facts);
    // Only a refusal stops the opening. Unknown and NotHeld go on to open the new version, just as
    // Released does.
    if (released.outcome == SourceRelease::Refused) {
        CORVANE_LOG(QStringLiteral("Unlock or replace = false"), LogLevel::Info, kNewVersionTag);
        // The new id is returned even with a false status, since the version does exist on the
        // server.
        result = {false, newVersionDocID, released.message};
    } else {
        CORVANE_LOG(released.outcome == SourceRelease::Released
                        ? QStringLiteral("Unlock or replace = true")
                        : QStringLiteral("doc not checked so no Unlock, but opening doc"),
                    LogLevel::Info, kNewVersionTag);
        const OpenDecisionResult opened = executeOpenDocumentAction(newVersionDocID, saveAsNewDocument());
        result = {opened.status, newVersionDocID, opened.message};
    }
    writeLastAction(docid, action);
    CORVANE_LOG(QStringLiteral("cleanup original file : ") + originalFilePath +
                    QStringLiteral(" cleanup temp file:") + tempfilePath,
                LogLevel::Info, kNewVersionTag);
    // Runs after a refusal too; the outcome passed along is what keeps the row in that case.
    removeSourceCopy(docid, originalFilePath, originalSent, released.outcome);
    return result;
}

// Uploads a single file that has no source document to release, then removes it for good. The file
// stays if the upload failed, if no snapshot could be taken, or during component testing.
SavedAsNewDocument CheckInAndCheckOutManager::uploadDocument(const QString& filePath, const QString& folderID,
                                                             const QString& fileDescr,
                                                             const QString& /*fileNameWithExtension*/,
                                                             const DocumentProfile& docProfile,
                                                             bool showNotification)
{
    CORVANE_LOG(QStringLiteral("Begin UploadDocument:") + filePath, LogLevel::Info, kTag);
    const std::optional<FileSnapshot> sent = FileSnapshot::take(filePath);
    const CheckInResult uploaded =
        uploadDocumentFrom(sent ? sent->path() : filePath, folderID, fileDescr, docProfile, showNotification);
    // The snapshot is part of the condition because the removal below needs its identity; a file
    // sent straight from its own path is therefore kept.
    if (!Automation::CheckIfComponentTesting() && uploaded.state == ApiReturnState::Success && uploaded.status &&
        sent) {
        CORVANE_LOG(QStringLiteral("remove file:") + filePath, LogLevel::Info, kTag);
        // No document id and no release step are given, so this settles the file alone.
        settleCheckIn({.workingPath = filePath,
                       .sent = sent->source(),
                       .fileEnd = CheckInSettlement::FileEnd::RemovePermanently});
    } else {
        CORVANE_LOG(QStringLiteral("component testing not removing file:") + filePath, LogLevel::Info, kTag);
    }
    CORVANE_LOG(QStringLiteral("End UploadDocument:") + debugDescription(uploaded.status) + QLatin1Char(' ') +
                    uploaded.checkInDocID,
                LogLevel::Info, kTag);
    return {uploaded.status, uploaded.checkInDocID, uploaded.message, uploaded.errorDescription};
}

// Does the upload and its notices but leaves the file on disk to the caller. The path may be that
// of a snapshot, which is why the notices use the description and the profile name and not the
// path.
CheckInResult CheckInAndCheckOutManager::uploadDocumentFrom(const QString& uploadPath, const QString& folderID,
                                                            const QString& fileDescr,
                                                            const DocumentProfile& docProfile, bool showNotification)
{
    const CheckInResult uploaded = m_corvaneRestAPI.UploadAsNewDocument(folderID, QString(), uploadPath, QString(),
                                                                         false, fileDescr, docProfile, true);
    apiResultProccessing(QString(), uploaded.state, saveAsNewDocument(), uploaded.errorDescription,
                         uploaded.errorCode, showNotification, fileDescr, false);
    showUploadStatus(uploaded.status, uploadDisplayName(docProfile, fileDescr), false);
    return uploaded;
}

// Speaks only of success; a false status shows nothing here. Both callers give the upload result
// to apiResultProccessing first. The argument may be a full path or a bare name, as only its file
// name part is shown.
void CheckInAndCheckOutManager::showUploadStatus(bool status, const QString& filePath, bool pdfAction)
{
    const QString tag = QStringLiteral("CICOM:ND");
    CORVANE_LOG(QStringLiteral("Begin showUploadStatus"), LogLevel::Info, tag);
    if (status)
        helper.showDetailedNotificationAlert(true, QFileInfo(filePath).fileName(),
                                             pdfAction ? QStringLiteral("Successfully created new PDF")
                                                       : QStringLiteral("Successfully uploaded document"));
    CORVANE_LOG(QStringLiteral("End showUploadStatus"), LogLevel::Info, tag);
}
