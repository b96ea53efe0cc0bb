#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/DebugDescription.h"
#include "Platform/GuardedRemoval.h"
#include "Session/Global.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString kTag = QStringLiteral("CICOM:Settle");
const QString kSavedMeanwhile =
    QStringLiteral("The file was saved again during the check-in; those changes go in with the next check-in");
const QString kNotRemoved = QStringLiteral("The changes are on the server; the local copy could not be removed: ");

// The waits between the tries of a store write that must land.
constexpr std::chrono::milliseconds kStoreRetryWaits[] = {100ms, 200ms, 400ms};

bool writeUntilStored(const std::function<bool()>& write)
{
    if (write())
        return true;
    // Without a store file no wait helps.
    if (PersistentStore::state() != PersistentStore::State::Ready)
        return false;
    for (const std::chrono::milliseconds wait : kStoreRetryWaits) {
        std::this_thread::sleep_for(wait);
        if (write())
            return true;
    }
    CORVANE_LOG(QStringLiteral("The store write failed for good"), LogLevel::Error, kTag);
    return false;
}

// The change test compares with these: what the server got.
QVariantMap sentValues(const FileIdentity& sent)
{
    return {{rawValue(PersistentAttribute::lastModifiedDate), sent.modificationDate()},
            {rawValue(PersistentAttribute::filesize), QVariant::fromValue<quint64>(quint64(sent.size))}};
}

bool holdsSent(const CheckInSettlement& settlement, const FileIdentity& sent)
{
    const std::optional<FileIdentity> now = FileIdentity::of(settlement.workingPath);
    return now && *now == sent;
}

void forget(const QString& docid)
{
    CheckInStateMachine::move(docid, CheckInStateMachine::State::Claimed);
}

void moveOn(const QString& docid, CheckInStateMachine::State to)
{
    if (!docid.isEmpty())
        CheckInStateMachine::move(docid, to);
}

// The row's values as a new row takes them.
QVariantMap rowValues(const QString& docid)
{
    QVariantMap values;
    const PersistentRecords rows =
        PersistentController::getAllRecordsFor(rawValue(PersistentAttribute::documentid), {docid});
    for (const CacheRecord& row : rows.data) {
        for (auto value = row.begin(); value != row.end(); ++value) {
            if (*value)
                values.insert(value.key(), **value);
        }
    }
    return values;
}

// Whether a file at the path holds other bytes than the ones sent, whose hash is `sentHash` where known.
bool holdsOtherBytes(const QString& path, const FileIdentity& sent, const std::optional<QByteArray>& sentHash)
{
    const std::optional<FileIdentity> now = FileIdentity::of(path);
    if (!now)
        return false;
    if (now->size != sent.size || !sentHash)
        return true;
    return CheckInJournal::sha256Of(path) != sentHash;
}

}  // namespace

std::optional<FileIdentity> sentCopyAt(const CheckInSettlement& settlement)
{
    const std::optional<FileIdentity> now = FileIdentity::of(settlement.workingPath);
    if (!now || *now == settlement.sent)
        return now;
    if (settlement.docid.isEmpty() || now->size != settlement.sent.size)
        return std::nullopt;
    // What was sent, by the hash its journal entry recorded.
    const CheckInJournal::Reading journal = CheckInJournal::read(settlement.docid);
    if (journal.kind != CheckInJournal::Reading::Kind::Whole || !(journal.entry.sent == settlement.sent))
        return std::nullopt;
    const std::optional<QByteArray> sha256 = CheckInJournal::sha256Of(settlement.workingPath);
    const std::optional<FileIdentity> after = FileIdentity::of(settlement.workingPath);
    // A save while it was read is a change all the same.
    if (!sha256 || *sha256 != journal.entry.sha256 || !after || *after != *now)
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("The copy was written again with the very bytes that were sent: ") +
                    settlement.workingPath,
                LogLevel::Info, kTag);
    return now;
}

bool recordWhatTheServerHolds(const QString& docid, const QVariantMap& values)
{
    return writeUntilStored([&] { return PersistentController::updatePersistent(docid, values); });
}

void markUploadedAsNewVersion(const QString& docid, const FileIdentity& sent)
{
    const QVariantMap values{
        {rawValue(PersistentAttribute::currentstate), rawValue(PersistentState::uploadedAsNewVersion)},
        {rawValue(PersistentAttribute::subStateStatus),
         CheckInStateMachine::textOf(CheckInStateMachine::Mark::UploadedAsNewVersion)},
        {rawValue(PersistentAttribute::filesize), QVariant::fromValue<quint64>(quint64(sent.size))},
        {rawValue(PersistentAttribute::lastModifiedDate), sent.modificationDate()}};
    recordWhatTheServerHolds(docid, values);
}

