/*
 * Takes a check-in from the path test to its final status. checkInDocument and retryCheckin meet
 * in checkIndocumnetAfterValidation, which holds the journal's claim throughout and picks the
 * road: a read-only copy is dropped or kept, an interrupted check-in is resumed, and otherwise the
 * server's check-out record decides whether the normal check-in may run. That one uploads a
 * changed copy by the configured option and merely releases an unchanged one. Where the roads test
 * for changes, they take the file's identity first and settle an unchanged copy against it.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/LocalCopyChange.h"
#include "Engine/PersistentController.h"
#include "Foundation/DebugDescription.h"
#include "Foundation/Constants.h"
#include "Session/Global.h"

#include <QFileInfo>

#include <optional>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kCheckInTag = QStringLiteral("CICOM:CheckIn");
const QString kConflictDescription = QStringLiteral("Unable to checkin the file due to conflict");
const QString kConflictCode = QStringLiteral("DocumentNotCheckedOut");
// Used both for the recorded result and for the returned message, so the two agree.
const QString kChangedReadOnlyCopy = QStringLiteral("The read-only copy was changed and was not checked in");

// A missing value or one of another type gives a null string instead of a conversion, so a stored
// number does not pass for text.
QString storedText(const QString& docid, PersistentAttribute attribute)
{
    const QVariant value = PersistentController::GetState(docid, attribute);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// As with storedText, another type counts as no date. None is kept apart from an invalid date so
// that the comparison can see that nothing is stored.
std::optional<QDateTime> storedDate(const QString& docid, PersistentAttribute attribute)
{
    const QVariant value = PersistentController::GetState(docid, attribute);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

// For the log; the change test works on the dates themselves.
QString secondsText(const std::optional<QDateTime>& date)
{
    return date ? QString::number(LocalCopyChange::wholeSeconds(*date)) : QStringLiteral("nil");
}

// The conversion to UTC comes first, which is what makes the fixed +0000 at the end true.
QString dateText(const std::optional<QDateTime>& date)
{
    return date ? date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QStringLiteral("nil");
}

// Only a copy that was handed out for reading may be thrown away unsent;
// "unknown" says nothing about the copy and goes to the server like a writable one.
bool isReadOnlyCopy(const QString& access)
{
    // The test names the two levels that forbid sending instead of those that allow it. An empty
    // text, where no permission is stored, is therefore not read-only, and the copy is not
    // discarded on that ground.
    return access == rawValue(Access_Level::readOnly) || access == rawValue(Access_Level::no_Access);
}

// The server compares user ids without regard to letter case.
bool isHeldByAnotherUser(const CheckedOutRecord& checkedOut)
{
    // "USER1" and "user1" are the same holder. An empty InUseBy names nobody and gives false, so
    // the caller has to look at the check-out status as well.
    return !checkedOut.InUseBy.isEmpty() && checkedOut.InUseBy.compare(Global::UserID(), Qt::CaseInsensitive) != 0;
}

}  // namespace

// Tests existence and nothing more; whether the file can be read shows later, when its identity is
// taken or its content sent.
bool CheckInAndCheckOutManager::validator(const QString& filePath)
{
    const bool exists = !filePath.isEmpty() && QFileInfo::exists(filePath);
    CORVANE_LOG((exists ? QStringLiteral("filePath exists ") : QStringLiteral("filePath does not exists or invalid ")) +
                    filePath,
                exists ? LogLevel::Info : LogLevel::Warning, kTag);
    return exists;
}

// Entry for a first attempt: tests the path, records the start in the document's row and hands
// over to the part shared with retryCheckin.
EngineStatus CheckInAndCheckOutManager::checkInDocument(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin CheckInDocument"), LogLevel::Info, kCheckInTag);
    if (!validator(filePath)) {
        CORVANE_LOG(QStringLiteral("Invalid Parameter or file does not exists at path ") + filePath, LogLevel::Warning,
                    kCheckInTag);
        CORVANE_LOG(QStringLiteral("End CheckInDocument false Invalid input parameters."), LogLevel::Info,
                    kCheckInTag);
        return {false, QStringLiteral("Invalid input parameters.")};
    }
    CORVANE_LOG(QStringLiteral("Input Parameters are valid"), LogLevel::Info, kCheckInTag);
    // Written after the path test, so a bad path leaves the row's last action and state as they
    // were, and before the work, so a run that is cut off leaves a trace of what it was doing.
    PersistentController::updatePersistent(
        docid, {{rawValue(PersistentAttribute::lastaction), rawValue(PersistentAction::checkin)},
                {rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::checkinStarted)},
                {rawValue(PersistentAttribute::subState), rawValue(PersistentState::checkinStarted)}});
    const EngineStatus result = checkIndocumnetAfterValidation(docid, filePath);
    CORVANE_LOG(QStringLiteral("End CheckInDocument ") + debugDescription(result.status) + QLatin1Char(' ') + result.message,
                LogLevel::Info, kCheckInTag);
    return result;
}

// Repeats the work without the path test and without writing the started states again. Only the
// status reaches the caller; the message of a failure is dropped here.
bool CheckInAndCheckOutManager::retryCheckin(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin retryCheckin"), LogLevel::Info, kCheckInTag);
    const EngineStatus result = checkIndocumnetAfterValidation(docid, filePath);
    // The user is told of a success alone; a failed retry shows no alert from here.
    if (result.status)
        helper.showDetailedNotificationAlert(true, QFileInfo(filePath).fileName(), Constants::CheckInSuccess());
    CORVANE_LOG(QStringLiteral("End retryCheckin ") + debugDescription(result.status), LogLevel::Info, kCheckInTag);
    return result.status;
}

// Shared core of the first attempt and the retry. Each branch fills `result`, so past the claim
// there is a single way out and the closing log line covers all the roads.
EngineStatus CheckInAndCheckOutManager::checkIndocumnetAfterValidation(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin checkIndocumnetAfterValidation"), LogLevel::Info, kCheckInTag);
    // The poll, the retry and the other programs may all come to the same row; one runs it at a time.
    const CheckInJournal::Claim claim(docid);
    // The claim is a named local, so it lasts until this function returns, through upload, release
    // and settlement. As a temporary it would end with its own statement and protect nothing.
    if (!claim.held()) {
        CORVANE_LOG(QStringLiteral("End checkIndocumnetAfterValidation: ") + CheckInJournal::HeldElsewhereMessage, LogLevel::Info,
                    kCheckInTag);
        return {false, CheckInJournal::HeldElsewhereMessage};
    }
    CORVANE_LOG(QStringLiteral("Get state of document : ") + docid, LogLevel::Info, kCheckInTag);
    EngineStatus result;
    // Comes before the resume and before any question to the server, since a copy handed out for
    // reading is not sent on this road.
    if (isReadOnlyCopy(storedText(docid, PersistentAttribute::accesspermission))) {
        CORVANE_LOG(QStringLiteral("Access: Readonly|Unknown|NoAccess"), LogLevel::Info, kCheckInTag);
        result = discardOrKeepReadOnlyCopy(docid, filePath);
    } else if (const Resumed resumed = resumeCheckIn(docid, filePath, Road::CheckIn);
               resumed.outcome != Resumed::Outcome::GoesOn) {
        // An outcome other than GoesOn means that the earlier run's entry has settled the matter,
        // whether well or badly. Going on to the normal check-in from here could send the same
        // edits twice.
        result = resumed.status;
    } else {
        CORVANE_LOG(QStringLiteral("Checking whether document is already checked out or not..."), LogLevel::Info,
                    kCheckInTag);
        const CheckedOutRecord checkedOut =
            checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
        // A request that failed says nothing about who holds the document, so it is returned as an
        // error and must not be taken for a conflict.
        if (checkedOut.state != ApiReturnState::Success) {
            CORVANE_LOG(QStringLiteral("checkInData.state == FAILED"), LogLevel::Warning, kCheckInTag);
            result = {false, checkedOut.errorDescription};
        } else if (!checkedOut.status || isHeldByAnotherUser(checkedOut)) {
            // Reached in two cases: the document is not checked out at all, or it is checked out
            // to someone else. Neither allows a plain upload.
            result = finishOrDeclareConflict(docid, filePath);
        } else {
            CORVANE_LOG(QStringLiteral("Document is already checked out"), LogLevel::Info, kCheckInTag);
            // The profile and access level come from the server's fresh answer, not from the
            // stored row.
            result = checkInIfDocumentIsCheckedOut(docid, filePath, checkedOut.docProfile, checkedOut.access);
        }
    }
    CORVANE_LOG(QStringLiteral("End checkIndocumnetAfterValidation ") + debugDescription(result.status) +
                    QLatin1Char(' ') + result.message,
                LogLevel::Info, kCheckInTag);
    return result;
}

// Settles an untouched copy as a success without sending anything; a changed one is kept and
// reported as a failure.
EngineStatus CheckInAndCheckOutManager::discardOrKeepReadOnlyCopy(const QString& docid, const QString& filePath)
{
    // Taken before the change test: a save after it is one the test did not see.
    const std::optional<FileIdentity> looked = FileIdentity::of(filePath);
    // Both conditions must hold. A file whose identity cannot be taken lands on the keeping side,
    // because nothing shows that it is unchanged.
    if (looked && !checkIfLMDorSizeChanged(docid, filePath)) {
        // No release is set, unlike in checkInIfDocumentIsCheckedOut. The identity lets the
        // settlement tell the copy that was judged here from one saved since.
        const CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = *looked};
        return checkInResult(settleCheckIn(settlement), {true, QStringLiteral("Success")});
    }
    // Edits in a copy the server will not take are the user's to rescue, not ours to discard.
    CORVANE_LOG(QStringLiteral("Read-only copy was changed, keeping it"), LogLevel::Info, kCheckInTag);
    ResultProccessor(docid, rawValue(NotificationAction::checkin), true, kChangedReadOnlyCopy, QString(), true,
                     QString());
    return {false, kChangedReadOnlyCopy};
}

// Records the conflict with its code for the document and returns a separate, shorter message to
// the caller; `false` ends the check-in.
EngineStatus CheckInAndCheckOutManager::declareConflict(const QString& docid)
{
    CORVANE_LOG(QStringLiteral("Document is not checked out to the user, conflict"), LogLevel::Info, kCheckInTag);
    ResultProccessor(docid, rawValue(PersistentAction::checkin), true, kConflictDescription, kConflictCode, true,
                     QString());
    return {false, QStringLiteral("Unable to check in due to conflicts.")};
}

// Splits on whether the copy changed: a changed one goes to the upload of the chosen option, an
// unchanged one needs no upload and is settled with a release.
EngineStatus CheckInAndCheckOutManager::checkInIfDocumentIsCheckedOut(const QString& docid, const QString& filePath,
                                                                      const QJsonObject& docProfile,
                                                                      Access_Level accessPermission)
{
    CORVANE_LOG(QStringLiteral("Begin checkInIfDocumentIsCheckedOut"), LogLevel::Info, kCheckInTag);
    CORVANE_LOG(QStringLiteral("check LMD or Size change"), LogLevel::Info, kCheckInTag);
    EngineStatus result;
    // Taken before the change test: a save after it is one the test did not see.
    const std::optional<FileIdentity> looked = FileIdentity::of(filePath);
    // A missing identity counts as changed and skips the test. Taking such a file for unchanged
    // would release the document and could lose edits; the identity is also dereferenced in the
    // other branch, which this condition guards.
    if (!looked || checkIfLMDorSizeChanged(docid, filePath)) {
        CORVANE_LOG(QStringLiteral("LMD or Size change = true"), LogLevel::Info, kCheckInTag);
        CORVANE_LOG(QStringLiteral("Begin checkInDocChangeCase"), LogLevel::Info, kCheckInTag);
        // Each way sends a snapshot of the file and settles the check-in itself.
        checkInAccordingToOptionType(result.status, result.message, docid, filePath, docProfile, accessPermission);
        CORVANE_LOG(QStringLiteral("End checkInDocChangeCase"), LogLevel::Info, kCheckInTag);
    } else {
        CORVANE_LOG(QStringLiteral("LMD or Size change = false"), LogLevel::Info, kCheckInTag);
        CORVANE_LOG(QStringLiteral("Begin checkInNoChangeCase"), LogLevel::Info, kCheckInTag);
        // Declared outside the callback, which captures by reference and fills it, so the server's
        // answer is still there when the result is put together.
        EngineStatus released;
        CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = *looked};
        // Runs when the settlement asks for the release, not here. It refers to locals of this
        // block, so it must not be kept beyond the call.
        settlement.release = [&] {
            // The mark is read at the moment of release. An upload that already reached the server
            // needs its own release, since unlockOrReplace would treat the document as one that
            // had sent nothing.
            if (CheckInStateMachine::ruleOf(CheckInStateMachine::markOf(docid)).onlyReleases) {
                // An earlier run sent these edits; only its release is left.
                CORVANE_LOG(QStringLiteral("Already uploaded as new version, releasing only"), LogLevel::Info,
                            kCheckInTag);
                released = releaseAfterUpload(docid);
            } else {
                released = unlockOrReplace(docid, rawValue(NotificationAction::checkin), filePath, QString(),
                                           docProfile, accessPermission);
            }
            // Reduces the answer to what the settlement needs to know; the message stays in
            // `released`.
            return released.status ? CheckInSettlement::Release::Ended : CheckInSettlement::Release::Refused;
        };
        result = checkInResult(settleCheckIn(settlement), released, released);
        CORVANE_LOG(QStringLiteral("End checkInNoChangeCase"), LogLevel::Info, kCheckInTag);
    }
    CORVANE_LOG(QStringLiteral("End checkInIfDocumentIsCheckedOut ") + debugDescription(result.status) + QLatin1Char(' ') +
                    result.message,
                LogLevel::Info, kCheckInTag);
    return result;
}

// Sends a changed copy in the way the global option names. The result goes back through `status`
// and `message`, which each case sets.
void CheckInAndCheckOutManager::checkInAccordingToOptionType(bool& status, QString& message, const QString& docid,
                                                             const QString& filePath, const QJsonObject& docProfile,
                                                             Access_Level access)
{
    CORVANE_LOG(QStringLiteral("Begin checkInAccordingToOptionType"), LogLevel::Info, kCheckInTag);
    const QString checkin = rawValue(NotificationAction::checkin);
    switch (Global::CheckInOptionsType()) {
    case CheckInOptions::ReplaceOriginal: {
        CORVANE_LOG(QStringLiteral("CheckIn option is replace original"), LogLevel::Info, kCheckInTag);
        // The replaced document keeps its id, so there is no new one to report to the automation,
        // as the next two cases do.
        const EngineStatus replaced = checkInByReplacing(docid, filePath, docProfile);
        status = replaced.status;
        message = replaced.message;
        break;
    }
    case CheckInOptions::NewVersion: {
        CORVANE_LOG(QStringLiteral("CheckIn option is new version"), LogLevel::Info, kCheckInTag);
        const NewVersionResult uploaded = uploadDocumentAsNewVersion(docid, filePath, docProfile, checkin, access);
        status = uploaded.status;
        message = uploaded.errorDescription;
        // Called after a failure too, so an automation that waits for the outcome gets the status
        // and message either way.
        ifAutomationThenUpdateAutomationPlist(status, message, filePath, uploaded.newVersionDocID);
        break;
    }
    case CheckInOptions::NewDocument: {
        CORVANE_LOG(QStringLiteral("CheckIn option is new document"), LogLevel::Info, kCheckInTag);
        const CheckInResult uploaded =
            uploadAsNewDocument(docid, filePath, QString(), QString(), docProfile, access);
        status = uploaded.status;
        message = uploaded.errorDescription;
        ifAutomationThenUpdateAutomationPlist(status, message, filePath, uploaded.checkInDocID);
        break;
    }
    // Neither option names a way to send the copy. Nothing is uploaded, and the failure keeps the
    // changed copy from being taken for checked in.
    case CheckInOptions::None:
    case CheckInOptions::IgnoreChanges:
        CORVANE_LOG(QStringLiteral("CheckIn option is null"), LogLevel::Info, QStringLiteral("CICOM:CI"));
        status = false;
        message = QStringLiteral("CheckIn option is null.");
        break;
    }
    CORVANE_LOG(QStringLiteral("End checkInAccordingToOptionType ") + debugDescription(status), LogLevel::Info, kCheckInTag);
}

// Compares the file's date with the one in the document's row. Either may be missing; it is logged
// as nil and passed on as none, so LocalCopyChange decides what a missing date means.
bool CheckInAndCheckOutManager::checkIfLMDChanged(const QString& docid, const QString& filePath)
{
    const std::optional<QDateTime> local = Global::getFileModifiedDate(filePath);
    const std::optional<QDateTime> stored = storedDate(docid, PersistentAttribute::lastModifiedDate);
    CORVANE_LOG(QStringLiteral("lmdinfileSystem : ") + dateText(local), LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("lmdinPersistent : ") + dateText(stored), LogLevel::Info, "");
    // Whole seconds make the log easy to compare, but two dates less than a second apart can print
    // the same number here. The verdict below is made from the full dates.
    CORVANE_LOG(QStringLiteral("lmdinfileSystem timestamp1 : ") + secondsText(local) +
                    QStringLiteral(" lmdinPersistent timestamp2:") + secondsText(stored),
                LogLevel::Info, kCheckInTag);
    const bool changed = LocalCopyChange::dateChanged(local, stored);
    CORVANE_LOG(changed ? QStringLiteral("CheckIfLMDChanged : YES)") : QStringLiteral("CheckIfLMDChanged : NO)"),
                LogLevel::Info, kCheckInTag);
    return changed;
}

// The stored size is handed over as the raw variant, so a missing value is not turned into 0
// before LocalCopyChange sees it.
bool CheckInAndCheckOutManager::checkIfSizeChanged(const QString& docid, const QString& filePath)
{
    const bool changed = LocalCopyChange::sizeChanged(
        Global::getFileSize(filePath), PersistentController::GetState(docid, PersistentAttribute::filesize));
    CORVANE_LOG(changed ? QStringLiteral("CheckIfSizeChanged : YES)") : QStringLiteral("CheckIfSizeChanged : NO)"),
                LogLevel::Info, kCheckInTag);
    return changed;
}

// Decides whether a copy may be dropped or merely released, so one sign of change is enough. It is
// meant to err towards changed: an extra upload costs little, a missed edit is lost.
bool CheckInAndCheckOutManager::checkIfLMDorSizeChanged(const QString& docid, const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin checkIfLMDorSizeChanged"), LogLevel::Info, kCheckInTag);
    // Both tests run, so the log always shows both answers.
    const bool dateChanged = checkIfLMDChanged(docid, filePath);
    const bool sizeChanged = checkIfSizeChanged(docid, filePath);
    // A save during an earlier check-in can fall into the millisecond and size of what that one sent.
    const bool marked = CheckInStateMachine::ruleOf(CheckInStateMachine::markOf(docid)).sendsWhateverItsDates;
    if (marked)
        CORVANE_LOG(QStringLiteral("The copy was saved again after its last upload"), LogLevel::Info, kCheckInTag);
    // For example, a copy saved again in the same millisecond and still 2048 bytes long gives no
    // for the date and no for the size; the mark alone makes the answer yes.
    const bool changed = dateChanged || sizeChanged || marked;
    CORVANE_LOG(QStringLiteral("End checkIfLMDorSizeChanged ") + debugDescription(changed), LogLevel::Info, kCheckInTag);
    return changed;
}
