/*
 * Sends the edits of a checked-out document to the server as a replaced original, a new document
 * or a new version, and then ends the check-out. The three check-in paths share one order:
 * snapshot, journal as Uploading, upload, move the journal on from the reply, then settleCheckIn,
 * which compares the working file with what was sent, releases and cleans up. Settling calls back
 * into releaseAfterUpload through a hook, except after a replace, which has ended the check-out
 * itself. unlockOrReplace uses the same release code but may fall back to replacing the original.
 * The row and the journal entry, both found by docid, carry the progress between steps.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kUnlockRefusedAfterUpload =
    QStringLiteral("The document could not be unlocked; its changes are already on the server");

QString stateText(ApiReturnState state)
{
    return QString::number(static_cast<long long>(state));
}

// An empty profile still yields the doc_profile entry, holding an empty object.
DocumentProfile profileForm(const QJsonObject& docProfile)
{
    return {{QStringLiteral("doc_profile"), docProfile}};
}

// Makes a single try and drops the result, so a store that takes no write does not hold up the
// check-in. Values that later steps compare with go through recordWhatTheServerHolds instead,
// which tries again.
void writeState(const QString& docid, PersistentState state)
{
    PersistentController::updatePersistent(docid, {{rawValue(PersistentAttribute::currentstate), rawValue(state)}});
}

// Turns the answer of a release into what settleCheckIn branches on. Ended makes it take the
// check-out again should a later save turn up; Refused ends the settling early where the
// settlement says Stop.
CheckInSettlement::Release releaseOutcome(const EngineStatus& released)
{
    return released.status ? CheckInSettlement::Release::Ended : CheckInSettlement::Release::Refused;
}

// Goes back to the caller; by then snapshotForUpload has passed a similar text with the file path
// to ResultProccessor.
const QString kUnreadable = QStringLiteral("The file could not be read or kept changing");
const QString kNotJournaled =
    QStringLiteral("The changes were not sent: the check-in could not be recorded on the disk of %1 (%2). Make room "
                   "there; the next check-in sends them");

}  // namespace

// Has to succeed before the upload starts: the callers give up on a failed entry, because a run
// cut off during the upload would otherwise leave no trace that something may have reached the
// server. The entry keeps the identity of the working file and the path that is uploaded, which
// can be a private copy.
CheckInAndCheckOutManager::Journaled CheckInAndCheckOutManager::journalUpload(const QString& docid,
                                                                             const FileIdentity& sent,
                                                                             const QString& uploadPath,
                                                                             CheckInStateMachine::Form form)
{
    const CheckInStateMachine::Moved moved = CheckInStateMachine::move(
        docid, CheckInStateMachine::State::Uploading, {.form = form, .sent = sent, .uploadPath = uploadPath});
    if (moved.ok)
        return {true, {}};
    CORVANE_LOG(QStringLiteral("The upload could not be recorded before it went out, so it does not go: ") +
                    moved.error,
                LogLevel::Error, kTag);
    // The message names the directory, as that is where room is needed: a store at
    // /data/app/store.db gives /data/app. An empty path has no directory to name, hence the fixed
    // wording.
    const QString store = PersistentStore::path();
    // One arg call fills both markers in a single pass, so a %1 or %2 inside the path or the error
    // text is left as it is.
    return {false,
            kNotJournaled.arg(store.isEmpty() ? QStringLiteral("the local store") : QFileInfo(store).absolutePath(),
                              moved.error)};
}

// At most one of the two moves happens, since one needs state Success and the other needs a
// different state. A success with an id moves the entry to Uploaded and keeps the id for a later
// run. A success without an id meets neither test, so the entry stays at Uploading.
void CheckInAndCheckOutManager::journalNewDocument(const QString& docid, const CheckInResult& uploaded)
{
    if (uploaded.state == ApiReturnState::Success && uploaded.status && !uploaded.checkInDocID.isEmpty())
        CheckInStateMachine::move(docid, CheckInStateMachine::State::Uploaded, {.newDocument = uploaded.checkInDocID});
    forgetRefusedUpload(docid, uploaded.state, uploaded.errorCode);
}

// The server's own refusal tells that it stored nothing; a reply that never came does not.
void CheckInAndCheckOutManager::forgetRefusedUpload(const QString& docid, ApiReturnState state,
                                                    const QString& errorCode)
{
    // Both halves are needed. A failed state with an error code takes the entry back to Claimed,
    // as if nothing had been sent; a failed state with an empty code leaves it at Uploading, since
    // the upload may have arrived.
    if (state != ApiReturnState::Success && !errorCode.isEmpty())
        CheckInStateMachine::move(docid, CheckInStateMachine::State::Claimed);
}

// Ends a check-in whose journal entry could not be written. The upload has not been started at
// this point, and the same text goes to ResultProccessor and back to the caller.
EngineStatus CheckInAndCheckOutManager::notSent(const QString& docid, const QString& failure)
{
    // The file and the row stay; the row shows why, where the store still takes a write.
    ResultProccessor(docid, rawValue(NotificationAction::checkin), false, failure, QString(), true, QString());
    return {false, failure};
}

// Neither journals nor settles, so the working file and the journal entry are left alone here. It
// serves the fallback in release; a check-in that needs both steps goes through
// checkInByReplacing.
StatusMessageResult CheckInAndCheckOutManager::replaceOriginal(const QString& docid, const QString& filePath,
                                                               const QString& fileDescription,
                                                               const QJsonObject& docProfile, const QString& action)
{
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, action);
    if (!sent)
        return {ApiReturnState::Error, false, QString(), QString(), kUnreadable};
    return replaceOriginalFrom(docid, sent->path(), filePath, fileDescription, docProfile, action);
}

// uploadPath is what goes to the server, while workingPath is the user's own file and is named in
// the automation result. The caller must keep its snapshot until this returns, since uploadPath
// may be a private copy.
StatusMessageResult CheckInAndCheckOutManager::replaceOriginalFrom(const QString& docid, const QString& uploadPath,
                                                                   const QString& workingPath,
                                                                   const QString& fileDescription,
                                                                   const QJsonObject& docProfile,
                                                                   const QString& action)
{
    CORVANE_LOG(QStringLiteral("Begin replaceOriginal"), LogLevel::Info, kTag);
    const StatusMessageResult replaced =
        m_corvaneRestAPI.ReplaceOriginal(docid, uploadPath, QString(), true, profileForm(docProfile), fileDescription);
    writeState(docid, PersistentState::replacingOriginalFile);
    apiResultProccessing(docid, replaced.state, action, replaced.errorDescription, replaced.errorCode, true,
                         QString(), false);
    // State Success alone is not enough: status must be true as well, else the row is not marked
    // as replaced.
    if (replaced.state == ApiReturnState::Success && replaced.status)
        writeState(docid, PersistentState::replacedOriginal);
    writeAutomationResult(QStringLiteral("ReplaceOriginal Automation is running"), replaced.status,
                          replaced.errorDescription, workingPath, docid);
    CORVANE_LOG(QStringLiteral("End ReplaceOriginal : state ") + stateText(replaced.state) +
                    QStringLiteral(" status ") + debugDescription(replaced.status) + QLatin1Char(' ') +
                    replaced.errorDescription,
                LogLevel::Info, kTag);
    return replaced;
}

// Uses the upload itself as the release: releasedByUpload is set and no release hook is given, so
// settleCheckIn asks for no unlock, and a save that came in meanwhile makes it take the check-out
// again.
EngineStatus CheckInAndCheckOutManager::checkInByReplacing(const QString& docid, const QString& filePath,
                                                           const QJsonObject& docProfile)
{
    const QString checkin = rawValue(NotificationAction::checkin);
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, checkin);
    if (!sent)
        return {false, kUnreadable};
    // source() is the identity of the working file, not of a private copy. The same value has to
    // go to the journal and to the settlement: sentCopyAt compares the file at workingPath with
    // it, and uses the recorded hash only where the two identities are equal.
    const Journaled journaled = journalUpload(docid, sent->source(), sent->path(), CheckInStateMachine::Form::Version);
    if (!journaled.ok)
        return notSent(docid, journaled.failure);
    const StatusMessageResult replaced =
        replaceOriginalFrom(docid, sent->path(), filePath, QString(), docProfile, checkin);
    // Comes before the early return below, so that after a refusal the entry does not stay at
    // Uploading.
    forgetRefusedUpload(docid, replaced.state, replaced.errorCode);
    ifAutomationThenUpdateAutomationPlist(replaced.status, replaced.errorDescription, filePath, docid);
    if (!replaced.status)
        return {false, replaced.errorDescription};
    // Moving to Uploaded before settling lets a run cut off in between see that the upload is done
    // and that releasing and cleaning up remain.
    CheckInStateMachine::move(docid, CheckInStateMachine::State::Uploaded);
    // The replace checked the document in.
    const CheckInSettlement settlement{.docid = docid,
                                       .workingPath = filePath,
                                       .sent = sent->source(),
                                       .releasedByUpload = true};
    // Finished and NotRemoved both give the success status, as the edits are on the server either
    // way; ChangedMeanwhile gives false with the saved-again message. NotReleased cannot come up
    // without a release hook.
    return checkInResult(settleCheckIn(settlement), {true, replaced.errorDescription});
}

CheckInResult CheckInAndCheckOutManager::uploadAsNewDocument(const QString& docid, const QString& filePath,
                                                               const QString& folderID, const QString& fileDescr,
                                                               const QJsonObject& docProfile, Access_Level /*access*/)
{
    CORVANE_LOG(QStringLiteral("Begin uploadAsNewDocument docid: %1 filePath: %2 fileDescr: %3 folderID: %4")
                    .arg(docid, filePath, fileDescr, folderID),
                LogLevel::Info, kTag);
    QString folder = folderID;
    // The caller may leave the folder out; it is then looked up from the source document.
    if (folder.isEmpty()) {
        const FolderIDResult found = m_corvaneRestAPI.GetFolderID(docid);
        apiResultProccessing(docid, found.state, rawValue(NotificationAction::checkin), found.errorDescription,
                             found.errorCode, true, QString(), false);
        folder = found.folderID;
    }
    // The row enters this stage before the snapshot is tried, so the stage is written even where
    // the file turns out to be unreadable.
    writeState(docid, PersistentState::uploadingAsNewDocument);
    CORVANE_LOG(QStringLiteral("uploadAsNewDocument folderDetails : ") + folder, LogLevel::Info, kTag);
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, rawValue(NotificationAction::checkin));
    if (!sent)
        return {ApiReturnState::Failure, false, QString(), QString(), QString(), kUnreadable};
    // No id yet: a run that finds the entry so cannot tell whether the server made the document.
    const Journaled journaled =
        journalUpload(docid, sent->source(), sent->path(), CheckInStateMachine::Form::NewDocument);
    if (!journaled.ok) {
        const EngineStatus failed = notSent(docid, journaled.failure);
        return {ApiReturnState::Failure, false, QString(), QString(), QString(), failed.message};
    }
    // The local file stays until the whole check-in has finished.
    const CheckInResult uploaded = m_corvaneRestAPI.UploadAsNewDocument(folder, docid, sent->path(), QString(), false,
                                                                         QString(), profileForm(docProfile), true);
    // Before anything else: from here on a run cut off only releases the source and cleans up.
    journalNewDocument(docid, uploaded);
    CORVANE_LOG(QStringLiteral("uploadAsNewDocument UploadAsNewDocument : state ") + stateText(uploaded.state) +
                    QStringLiteral(" status ") + debugDescription(uploaded.status) + QLatin1Char(' ') + uploaded.checkInDocID,
                LogLevel::Info, kTag);
    apiResultProccessing(docid, uploaded.state, rawValue(NotificationAction::saveasnewdocument),
                         uploaded.errorDescription, uploaded.errorCode, true, QString(), false);
    writeAutomationResult(QStringLiteral("uploadAsNewDocument Automation is running"), uploaded.status,
                          uploaded.errorDescription, filePath, uploaded.checkInDocID);
    // A failed upload ends here without settling, so no release is asked for and the working file
    // is not removed. journalNewDocument has already decided what the entry says.
    if (uploaded.state != ApiReturnState::Success || !uploaded.status) {
        CORVANE_LOG(QStringLiteral("uploadAsNewDocument failed"), LogLevel::Warning, kTag);
        return {ApiReturnState::Failure, uploaded.status, QString(), QString(), uploaded.errorCode,
                uploaded.errorDescription};
    }
    CORVANE_LOG(QStringLiteral("uploadAsNewDocument is success, now unlock the document"), LogLevel::Info, kTag);
    writeState(docid, PersistentState::uploadedAsNewDocument);
    // Needed beside the settle result: with Finish, a refused release still ends as Finished or
    // NotRemoved, so that result alone cannot tell it. The flag starts as true because
    // settleCheckIn may return before it calls the hook.
    bool unlocked = true;
    CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = sent->source()};
    // Capturing by reference holds because settleCheckIn runs the hook before it returns.
    settlement.release = [&] {
        unlocked = releaseAfterUpload(docid).status;
        return unlocked ? CheckInSettlement::Release::Ended : CheckInSettlement::Release::Refused;
    };
    // The new document holds the edits, so the check-in still counts as finished.
    settlement.ifNotReleased = CheckInSettlement::IfNotReleased::Finish;
    // Say 2048 bytes were sent and the file has since grown to 2100. sentCopyAt finds the sizes
    // unequal and returns nothing, so the hook is not called, no unlock is asked for and the
    // result is ChangedMeanwhile. If the size is still 2048 but the identity differs, the hash in
    // the journal decides.
    const Settled settled = settleCheckIn(settlement);
    // The id of the new document is handed back even so, since that document exists; status is
    // false because the later save is still to be sent.
    if (settled == Settled::ChangedMeanwhile)
        return {ApiReturnState::Failure, false, uploaded.checkInDocID, uploaded.message, QString(),
                savedMeanwhileMessage()};
    // State Failure together with status true sets this case apart: the edits are stored, yet the
    // source was not released.
    if (!unlocked) {
        CORVANE_LOG(QStringLiteral("is unlock api failed"), LogLevel::Warning, kTag);
        return {ApiReturnState::Failure, true, QString(), QString(), QString(), QStringLiteral("Success")};
    }
    CORVANE_LOG(QStringLiteral("unlock is success"), LogLevel::Info, kTag);
    return uploaded;
}

