/*
 * Sends a checked-out document's saved content to the server while the document stays in work, and
 * also uploads a copy as a new version or logs out. saveAndSync passes its checks, claims the
 * document, takes a snapshot, journals it and replaces the server's original; saveAndSyncSuccess
 * then locks the document and settles what later change tests compare with. The order matters: the
 * identity of the tracked copy is taken before the snapshot, and the journal is written before
 * anything is sent. Server results carry both a state, whether the call itself worked, and a
 * status, whether the wish was granted, and the two are tested separately.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kSyncTag = QStringLiteral("CICOM:SnS");

QString saveAsNewVersion()
{
    return rawValue(NotificationAction::saveasnewversion);
}

// Only the JSON number 1 counts. A missing field, true or the text "1" is not a double and answers
// false.
bool isDeclaredRecord(const QJsonObject& profile)
{
    const QJsonValue declared = profile.value(QStringLiteral("declared"));
    return declared.isDouble() && declared.toDouble() == 1.0;
}

// The state becomes synced either way; success or failure of the sync shows only in currentstatus.
void recordSynced(const QString& docid, bool synced)
{
    PersistentController::updatePersistent(
        docid, {{rawValue(PersistentAttribute::lastaction), rawValue(PersistentAction::saveandsync)},
                {rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::synced)},
                {rawValue(PersistentAttribute::currentstatus),
                 rawValue(synced ? Persistentresult::success : Persistentresult::temporaryfailed)}});
}

// Two names of one file, through links or a different spelling of the path included.
bool sameFile(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a file that does not exist, so without the test for empty two
    // different missing files would pass as one.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return a == b || (!canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath());
}

}  // namespace

// Answers true only when the server took the content and the lock that follows succeeded as well.
// The returns before the replace, and the one for a failed call, leave out recordSynced and the
// cleanup, so the temp file is not removed here on those roads.
bool CheckInAndCheckOutManager::saveAndSync(const QString& docid, const QString& tempFilePath,
                                            const QString& originalFilePath, const QString& fileDescription)
{
    CORVANE_LOG(QStringLiteral("Begin getCheckOutDocumentPath"), LogLevel::Info, kSyncTag);
    const CheckedOutRecord facts =
        checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::saveandsync));
    if (facts.state != ApiReturnState::Success) {
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    // Tested before the check-out status, so a declared record gets its own message even when it
    // is not checked out.
    if (isDeclaredRecord(facts.docProfile)) {
        CORVANE_LOG(QStringLiteral("Document is declared as record"), LogLevel::Info, QStringLiteral("CICOM:CO"));
        showSaveAndSyncStatus(false, Constants::DeclaredAsRecordSaveAndSyncFailed(), QString());
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    if (!facts.status) {
        helper.showDetailedNotificationAlert(
            false, fileDescription, QStringLiteral("Save and sync failed-Unable to sync changes due to conflicts."));
        CORVANE_LOG(QStringLiteral("SaveAndSync Document is not checkedout"), LogLevel::Info, kSyncTag);
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    CORVANE_LOG(QStringLiteral("SaveAndSync isDocumentCheckedOut true"), LogLevel::Info, kSyncTag);
    // A check-in of the copy under way now would send what the sync sends.
    const CheckInJournal::Claim claim(docid);
    // The claim is a local of this function, so it is still there while the snapshot, the upload
    // and the settlement run. A refused claim ends the sync before any of them.
    if (!claim.held()) {
        showSaveAndSyncStatus(false, CheckInJournal::HeldElsewhereMessage, QString());
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    // What the sync puts on the server is the tracked copy as it stands now; a
    // save from here on is for a later sync or check-in.
    const std::optional<FileIdentity> covered = FileIdentity::settled(originalFilePath);
    const QString action = rawValue(NotificationAction::saveandsync);
    // The upload reads from sent->path(), not from the temp file. When both paths name one file, a
    // save between the two steps leaves covered older than the bytes sent; the next change test
    // then sees a difference and does not miss the save.
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, tempFilePath, action);
    if (!sent) {
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    // A run cut off before the reply leaves this record: the next check-in of the copy asks the server
    // whether it holds these bytes before it sends them again.
    if (covered) {
        // Without a settled identity there is nothing to journal and the upload goes ahead without
        // a record. When there is one but the journal cannot be written, the sync stops here, with
        // nothing sent.
        if (const Journaled journaled = journalUpload(docid, *covered, sent->path(), CheckInStateMachine::Form::Sync);
            !journaled.ok) {
            showSaveAndSyncStatus(false, journaled.failure, QString());
            CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
            return false;
        }
    }
    const StatusMessageResult replaced =
        replaceOriginalFrom(docid, sent->path(), tempFilePath, fileDescription, facts.docProfile, action);
    // Called for every outcome and ahead of the return below, so that a failed call reaches it as
    // well as a refused replace.
    forgetRefusedUpload(docid, replaced.state, replaced.errorCode);
    CORVANE_LOG(QStringLiteral("SaveAndSync: state %1 status %2 %3")
                    .arg(QString::number(static_cast<long long>(replaced.state)), debugDescription(replaced.status),
                         replaced.errorDescription),
                LogLevel::Info, kSyncTag);
    // The call itself failed. This is left without an alert from here and without the steps below,
    // whereas a call that worked but was refused goes on to the alert, the cleanup and the record.
    if (replaced.state != ApiReturnState::Success) {
        CORVANE_LOG(QStringLiteral("SaveAndSync Replace original failed"), LogLevel::Warning, kSyncTag);
        CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
        return false;
    }
    // Stays false unless the lock succeeds, so a good replace followed by a failed lock still ends
    // as not synced.
    bool synced = false;
    if (!replaced.status) {
        CORVANE_LOG(QStringLiteral("SaveAndSync failed error ") + replaced.errorDescription, LogLevel::Warning,
                    kSyncTag);
        showSaveAndSyncStatus(false, replaced.errorDescription, QString());
    } else {
        CORVANE_LOG(QStringLiteral("SaveAndSync Success lock document and update DB"), LogLevel::Info, kSyncTag);
        synced = saveAndSyncSuccess(docid, originalFilePath, covered).status;
    }
    // Gets the result of the replace, not synced: a lock that failed afterwards does not change
    // what is passed on here.
    ifAutomationThenUpdateAutomationPlist(replaced.status, replaced.errorDescription, tempFilePath, docid);
    // An untracked original may be the only copy of the saved content; the side file stays with the document.
    // A caller that handed the working file itself keeps it: only a copy is cleaned up.
    if (PersistentController::doPathExistsInCache(originalFilePath) && !sameFile(tempFilePath, originalFilePath)) {
        CORVANE_LOG(QStringLiteral("SaveAndSync Cleaning Temp file ") + originalFilePath, LogLevel::Info, kSyncTag);
        // Reached after a refused replace too, since the condition looks only at the paths.
        Global::cleanup(tempFilePath, false);
    }
    // Written last, once the outcome of the lock is known. If the replace went through and the
    // lock was refused, the row reads saveandsync, synced and temporaryfailed, and the caller gets
    // false.
    recordSynced(docid, synced);
    CORVANE_LOG(QStringLiteral("End SaveAndSync"), LogLevel::Info, kSyncTag);
    return synced;
}

// Runs once the server has accepted the content. The copy is settled whatever the lock answered,
// because the bytes are on the server by then; the returned status and error are the lock's alone.
EngineStatus CheckInAndCheckOutManager::saveAndSyncSuccess(const QString& docid, const QString& originalFilePath,
                                                           const std::optional<FileIdentity>& covered)
{
    CORVANE_LOG(QStringLiteral("Begin LockDocument, update lmd and Size path - ") + originalFilePath,
                LogLevel::Info, kSyncTag);
    const StatusResult locked = lockCheckInDocument(docid);
    // What a later check-in's change test compares against: the copy as the sync took it.
    if (covered) {
        // Uses the identity taken before the upload and not a fresh look at the file, so a save
        // made during the sync still differs from what is recorded.
        settleCheckIn({.docid = docid,
                       .workingPath = originalFilePath,
                       .sent = *covered,
                       .fileEnd = CheckInSettlement::FileEnd::Keep});
    } else {
        // With no identity to record, the row gets the present time and a size of 0, which equals
        // the size of no copy that has content.
        PersistentController::updatePersistent(
            docid, {{rawValue(PersistentAttribute::lastModifiedDate), QDateTime::currentDateTimeUtc()},
                    {rawValue(PersistentAttribute::filesize), QVariant::fromValue<quint64>(0)}});
    }
    CORVANE_LOG(QStringLiteral("lmdinfileSystem : ") +
                    (covered ? covered->modificationDate().toString(Qt::ISODateWithMs) : QStringLiteral("nil")) +
                    QStringLiteral(" lmdinPersistent :") +
                    debugDescription(PersistentController::GetState(docid, PersistentAttribute::lastModifiedDate)),
                LogLevel::Debug, kSyncTag);
    PersistentController::printCacheData(docid);
    // The alert hangs on the state of the lock call, while the answer below carries its status.
    if (locked.state != ApiReturnState::Success) {
        CORVANE_LOG(QStringLiteral("LockDocument Failed"), LogLevel::Warning, kSyncTag);
        helper.showDetailedNotificationAlert(false, QFileInfo(originalFilePath).fileName(),
                                             QStringLiteral("Save and sync failed-") + locked.errorDescription);
    }
    CORVANE_LOG(QStringLiteral("End LockDocument, update lmd and Size"), LogLevel::Info, kSyncTag);
    return {locked.status, locked.errorDescription};
}

// Shows failures only; a true status does nothing. The name is cut to its last part, so
// /a/b/plan.txt appears as plan.txt.
void CheckInAndCheckOutManager::showSaveAndSyncStatus(bool status, const QString& errorDescription,
                                                      const QString& filename)
{
    if (!status)
        helper.showDetailedNotificationAlert(false, QFileInfo(filename).fileName(),
                                             QStringLiteral("Failed to Save and Sync document-") + errorDescription);
}

// Makes the REST call and hands its state and error code to apiResultProccessing. The result is
// returned unchanged, also on failure, so the caller must still test its status.
NewVersionResult CheckInAndCheckOutManager::uploadDocumentAsNewVersionAPI(const QString& docid,
                                                                          const QString& filePath,
                                                                          bool deleteTempFile,
                                                                          const QString& fileDescr)
{
    CORVANE_LOG(QStringLiteral("Begin uploadDocumentAsNewVersionAPI"), LogLevel::Info, kTag);
    const NewVersionResult uploaded =
        m_corvaneRestAPI.UploadDocumentAsNewVersion(docid, filePath, QString(), deleteTempFile, fileDescr, {}, true);
    apiResultProccessing(docid, uploaded.state, saveAsNewVersion(), uploaded.errorDescription, uploaded.errorCode,
                         true, QString(), false);
    CORVANE_LOG(QStringLiteral("End uploadDocumentAsNewVersionAPI"), LogLevel::Info, kTag);
    return uploaded;
}

// Answers nothing: the outcome goes only to apiResultProccessing, with no document id and under
// the action name used for saving a new version.
void CheckInAndCheckOutManager::logOut()
{
    CORVANE_LOG(QStringLiteral("Begin logOut"), LogLevel::Info, kTag);
    const StatusResult loggedOut = m_corvaneRestAPI.LogOut(false);
    apiResultProccessing(QString(), loggedOut.state, saveAsNewVersion(), loggedOut.errorDescription,
                         loggedOut.errorCode, true, QString(), false);
    CORVANE_LOG(QStringLiteral("End logOut"), LogLevel::Info, kTag);
}

// Uploads the file as a new version and then checks that version out, so work can go on in the new
// document. Of the facts looked up first, only the access is used, handed to the upload.
CheckedOutNewVersion CheckInAndCheckOutManager::saveNewversionDocument(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin saveNewversionDocument"), LogLevel::Info, kTag);
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, saveAsNewVersion());
    // The upload releases the old version once the server holds the new one and
    // settles the old copy; a refused release answers as a failed upload and
    // keeps the row's failure, a save during the upload keeps the old copy.
    const NewVersionResult uploaded = uploadDocumentAsNewVersion(docid, filePath, {}, saveAsNewVersion(), facts.access);
    // Filled from the upload alone, with the path still empty; only a successful check-out sets
    // it.
    CheckedOutNewVersion result{uploaded.status, uploaded.newVersionDocID, uploaded.message,
                                uploaded.errorDescription, QString()};
    if (uploaded.status && !uploaded.newVersionDocID.isEmpty()) {
        // The check-out records the new version under its own id.
        const OpenDocumentResult checkedOut = checkOutDocument(uploaded.newVersionDocID);
        // A failed check-out does not undo the upload: status stays true and filePath stays empty,
        // so a caller that wants to open the new version has to test the path as well.
        if (checkedOut.status)
            result.filePath = checkedOut.filePath;
    }
    CORVANE_LOG(QStringLiteral("End saveNewversionDocument status %1 id %2 path %3 %4")
                    .arg(debugDescription(result.status), result.newVersionDocID, result.filePath,
                         result.errorDescription),
                LogLevel::Info, kTag);
    return result;
}
