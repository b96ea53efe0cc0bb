#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kUnlockRefusedAfterUpload =
    QStringLiteral("The document could not be unlocked; its changes are already on the server");

QString stateText(ApiReturnState state)
{
    return QString::number(static_cast<long long>(state));
}

DocumentProfile profileForm(const QJsonObject& docProfile)
{
    return {{QStringLiteral("doc_profile"), docProfile}};
}

void writeState(const QString& docid, PersistentState state)
{
    PersistentController::updatePersistent(docid, {{rawValue(PersistentAttribute::currentstate), rawValue(state)}});
}

CheckInSettlement::Release releaseOutcome(const EngineStatus& released)
{
    return released.status ? CheckInSettlement::Release::Ended : CheckInSettlement::Release::Refused;
}

const QString kUnreadable = QStringLiteral("The file could not be read or kept changing");

}  // namespace

// Without a record of what goes out, a run cut off before the reply could not tell a
// stored upload from a lost one, and would send the edits a second time. A store that
// takes no write (a full disk) does not hold the edits back: they still go, once here.
void CheckInAndCheckOutManager::journalUpload(const QString& docid, const FileIdentity& sent, const QString& uploadPath,
                                              std::optional<QString> newDocument)
{
    if (!CheckInJournal::recordUpload(docid, sent, uploadPath, std::move(newDocument)))
        CORVANE_LOG(QStringLiteral("The upload could not be recorded before it went out"), LogLevel::Error, kTag);
}

void CheckInAndCheckOutManager::journalNewDocument(const QString& docid, const CheckInResult& uploaded)
{
    if (uploaded.state == ApiReturnState::Success && uploaded.status && !uploaded.checkInDocID.isEmpty())
        CheckInJournal::recordNewDocument(docid, uploaded.checkInDocID);
    forgetRefusedUpload(docid, uploaded.state, uploaded.errorCode);
}

// The server's own refusal tells that it stored nothing; a reply that never came does not.
void CheckInAndCheckOutManager::forgetRefusedUpload(const QString& docid, ApiReturnState state,
                                                    const QString& errorCode)
{
    if (state != ApiReturnState::Success && !errorCode.isEmpty())
        CheckInJournal::clear(docid);
}

StatusMessageResult CheckInAndCheckOutManager::replaceOriginal(const QString& docid, const QString& filePath,
                                                               const QString& fileDescription,
                                                               const QJsonObject& docProfile, const QString& action)
{
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, action);
    if (!sent)
        return {ApiReturnState::Error, false, QString(), QString(), kUnreadable};
    return replaceOriginalFrom(docid, sent->path(), filePath, fileDescription, docProfile, action);
}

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