NewVersionResult CheckInAndCheckOutManager::uploadDocumentAsNewVersion(const QString& docid, const QString& filePath,
                                                                     const QJsonObject& docProfile,
                                                                     const QString& action, Access_Level /*access*/)
{
    CORVANE_LOG(QStringLiteral("Begin uploadDocumentAsNewVersion"), LogLevel::Info, kTag);
    writeState(docid, PersistentState::uploadingAsNewVersion);
    // Sent from a snapshot: a save during the upload is the next check-in's.
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, action);
    if (!sent)
        return {ApiReturnState::Failure, false, QString(), QString(), QString(), kUnreadable};
    const Journaled journaled = journalUpload(docid, sent->source(), sent->path(), CheckInStateMachine::Form::Version);
    if (!journaled.ok) {
        const EngineStatus failed = notSent(docid, journaled.failure);
        return {ApiReturnState::Failure, false, QString(), QString(), QString(), failed.message};
    }
    const NewVersionResult uploaded = m_corvaneRestAPI.UploadDocumentAsNewVersion(
        docid, sent->path(), QString(), false, QString(), profileForm(docProfile), true);
    // Called for success and failure alike, but acts on a refusal alone. A lost reply keeps the
    // entry at Uploading, and a success is recorded further down, after the row.
    forgetRefusedUpload(docid, uploaded.state, uploaded.errorCode);
    apiResultProccessing(docid, uploaded.state, action, uploaded.errorDescription, uploaded.errorCode, true,
                         QString(), false);
    writeAutomationResult(QStringLiteral("uploadDocumentAsNewVersion Automation is running"), uploaded.status,
                          uploaded.errorDescription, filePath, uploaded.newVersionDocID);
    if (uploaded.state == ApiReturnState::Success && uploaded.status) {
        // Stores the size and date of what was sent: a file of 2048 bytes leaves 2048 in the row,
        // so a later save of 2100 bytes stands out as a change. While the store is ready but
        // refuses the write, the retries can add waits of 100 + 200 + 400 = 700 ms.
        markUploadedAsNewVersion(docid, sent->source());
        // Only after the row records what was sent: a run that finds the later step trusts the row.
        CheckInStateMachine::move(docid, CheckInStateMachine::State::Uploaded);
        CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = sent->source()};
        settlement.release = [&] { return releaseOutcome(releaseAfterUpload(docid)); };
        // NotRemoved counts as success: the server has the version, and settleCheckIn writes the
        // removal failure to the row. NotReleased leaves the switch and joins the failed uploads
        // at the end.
        switch (settleCheckIn(settlement)) {
        case Settled::Finished:
        case Settled::NotRemoved:
            CORVANE_LOG(QStringLiteral("unlock is success"), LogLevel::Info, kTag);
            return uploaded;
        case Settled::ChangedMeanwhile:
            return {ApiReturnState::Failure, false, uploaded.newVersionDocID, uploaded.message, QString(),
                    savedMeanwhileMessage()};
        case Settled::NotReleased:
            CORVANE_LOG(QStringLiteral("is unlock api failed"), LogLevel::Warning, kTag);
            break;
        }
    }
    CORVANE_LOG(QStringLiteral("VFM-CCM: UploadDocumentAsNewVersion : state ") + stateText(uploaded.state) +
                    QStringLiteral(" status ") + debugDescription(uploaded.status) + QLatin1Char(' ') +
                    uploaded.errorDescription,
                LogLevel::Info, "");
    // Reached by a failed upload and by a refused release. The result carries no text; the
    // upload's error went to apiResultProccessing and the log.
    return {ApiReturnState::Failure, false, QString(), QString(), QString(), QString()};
}