Settled CheckInAndCheckOutManager::settleCheckIn(const CheckInSettlement& settlement)
{
    CORVANE_LOG(QStringLiteral("Begin settleCheckIn ") + settlement.docid + QLatin1Char(' ') + settlement.workingPath,
                LogLevel::Info, kTag);
    using FileEnd = CheckInSettlement::FileEnd;
    using IfNotReleased = CheckInSettlement::IfNotReleased;
    using Release = CheckInSettlement::Release;
    using CheckInStateMachine::State;
    const bool gone = settlement.fileEnd == FileEnd::AlreadyGone;
    const std::optional<FileIdentity> sent = gone ? std::optional(settlement.sent) : sentCopyAt(settlement);
    if (!sent)
        return keepChangedCopy(settlement, settlement.releasedByUpload);
    const Release release = settlement.release ? settlement.release() : Release::NothingHeld;
    if (release == Release::Refused && settlement.ifNotReleased == IfNotReleased::Stop) {
        CORVANE_LOG(QStringLiteral("End settleCheckIn: not released"), LogLevel::Info, kTag);
        return Settled::NotReleased;
    }
    // Whether a check-out of the user's ended here, to be taken again for a later save.
    const bool released = settlement.releasedByUpload || release == Release::Ended;
    if (settlement.fileEnd == FileEnd::Keep) {
        QVariantMap values = sentValues(*sent);
        // What the server got is what the row now compares with; no earlier mark holds any more.
        values.insert(rawValue(PersistentAttribute::subStateStatus),
                      CheckInStateMachine::textOf(CheckInStateMachine::Mark::None));
        if (recordWhatTheServerHolds(settlement.docid, values))
            forget(settlement.docid);
        // Saved once more since the look above: the record alone would call that save sent.
        return holdsSent(settlement, *sent) ? Settled::Finished : keepChangedCopy(settlement, false);
    }
    // A run cut off once the copy left must find it gone with this check-in, also where nothing was uploaded.
    if (!gone && !settlement.docid.isEmpty())
        CheckInStateMachine::recordLeaving(settlement.docid, *sent, settlement.workingPath);
    moveOn(settlement.docid, State::Released);
    // Asking for the download directory also refreshes the setting.
    Global::getDownloadDirectory();
    const bool permanently = settlement.fileEnd == FileEnd::RemovePermanently || Global::PermanentlyDelete();
    const GuardedRemoval::Result removed =
        gone ? GuardedRemoval::Result{GuardedRemoval::Outcome::Removed, QString()}
             : GuardedRemoval::remove(settlement.workingPath, *sent, permanently);
    switch (removed.outcome) {
    case GuardedRemoval::Outcome::Changed:
        return keepChangedCopy(settlement, released);
    case GuardedRemoval::Outcome::Failed:
        CORVANE_LOG(QStringLiteral("Failed to delete file after checkin: ") + removed.error, LogLevel::Error, kTag);
        if (!settlement.docid.isEmpty()) {
            // A later look finds the server holding the file and finishes.
            QVariantMap values = sentValues(*sent);
            values.insert(rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed));
            values.insert(rawValue(PersistentAttribute::failedmessage), kNotRemoved + removed.error);
            // The program that holds it may save again: that save goes in on the check-out, once the
            // row says what the server got (else the next look would send the same edit again).
            if (recordWhatTheServerHolds(settlement.docid, values) &&
                (!released || takeCheckOutAgain(settlement.docid)))
                forget(settlement.docid);
        }
        return Settled::NotRemoved;
    case GuardedRemoval::Outcome::Removed:
        break;
    }
    moveOn(settlement.docid, State::Settled);
    // The path was free while the copy was on its way out: a file there now is a save that landed meanwhile,
    // which nothing has sent yet.
    if (!gone && QFileInfo::exists(settlement.workingPath)) {
        CORVANE_LOG(QStringLiteral("A later save took the path during the removal"), LogLevel::Info, kTag);
        return keepChangedCopy(settlement, released);
    }
    if (settlement.docid.isEmpty()) {
        CORVANE_LOG(QStringLiteral("End settleCheckIn: removed"), LogLevel::Info, kTag);
        return Settled::Finished;
    }
    if (release != Release::Refused || settlement.ifNotReleased != IfNotReleased::FinishKeepingRow) {
        const QVariantMap row = rowValues(settlement.docid);
        const CheckInJournal::Reading journal = CheckInJournal::read(settlement.docid);
        const std::optional<QByteArray> sentHash =
            journal.kind == CheckInJournal::Reading::Kind::Whole && journal.entry.sent == settlement.sent
                ? std::optional(journal.entry.sha256)
                : std::nullopt;
        writeUntilStored([&] { return PersistentController::deleteRecord(settlement.docid); });
        // A save in the moment between the look above and the row's deletion would have no row left to send it.
        if (!gone && holdsOtherBytes(settlement.workingPath, *sent, sentHash)) {
            CORVANE_LOG(QStringLiteral("A later save took the path as the row went; it is recorded again"),
                        LogLevel::Info, kTag);
            if (!writeUntilStored([&] { return PersistentController::Save(row); }))
                CORVANE_LOG(QStringLiteral("The later save could not be recorded again: ") + settlement.workingPath,
                            LogLevel::Error, kTag);
            return keepChangedCopy(settlement, released);
        }
    }
    Global::cleanupSideFile(settlement.workingPath);
    CORVANE_LOG(QStringLiteral("End settleCheckIn: finished"), LogLevel::Info, kTag);
    return Settled::Finished;
}

