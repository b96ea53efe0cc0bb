/*
 * Resolves a check-in conflict by the way the user chose: dropping the local changes, or sending
 * the copy as a new version or a new document. Each uploading way looks in the journal for an
 * earlier upload, takes a snapshot, journals it, sends it, and then settles the local copy and the
 * user's check-out. The journal has to be written before the request, because it is what lets a
 * later run recognise an upload that was cut off. An empty settlement means that no upload was
 * settled, and the dispatching method then writes the closing state to the document's row.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kResolveTag = QStringLiteral("CICOM:CR");

// The uploads of a resolution are reported under the check-in action, while the queries before its
// release use the conflict resolution action. Shared here so the two uploading ways stay alike.
QString checkinAction()
{
    return rawValue(NotificationAction::checkin);
}

// Writes the progress state only. The row's status is left alone until the resolution closes it.
void writeState(const QString& docid, PersistentState state)
{
    PersistentController::updatePersistent(docid, {{rawValue(PersistentAttribute::currentstate), rawValue(state)}});
}

}  // namespace

// Without a valid local file there is nothing left to resolve: the row is deleted and the result
// is a success with both ids empty. Callers that need the new id therefore have to check it and
// not only the status.
ConflictResolutionResult CheckInAndCheckOutManager::resolveConflict(const QString& docid, const QString& filePath,
                                                                    CheckInOptions checkinOption,
                                                                    const QString& folderid, bool uploadDocument,
                                                                    const QString& fileDescr)
{
    CORVANE_LOG(QStringLiteral("Begin ResolveConflict"), LogLevel::Info, kResolveTag);
    if (validator(filePath)) {
        CORVANE_LOG(QStringLiteral("update DB state = conflict resolution"), LogLevel::Info, kResolveTag);
        return checkInDocForConflictResolution(docid, filePath, checkinOption, folderid, uploadDocument, fileDescr);
    }
    CORVANE_LOG(QStringLiteral("invalid file path, deleting entry fro DB"), LogLevel::Warning, kResolveTag);
    PersistentController::deleteRecord(docid);
    // Only the two choices that would have sent the file tell the user that it is missing. Someone
    // who chose to ignore the changes loses nothing by it.
    if (checkinOption == CheckInOptions::NewVersion || checkinOption == CheckInOptions::NewDocument)
        helper.showNotificationMessage(rawValue(NotificationAction::conflictResolution),
                                       QFileInfo(filePath).fileName() +
                                           QStringLiteral("-File doesn't exist in checkout folder."));
    return {true, QString(), QString()};
}

// Runs the chosen way and then closes the row, unless a settlement has done so. The helpers write
// the status and the new ids straight into the result through references.
ConflictResolutionResult CheckInAndCheckOutManager::checkInDocForConflictResolution(
    const QString& docid, const QString& filePath, CheckInOptions checkinOption, const QString& folderID,
    bool uploadDocument, const QString& fileDescr)
{
    CORVANE_LOG(QStringLiteral("CheckInDocForConflictResolution started ") + folderID + QLatin1Char(' ') +
                    debugDescription(uploadDocument),
                LogLevel::Info, kResolveTag);
    ConflictResolutionResult result;
    // The uploading ways settle the local copy and its row themselves once the upload went through.
    std::optional<Settled> settled;
    switch (checkinOption) {
    case CheckInOptions::IgnoreChanges:
        result.status = conflictResolutionIgnoreChanges(docid, filePath);
        // Giving back the check-out follows the deleted row, and its outcome is not part of the
        // status: after a conflict the user may well hold no check-out to end.
        if (result.status)
            conflictResolutionCheckedInSuccesfully(docid, filePath);
        break;
    case CheckInOptions::NewDocument:
        settled = conflictResolutionSaveAsNewDocument(docid, folderID, filePath, result.status, uploadDocument,
                                                      fileDescr, result.newDocID);
        break;
    case CheckInOptions::NewVersion:
        settled = conflictResolutionSaveAsNewVersion(docid, filePath, result.status, result.newVersionDocID);
        break;
    // Neither choice does anything in a resolution. The status stays false, so the row is closed
    // below as permanentfailed.
    case CheckInOptions::ReplaceOriginal:
    case CheckInOptions::None:
        CORVANE_LOG(QStringLiteral("CheckIn option is null"), LogLevel::Info, kResolveTag);
        break;
    }
    // An uploading way sets the status to true only right before it settles, so an unsettled
    // upload always arrives here as a failure. Success is written here only for ignored changes. A
    // settled row must not be written again, since the settlement decides what becomes of it.
    if (!settled) {
        PersistentController::updatePersistent(
            docid, {{rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::conflictResolution)},
                    {rawValue(PersistentAttribute::currentstatus),
                     rawValue(result.status ? Persistentresult::success : Persistentresult::permanentfailed)}});
    }
    CORVANE_LOG(QStringLiteral("CheckInDocForConflictResolution End"), LogLevel::Info, kResolveTag);
    return result;
}

// Common end of both uploading ways, for a fresh upload as well as one resumed from the journal.
// The identity passed in has to be that of the file the server received, not of the working file
// as it is now, which may have been saved again since.
Settled CheckInAndCheckOutManager::settleResolution(const QString& docid, const QString& filePath,
                                                    const FileIdentity& sent)
{
    CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = sent};
    // Captures the arguments by reference, so the settlement has to call it before this method
    // returns; it must not be stored for later.
    settlement.release = [&] {
        // NothingHeld covers every way of not unlocking: the document is not checked out to the
        // user, the permission could not be read or was denied, or the unlock failed. None of them
        // undoes an upload that already went through.
        return conflictResolutionCheckedInSuccesfully(docid, filePath) ? CheckInSettlement::Release::Ended
                                                                        : CheckInSettlement::Release::NothingHeld;
    };
    // The edits are on the server as something new: a row left without its copy would be a ghost in the lists.
    settlement.ifNotReleased = CheckInSettlement::IfNotReleased::Finish;
    return settleCheckIn(settlement);
}

FolderIDResult CheckInAndCheckOutManager::getFolderID(const QString& docid)
{
    return m_corvaneRestAPI.GetFolderID(docid);
}

// Returns an empty value whenever nothing was settled, with the status left as the caller set it.
// The new version's id is filled in only after an upload made by this run.
std::optional<Settled> CheckInAndCheckOutManager::conflictResolutionSaveAsNewVersion(const QString& docid,
                                                                                     const QString& filePath,
                                                                                     bool& status,
                                                                                     QString& newVersionDocID)
{
    const QString tag = QStringLiteral("CCIOCM:CR");
    writeState(docid, PersistentState::uploadingAsNewVersion);
    CORVANE_LOG(QStringLiteral("CheckInOptions : New version"), LogLevel::Info, tag);
    // Comes before the snapshot and the journal entry: journalling first would replace the only
    // trace of what an earlier run sent.
    const EarlierUpload earlier = earlierResolutionUpload(docid, filePath, false);
    // While it is open whether the server has the earlier upload, sending again could create a
    // second version, so this attempt ends without a request.
    if (earlier.answer == ServerCopy::Unknown)
        return std::nullopt;
    // The upload is already there, so only the settlement is left. The new version's id stays
    // empty because the comparison does not supply one.
    if (earlier.answer == ServerCopy::Holds) {
        status = true;
        return settleResolution(docid, filePath, earlier.sent);
    }
    // The request and the journal use the snapshot's path instead of the working path, so the
    // bytes journaled and the bytes sent come from the same file. The snapshot's source identifies
    // the working file for the settlement.
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, checkinAction());
    if (!sent)
        return std::nullopt;
    // An upload that could not be journaled is not sent: if the program ended during the request,
    // the next run would know nothing of it and could send the same edits twice.
    if (const Journaled journaled =
            journalUpload(docid, sent->source(), sent->path(), CheckInStateMachine::Form::Version);
        !journaled.ok) {
        notSent(docid, journaled.failure);
        return std::nullopt;
    }
    const NewVersionResult uploaded =
        m_corvaneRestAPI.UploadDocumentAsNewVersion(docid, sent->path(), QString(), false, QString(), {}, true);
    forgetRefusedUpload(docid, uploaded.state, uploaded.errorCode);
    apiResultProccessing(docid, uploaded.state, checkinAction(), uploaded.errorDescription, uploaded.errorCode, true,
                         QString(), false);
    // Both have to hold: the call itself went through, and the server accepted the version.
    // Otherwise the working copy is not settled.
    if (uploaded.state != ApiReturnState::Success || !uploaded.status)
        return std::nullopt;
    // Moved on before the row, the notification and the settlement, so a run cut off during any of
    // those leaves a journal that says the upload arrived.
    CheckInStateMachine::move(docid, CheckInStateMachine::State::Uploaded);
    status = true;
    newVersionDocID = uploaded.newVersionDocID;
    writeState(docid, PersistentState::uploadedAsNewVersion);
    helper.showDetailedNotificationAlert(true, QFileInfo(filePath).fileName(),
                                         Constants::SuccessfullySavedAsNewVersion());
    return settleResolution(docid, filePath, sent->source());
}

// Chooses the target folder and leaves the sending to one shared lambda, so both routes keep the
// same order of snapshot, journal, request and settlement. The routes differ only in the upload
// call and in how its outcome is told.
std::optional<Settled> CheckInAndCheckOutManager::conflictResolutionSaveAsNewDocument(
    const QString& docid, const QString& folderid, const QString& filePath, bool& status, bool uploadDocument,
    const QString& fileDescr, QString& newDocID)
{
    const QString fileName = QFileInfo(filePath).fileName();
    // The one way a resolution's copy goes as a new document, by `upload`, with `tell` saying how it went.
    const auto sendAsNewDocument = [&](const std::function<CheckInResult(const QString& uploadPath)>& upload,
                                       const std::function<void(const CheckInResult&)>& tell)
        -> std::optional<Settled> {
        if (const std::optional<Settled> resumed = resumeResolutionAsNewDocument(docid, filePath, status, newDocID))
            return resumed;
        const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, checkinAction());
        if (!sent)
            return std::nullopt;
        if (const Journaled journaled =
                journalUpload(docid, sent->source(), sent->path(), CheckInStateMachine::Form::NewDocument);
            !journaled.ok) {
            notSent(docid, journaled.failure);
            return std::nullopt;
        }
        const CheckInResult uploaded = upload(sent->path());
        // The new document's name goes into the journal before anything is told: a run cut off after it ends the
        // resolution instead of making a second document.
        journalNewDocument(docid, uploaded);
        // Called for a refused upload as well as an accepted one, so a callback has to check the
        // answer before it announces success.
        tell(uploaded);
        if (uploaded.state != ApiReturnState::Success || !uploaded.status)
            return std::nullopt;
        status = true;
        newDocID = uploaded.checkInDocID;
        return settleResolution(docid, filePath, sent->source());
    };
    CORVANE_LOG(QStringLiteral("update DB state = conflict resolution"), LogLevel::Info, kResolveTag);
    PersistentController::updatePersistent(
        docid, {{rawValue(PersistentAttribute::lastaction), rawValue(PersistentAction::conflictResolution)},
                {rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::fetchingFolderid)}});
    // The given folder counts only together with the flag. With the flag set but no folder, or a
    // folder given but the flag false, the folder is looked up from the original document instead.
    if (uploadDocument && !folderid.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Begin uploadDocument true and have folder id calling upload"), LogLevel::Info,
                    kResolveTag);
        return sendAsNewDocument(
            [&](const QString& uploadPath) { return uploadDocumentFrom(uploadPath, folderid, fileDescr, {}, true); },
            [](const CheckInResult&) {});
    }
    CORVANE_LOG(QStringLiteral("Begin uploadDocument false or do not have folder id"), LogLevel::Info, kResolveTag);
    writeState(docid, PersistentState::fetchedFolderid);
    CORVANE_LOG(QStringLiteral("CheckInOptions : New Document"), LogLevel::Info, kResolveTag);
    const FolderIDResult folder = getFolderID(docid);
    apiResultProccessing(docid, folder.state, checkinAction(), folder.errorDescription, folder.errorCode, true,
                         QString(), false);
    // A successful call with an empty id is as useless as a failed one, since the upload needs a
    // folder. Nothing has been journaled or sent at this point, and the caller closes the row as
    // failed.
    if (folder.state != ApiReturnState::Success || folder.folderID.isEmpty()) {
        CORVANE_LOG(QStringLiteral("GetFolderID = false"), LogLevel::Info, kResolveTag);
        helper.showDetailedNotificationAlert(false, fileName, Constants::ParentFolderMissing());
        return std::nullopt;
    }
    writeState(docid, PersistentState::uploadingAsNewDocument);
    return sendAsNewDocument(
        [&](const QString& uploadPath) {
            // The folder is captured by reference, which holds because the shared lambda calls
            // this before the method returns.
            return m_corvaneRestAPI.UploadAsNewDocument(folder.folderID, docid, uploadPath, QString(), false,
                                                        QString(), {}, true);
        },
        [&](const CheckInResult& uploaded) {
            apiResultProccessing(docid, uploaded.state, checkinAction(), uploaded.errorDescription,
                                 uploaded.errorCode, true, QString(), false);
            if (uploaded.state != ApiReturnState::Success || !uploaded.status)
                return;
            // Written only for an accepted upload and before the settlement, which may then change
            // or remove the row.
            writeState(docid, PersistentState::uploadedAsNewDocument);
            helper.showDetailedNotificationAlert(true, fileName, Constants::SuccessfullySavedAsNewDocument());
        });
}

// Turns the journal entry of an earlier run into an answer for this one: the server holds that
// upload, its fate is unknown, or a new one may be sent. The state machine makes the choice; this
// method supplies it with the journal and, where it asks for one, a comparison with the server.
CheckInAndCheckOutManager::EarlierUpload CheckInAndCheckOutManager::earlierResolutionUpload(const QString& docid,
                                                                                          const QString& filePath,
                                                                                          bool asNewDocument)
{
    using CheckInStateMachine::Action;
    using CheckInStateMachine::Answer;
    using CheckInStateMachine::Copy;
    using CheckInStateMachine::Question;
    using CheckInStateMachine::Recorded;
    using CheckInStateMachine::State;
    using CheckInStateMachine::TakenUpBy;
    const CheckInJournal::Reading reading = CheckInJournal::read(docid);
    using Kind = CheckInJournal::Reading::Kind;
    if (reading.kind == Kind::None)
        return {};
    // Not knowing what an earlier run sent, nothing goes.
    if (reading.kind == Kind::Unreadable) {
        notKnownYet(docid, reading.problem);
        return {ServerCopy::Unknown, {}, QString()};
    }
    const CheckInJournal::Entry& entry = reading.entry;
    // An entry that is neither absent, unreadable nor whole has no state and form to rely on. It
    // goes to the state machine as an empty record, which still decides both what to ask and what
    // to do.
    const std::optional<Recorded> recorded =
        reading.kind == Kind::Whole ? std::optional(Recorded{entry.state, entry.form}) : std::nullopt;
    const TakenUpBy taker = asNewDocument ? TakenUpBy::ResolutionAsNewDocument : TakenUpBy::ResolutionAsVersion;
    ServerComparison server;
    // Stays NotAsked when the state machine needs nothing from the server, which saves the request
    // and tells the decision below that no comparison was made.
    Answer answer = Answer::NotAsked;
    // The copy is passed as present because resolveConflict turns away an invalid path before any
    // upload starts. The same value has to go into the question and the action, so that both judge
    // one situation.
    if (const Question asked = CheckInStateMachine::question(recorded, Copy::Present, taker);
        asked != Question::None) {
        CORVANE_LOG(QStringLiteral("An earlier upload of ") + docid + QStringLiteral(" was cut off; asking the server"),
                    LogLevel::Info, kResolveTag);
        // SentBytes compares what the journal says was sent, which still works after the working
        // file was saved again. The other question compares the working file as it is now.
        server = asked == Question::SentBytes ? compareSentWithServer(docid, entry, Global::getExtension(filePath))
                                              : compareWithServer(docid, filePath);
        answer = answerOf(server.answer);
    }
    switch (CheckInStateMachine::action(recorded, Copy::Present, answer, taker)) {
    case Action::ReleaseAndSettle:
        // Prefers the identity the comparison worked with and falls back on the journaled one. If
        // the server was not asked, for instance, compared is empty and entry.sent is used.
        return {ServerCopy::Holds, server.compared.value_or(entry.sent), entry.newDocument};
    case Action::Wait:
        notKnownYet(docid, server.error);
        return {ServerCopy::Unknown, entry.sent, QString()};
    // Named one by one instead of under a default, so that a newly added action has to be
    // considered here. For a resolution all of these come to the same: the earlier entry does not
    // end it, and a new upload may follow.
    case Action::SendAgain:
    case Action::MarkUploaded:
    case Action::RemoveCopy:
    case Action::DropRow:
    case Action::KeepLaterSave:
    case Action::LeaveToUser:
    case Action::NotTheCheckIns:
        break;
    }
    // Takes the entry over for this run before the caller makes its snapshot and journals its own
    // upload.
    CheckInStateMachine::move(docid, State::Claimed);
    return {};
}

// Ends a resolution whose new document already exists on the server: the id comes from the journal
// and no second upload is made. The status and the id are written only in that case.
std::optional<Settled> CheckInAndCheckOutManager::resumeResolutionAsNewDocument(const QString& docid,
                                                                                const QString& filePath, bool& status,
                                                                                QString& newDocID)
{
    const EarlierUpload earlier = earlierResolutionUpload(docid, filePath, true);
    if (earlier.answer != ServerCopy::Holds)
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("An earlier resolution made the document ") + earlier.newDocument +
                    QStringLiteral("; only its end is left"),
                LogLevel::Info, kResolveTag);
    status = true;
    newDocID = earlier.newDocument;
    // Settles against the file sent back then. The working copy may have been edited since that
    // run was cut off, and those edits are not part of the document on the server.
    return settleResolution(docid, filePath, earlier.sent);
}

// The result is whether the row was deleted. If that fails, the row stays behind as discardChanges
// only until the caller closes it as a failed conflict resolution.
bool CheckInAndCheckOutManager::conflictResolutionIgnoreChanges(const QString& docid, const QString& /*filePath*/)
{
    CORVANE_LOG(QStringLiteral("CheckInOptions : Ignore Changes"), LogLevel::Info, kResolveTag);
    writeState(docid, PersistentState::discardChanges);
    return PersistentController::deleteRecord(docid);
}