// The action is not used, as release works with the check-in and unlockFail actions.
// Replace::Allowed lets a refused unlock end in a replace, so this is not the call to make once
// the edits went to another document or version.
EngineStatus CheckInAndCheckOutManager::unlockOrReplace(const QString& docid, const QString& /*action*/,
                                                        const QString& filePath, const QString& fileDescription,
                                                        const QJsonObject& docProfile, Access_Level accessPermission)
{
    return release(docid, filePath, fileDescription, docProfile, accessPermission, Replace::Allowed);
}

// The empty description and profile and the unknown access level matter to the replace branch
// alone, which Never shuts off. The empty path also goes to the unlock call.
EngineStatus CheckInAndCheckOutManager::releaseAfterUpload(const QString& docid)
{
    return release(docid, QString(), QString(), QJsonObject(), Access_Level::unknown, Replace::Never);
}

// Asks for permission first, then unlocks, replaces or gives up. status starts false and stays so
// when the permission call fails or when replacing is ruled out, which the upload paths read as
// Refused. The returned text is that of the permission call; an unlock error is reported through
// apiResultProccessing.
EngineStatus CheckInAndCheckOutManager::release(const QString& docid, const QString& filePath,
                                                const QString& fileDescription, const QJsonObject& docProfile,
                                                Access_Level accessPermission, Replace replace)
{
    CORVANE_LOG(QStringLiteral("Begin unlockOrReplace"), LogLevel::Info, kTag);
    const QString unlockFail = rawValue(NotificationAction::unlockFail);
    const QString checkin = rawValue(NotificationAction::checkin);
    bool status = false;
    const AllowedResult permission = isUnLockAllowed(docid, checkin);
    apiResultProccessing(docid, permission.state, unlockFail, permission.errorDescription, permission.errorCode, true,
                         QString(), true);
    if (permission.state == ApiReturnState::Success) {
        CORVANE_LOG(QStringLiteral("unlockPermission Api Success"), LogLevel::Info, kTag);
        if (permission.allowed) {
            CORVANE_LOG(QStringLiteral("unlock is allowed"), LogLevel::Info, kTag);
            const StatusResult unlocked = unlockDocument(docid, true, filePath, checkin);
            // unlockDocument has already reported this result under the check-in action; here it
            // goes out under unlockFail.
            apiResultProccessing(docid, unlocked.state, unlockFail, unlocked.errorDescription, unlocked.errorCode,
                                 true, QString(), false);
            status = unlocked.status;
        } else if (replace == Replace::Never) {
            // Replacing now would put the edits that went elsewhere over the source's own content.
            CORVANE_LOG(QStringLiteral("unlock is not allowed, edits are already on the server"), LogLevel::Info,
                        kTag);
            ResultProccessor(docid, unlockFail, true, kUnlockRefusedAfterUpload, QString(), true, QString());
        } else {
            status = replaceWhereUnlockIsRefused(docid, filePath, fileDescription, docProfile, accessPermission);
        }
        PersistentController::updatePersistent(
            docid, {{rawValue(PersistentAttribute::subState), rawValue(PersistentState::UnlockedDocument)}});
    }
    CORVANE_LOG(QStringLiteral("End unlockOrReplace ") + debugDescription(status) + QLatin1Char(' ') +
                    permission.errorDescription,
                LogLevel::Info, kTag);
    return {status, permission.errorDescription};
}