Settled CheckInAndCheckOutManager::keepChangedCopy(const CheckInSettlement& settlement, bool released)
{
    CORVANE_LOG(QStringLiteral("The local copy changed during the check-in, keeping it: ") + settlement.workingPath,
                LogLevel::Info, kTag);
    if (settlement.docid.isEmpty())
        return Settled::ChangedMeanwhile;
    QVariantMap values = sentValues(settlement.sent);
    values.insert(rawValue(PersistentAttribute::subStateStatus),
                  CheckInStateMachine::textOf(CheckInStateMachine::Mark::ChangedAfterUpload));
    if (settlement.fileEnd != CheckInSettlement::FileEnd::Keep) {
        // The watcher takes it up again once the file is closed.
        values.insert(rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed));
        values.insert(rawValue(PersistentAttribute::failedmessage), kSavedMeanwhile);
    }
    recordWhatTheServerHolds(settlement.docid, values);
    // Until the check-out is back, a run cut off here must still tell its own release from another's edits.
    if (!released || takeCheckOutAgain(settlement.docid))
        forget(settlement.docid);
    return Settled::ChangedMeanwhile;
}

bool CheckInAndCheckOutManager::takeCheckOutAgain(const QString& docid)
{
    // The newer content goes in on the check-out the upload ended; without it the next check-in meets a conflict.
    const StatusResult locked = lockCheckInDocument(docid);
    CORVANE_LOG(QStringLiteral("Taking the check-out again: ") + debugDescription(locked.status) + QLatin1Char(' ') +
                    locked.errorDescription,
                LogLevel::Info, kTag);
    return locked.status;
}

EngineStatus CheckInAndCheckOutManager::checkInResult(Settled settled, const EngineStatus& finished,
                                                      const EngineStatus& notReleased)
{
    switch (settled) {
    case Settled::Finished:
    case Settled::NotRemoved:
        return finished;
    case Settled::ChangedMeanwhile:
        return {false, kSavedMeanwhile};
    case Settled::NotReleased:
        break;
    }
    return notReleased;
}

QString CheckInAndCheckOutManager::savedMeanwhileMessage()
{
    return kSavedMeanwhile;
}

void CheckInAndCheckOutManager::removeIfUnchanged(const QString& path, const std::optional<FileIdentity>& sent)
{
    if (sent)
        settleCheckIn({.workingPath = path, .sent = *sent});
}

std::optional<FileSnapshot> CheckInAndCheckOutManager::snapshotForUpload(const QString& docid,
                                                                         const QString& filePath,
                                                                         const QString& action)
{
    std::optional<FileSnapshot> snapshot = FileSnapshot::take(filePath);
    if (snapshot) {
        CORVANE_LOG(QStringLiteral("Uploading ") + (snapshot->isPrivateCopy() ? QStringLiteral("a private copy: ")
                                                                            : QStringLiteral("the file itself: ")) +
                        snapshot->path(),
                    LogLevel::Info, kTag);
        return snapshot;
    }
    ResultProccessor(docid, action, false, QStringLiteral("The file could not be read or kept changing: ") + filePath,
                     QString(), true, QFileInfo(filePath).fileName());
    return std::nullopt;
}