EngineStatus CheckInAndCheckOutManager::checkInByReplacing(const QString& docid, const QString& filePath,
                                                           const QJsonObject& docProfile)
{
    const QString checkin = rawValue(NotificationAction::checkin);
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, checkin);
    if (!sent)
        return {false, kUnreadable};
    journalUpload(docid, sent->source(), sent->path());
    const StatusMessageResult replaced =
        replaceOriginalFrom(docid, sent->path(), filePath, QString(), docProfile, checkin);
    forgetRefusedUpload(docid, replaced.state, replaced.errorCode);
    ifAutomationThenUpdateAutomationPlist(replaced.status, replaced.errorDescription, filePath, docid);
    if (!replaced.status)
        return {false, replaced.errorDescription};
    CheckInJournal::recordStep(docid, CheckInJournal::Step::Release);
    // The replace checked the document in.
    const CheckInSettlement settlement{
        .docid = docid, .workingPath = filePath, .sent = sent->source(), .releasedByUpload = true};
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
    if (folder.isEmpty()) {
        const FolderIDResult found = m_corvaneRestAPI.GetFolderID(docid);
        apiResultProccessing(docid, found.state, rawValue(NotificationAction::checkin), found.errorDescription,
                             found.errorCode, true, QString(), false);
        folder = found.folderID;
    }
    writeState(docid, PersistentState::uploadingAsNewDocument);
    CORVANE_LOG(QStringLiteral("uploadAsNewDocument folderDetails : ") + folder, LogLevel::Info, kTag);
    const std::optional<FileSnapshot> sent = snapshotForUpload(docid, filePath, rawValue(NotificationAction::checkin));
    if (!sent)
        return {ApiReturnState::Failure, false, QString(), QString(), QString(), kUnreadable};
    // No id yet: a run that finds the entry so cannot tell whether the server made the document.
    journalUpload(docid, sent->source(), sent->path(), QString());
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
    if (uploaded.state != ApiReturnState::Success || !uploaded.status) {
        CORVANE_LOG(QStringLiteral("uploadAsNewDocument failed"), LogLevel::Warning, kTag);
        return {ApiReturnState::Failure, uploaded.status, QString(), QString(), uploaded.errorCode,
                uploaded.errorDescription};
    }
    CORVANE_LOG(QStringLiteral("uploadAsNewDocument is success, now unlock the document"), LogLevel::Info, kTag);
    writeState(docid, PersistentState::uploadedAsNewDocument);
    bool unlocked = true;
    CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = sent->source()};
    settlement.release = [&] {
        unlocked = releaseAfterUpload(docid).status;
        return unlocked ? CheckInSettlement::Release::Ended : CheckInSettlement::Release::Refused;
    };
    // The new document holds the edits, so the check-in still counts as finished.
    settlement.ifNotReleased = CheckInSettlement::IfNotReleased::Finish;
    const Settled settled = settleCheckIn(settlement);
    if (settled == Settled::ChangedMeanwhile)
        return {ApiReturnState::Failure, false, uploaded.checkInDocID, uploaded.message, QString(),
                savedMeanwhileMessage()};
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
    journalUpload(docid, sent->source(), sent->path());
    const NewVersionResult uploaded = m_corvaneRestAPI.UploadDocumentAsNewVersion(
        docid, sent->path(), QString(), false, QString(), profileForm(docProfile), true);
    forgetRefusedUpload(docid, uploaded.state, uploaded.errorCode);
    apiResultProccessing(docid, uploaded.state, action, uploaded.errorDescription, uploaded.errorCode, true,
                         QString(), false);
    writeAutomationResult(QStringLiteral("uploadDocumentAsNewVersion Automation is running"), uploaded.status,
                          uploaded.errorDescription, filePath, uploaded.newVersionDocID);
    if (uploaded.state == ApiReturnState::Success && uploaded.status) {
        markUploadedAsNewVersion(docid, sent->source());
        // Only after the row records what was sent: a run that finds the release step trusts the row.
        CheckInJournal::recordStep(docid, CheckInJournal::Step::Release);
        CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = sent->source()};
        settlement.release = [&] { return releaseOutcome(releaseAfterUpload(docid)); };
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
    return {ApiReturnState::Failure, false, QString(), QString(), QString(), QString()};
}

EngineStatus CheckInAndCheckOutManager::unlockOrReplace(const QString& docid, const QString& /*action*/,
                                                        const QString& filePath, const QString& fileDescription,
                                                        const QJsonObject& docProfile, Access_Level accessPermission)
{
    return release(docid, filePath, fileDescription, docProfile, accessPermission, Replace::Allowed);
}

EngineStatus CheckInAndCheckOutManager::releaseAfterUpload(const QString& docid)
{
    return release(docid, QString(), QString(), QJsonObject(), Access_Level::unknown, Replace::Never);
}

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
    CORVANE_LOG(fileDescription.isEmpty()
                    ? QStringLiteral("unlockOrReplace file fileDescription is empty calling replace original")
                    : QStringLiteral("unlockOrReplace calling replace original"),
                LogLevel::Info, kTag);
    return replaceOriginal(docid, filePath, fileDescription, docProfile, rawValue(NotificationAction::checkin))
        .status;
}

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
    const StatusResult result = m_corvaneRestAPI.UnlockDocument(docid, unlock, filePath);
    apiResultProccessing(docid, result.state, action, result.errorDescription, result.errorCode, true, QString(),
                         false);
    CORVANE_LOG(QStringLiteral("End unlockDocument result ") + debugDescription(result.status), LogLevel::Info, kTag);
    return result;
}