// Asks the server afresh who holds the check-out. A lookup that fails counts as not released, so
// the failure of the unlock then stands; a record not held by the signed-in user counts as
// released.
bool CheckInAndCheckOutManager::releasedAllTheSame(const QString& docid)
{
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
    return facts.state == ApiReturnState::Success && !heldBySignedInUser(facts);
}

// Returns true where no replace is due as well as where one worked: with Access_Level::unknown or
// an empty path nothing is sent, and release still passes on true. False comes from a replace that
// failed.
bool CheckInAndCheckOutManager::replaceWhereUnlockIsRefused(const QString& docid, const QString& filePath,
                                                            const QString& fileDescription,
                                                            const QJsonObject& docProfile,
                                                            Access_Level accessPermission)
{
    CORVANE_LOG(QStringLiteral("unlock is not allowed, calling replace original"), LogLevel::Info, kTag);
    if (accessPermission != Access_Level::fullAccess && accessPermission != Access_Level::readWrite)
        return true;
    if (filePath.isEmpty()) {
        CORVANE_LOG(QStringLiteral("unlockOrReplace file path is empty so not calling replace original"),
                    LogLevel::Info, kTag);
        return true;
    }
    // An empty description does not stop the replace; it changes the log text.
    CORVANE_LOG(fileDescription.isEmpty()
                    ? QStringLiteral("unlockOrReplace file fileDescription is empty calling replace original")
                    : QStringLiteral("unlockOrReplace calling replace original"),
                LogLevel::Info, kTag);
    // replaceOriginal takes its own snapshot, so a file that cannot be read comes back as false
    // here.
    return replaceOriginal(docid, filePath, fileDescription, docProfile, rawValue(NotificationAction::checkin))
        .status;
}