// True only if the user's check-out was really ended by an unlock; it says nothing about the
// upload. The holder is checked first, then the permission, then the unlock is sent, and each
// failed step leaves the result false without stopping the resolution.
bool CheckInAndCheckOutManager::conflictResolutionCheckedInSuccesfully(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("checkedInSuccesfully"), LogLevel::Info, kResolveTag);
    CORVANE_LOG(QStringLiteral("Begin conflictResolutionCheckedInSuccesfully"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("unlock if allowed"), LogLevel::Info, kTag);
    const QString action = rawValue(NotificationAction::conflictResolution);
    bool unlocked = false;
    // After a conflict the server often shows nobody or someone else holding the
    // document: only the signed-in user's own check-out is ours to end.
    if (!heldBySignedInUser(checkIfDocumentIsAlreadyCheckedOut(docid, action))) {
        CORVANE_LOG(QStringLiteral("not checked out to the user, so not unlocking"), LogLevel::Info, kTag);
    } else if (const AllowedResult permission = isUnLockAllowed(docid, action);
               permission.state == ApiReturnState::Success) {
        CORVANE_LOG(QStringLiteral("unlockPermission Api Success"), LogLevel::Info, kTag);
        // A successful permission query can still answer no, so the call's state and its answer
        // are checked separately.
        if (permission.allowed) {
            CORVANE_LOG(QStringLiteral("unlock is allowed"), LogLevel::Info, kTag);
            unlocked = unlockDocument(docid, true, filePath, checkinAction()).status;
        }
    }
    CORVANE_LOG(QStringLiteral("End conflictResolutionCheckedInSuccesfully"), LogLevel::Info, kTag);
    return unlocked;
}