// The row takes the checking state before the call, so a run that stalls on the server shows where
// it stands. The result is returned without being reported; release hands it to
// apiResultProccessing.
AllowedResult CheckInAndCheckOutManager::isUnLockAllowed(const QString& docid, const QString& /*action*/)
{
    CORVANE_LOG(QStringLiteral("Begin isUnLockAllowed"), LogLevel::Info, kTag);
    writeState(docid, PersistentState::CheckingIsUnlockAllowed);
    const AllowedResult result = m_corvaneRestAPI.IsUnLockAllowed(docid);
    CORVANE_LOG(QStringLiteral("End isUnLockAllowed result state ") + stateText(result.state) +
                    QStringLiteral(" allowed ") + debugDescription(result.allowed),
                LogLevel::Info, kTag);
    return result;
}

StatusResult CheckInAndCheckOutManager::unlockDocument(const QString& docid, bool unlock, const QString& filePath,
                                                       const QString& action)
{
    CORVANE_LOG(QStringLiteral("Begin unlockDocument"), LogLevel::Info, kTag);
    writeState(docid, PersistentState::UnlockingDocument);
    // Not const, because the lookup below may overrule a failed answer. That has to happen before
    // apiResultProccessing and the callers see the result. With unlock false no such lookup is
    // made.
    StatusResult result = m_corvaneRestAPI.UnlockDocument(docid, unlock, filePath);
    // The server may have ended the check-out and its answer got lost: no failure is told of a release that
    // went through.
    if (unlock && !result.status && releasedAllTheSame(docid)) {
        CORVANE_LOG(QStringLiteral("The answer to the release was lost; the server holds the check-out no more"),
                    LogLevel::Info, kTag);
        // Take a call that timed out and gave status false: if the lookup then finds the check-out
        // gone, status turns true here, release returns true and releaseOutcome gives Ended, so
        // the check-in goes on to clean up instead of stopping as refused.
        result = {ApiReturnState::Success, true, QString(), QString()};
    }
    apiResultProccessing(docid, result.state, action, result.errorDescription, result.errorCode, true, QString(),
                         false);
    CORVANE_LOG(QStringLiteral("End unlockDocument result ") + debugDescription(result.status), LogLevel::Info, kTag);
    return result;
}
