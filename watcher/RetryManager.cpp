/*
 * Brings check-ins that failed or were cut off to an end. executePendingJobs() goes through the
 * store's retry rows and pushes each document again, counting failed attempts;
 * takeUpUnfinishedCheckIns() goes through the check-in journal and settles what an interrupted run
 * left behind. Both skip a document that is still held and claim its path with beginCheckIn()
 * before working on it, and both release the claim with setCheckingIn(path, false). A copy that is
 * gone from the folder goes through endGoneCopy() on either way.
 */
#include "RetryManager.h"

#include "CorvaneDocumentManager.h"
#include "DocumentHolding.h"
#include "UserActionWatcher.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Platform/GuardedRemoval.h"
#include "Rest/DocumentDownload.h"
#include "Session/ApiHelper.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("UAW:RETRY");
// Long enough for a save that deletes the file and writes it again.
constexpr std::chrono::milliseconds kSecondLook{1000};

void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

std::optional<QVariant> valueOf(const CacheRecord& row, const QString& attribute)
{
    // An attribute that is missing and one stored as nil both come back as no value, so callers
    // need not tell them apart.
    const auto entry = row.constFind(attribute);
    return entry == row.cend() ? std::nullopt : *entry;
}

std::optional<QString> textOf(const CacheRecord& row, const QString& attribute)
{
    const std::optional<QVariant> value = valueOf(row, attribute);
    // The stored type must already be text; a number is not converted.
    return value && value->typeId() == QMetaType::QString ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<qint64> countOf(const CacheRecord& row, const QString& attribute)
{
    const std::optional<QVariant> value = valueOf(row, attribute);
    // Either integer width is accepted. A count stored as text reads as absent, and retry() then
    // leaves the row alone.
    if (!value || (value->typeId() != QMetaType::LongLong && value->typeId() != QMetaType::Int))
        return std::nullopt;
    return value->toLongLong();
}

QString describedRow(const CacheRecord& row)
{
    QStringList entries;
    for (auto entry = row.cbegin(); entry != row.cend(); ++entry)
        entries << entry.key() + QStringLiteral(": ") + (entry->has_value() ? entry->value().toString() : QStringLiteral("nil"));
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The pair that getPendingJobs() answered: "(true, [[...], [...]])".
QString describedJobs(const RetryManager::PendingJobs& jobs)
{
    QStringList rows;
    for (const CacheRecord& row : jobs.data)
        rows << describedRow(row);
    return QLatin1Char('(') + (jobs.status ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", [")
        + rows.join(QStringLiteral(", ")) + QStringLiteral("])");
}

}  // namespace

RetryManager::PendingJobs RetryManager::getPendingJobs()
{
    log(QStringLiteral("Begin getPendingJobs"));
    const PersistentRecords records = PersistentController::getRetryItems();
    log(QStringLiteral("End getPendingJobs"));
    return {records.status, records.data};
}

bool RetryManager::executePendingJobs()
{
    log(QStringLiteral("Begin executePendingJobs"));
    log(QStringLiteral("Looking for documents to checkin..."));
    const PendingJobs jobs = getPendingJobs();
    // Posted before the attempts and also when nothing is pending.
    ApiHelper::postUpdateBadgeCount();
    if (jobs.status && !jobs.data.isEmpty()) {
        log(QStringLiteral("Found %1 documents to check in").arg(jobs.data.size()));
        log(QStringLiteral("***Pending documents to checkin - ") + describedJobs(jobs), LogLevel::Debug);
        log(QStringLiteral("Fetching pending documents..."));
        for (const CacheRecord& row : jobs.data) {
            // The pause of zero serves as a check between rows: a false answer ends the pass, and
            // the remaining rows stay in the store for a later one.
            if (!m_watcher.pauseRetry(std::chrono::milliseconds(0)))
                break;
            retry(row);
        }
    }
    log(QStringLiteral("End executePendingJobs"));
    return true;
}

void RetryManager::retry(const CacheRecord& row)
{
    log(QStringLiteral("Fetching pending document - ") + describedRow(row), LogLevel::Debug);
    const std::optional<QString> documentID = textOf(row, QStringLiteral("documentid"));
    const std::optional<QString> path = textOf(row, QStringLiteral("fullfilepath"));
    const std::optional<qint64> retryCount = countOf(row, QStringLiteral("retrycount"));
    log(QStringLiteral("***Processing document : docID - ") + documentID.value_or(QString()) +
        QStringLiteral(" filepath - ") + path.value_or(QString()));
    if (!path)
        return;
    // Without an id there is no row to update, and without a count a failed attempt could not be
    // recorded.
    if (!documentID || documentID->isEmpty() || !retryCount) {
        log(QStringLiteral("**A pending document without a document id or a retry count is left alone"),
            LogLevel::Warning);
        return;
    }
    // The order matters: the path is claimed only once nothing holds the file, so this early
    // return leaves no claim behind. A row without a process id is asked about with 0.
    if (isHeldElsewhere(countOf(row, QStringLiteral("processid")).value_or(0), *path) ||
        !m_watcher.beginCheckIn(*path)) {
        log(QStringLiteral("**") + *path + QStringLiteral(" is still open; it waits for a later pass"));
        return;
    }
    // A run that cannot take its turn has not tried: the attempt is not counted.
    if (CheckInJournal::heldByAnotherRun(*documentID)) {
        log(QStringLiteral("**Another run holds the check-in of ") + *documentID +
            QStringLiteral("; it waits for a later pass"));
    } else if (isGone(*path)) {
        endGoneCopy(*documentID, *path);
    } else if (!CorvaneDocumentManager().pushDocument(*documentID, *path) &&
               !CheckInJournal::heldByAnotherRun(*documentID)) {
        // Reached only if the push failed and no other run holds the check-in by now. The second
        // look at the journal covers a run that took it after the first.
        countAttempt(*documentID, *retryCount);
    }
    // Every branch above ends here, so the claim is released whatever the outcome; a return added
    // between would leave the path marked as checking in.
    m_watcher.setCheckingIn(*path, false);
}

void RetryManager::countAttempt(const QString& documentID, qint64 retryCount)
{
    // A journal entry of any kind means the outcome of the check-in is still open, so it is not
    // yet a failure.
    if (CheckInJournal::read(documentID).kind != CheckInJournal::Reading::Kind::None) {
        log(QStringLiteral("**The check-in of ") + documentID +
            QStringLiteral(" waits for the server's answer; the attempt is not counted"));
        return;
    }
    const qint64 attempts = retryCount + 1;
    // The stored count stops at the maximum. With a maximum of 5, a count of 4 becomes 5, while a
    // count of 5 would give 6 and is not written. The row itself is not removed here.
    if (attempts <= Global::Config().MaximumRetryAttempts())
        PersistentController::updatePersistent(documentID, {{QStringLiteral("retrycount"), attempts}});
}

void RetryManager::endGoneCopy(const QString& documentID, const QString& path)
{
    // A check-in cut off after it removed the copy has only its row left to remove.
    Global::GetUserCredentials();
    // Only a removal that the check-in did not make falls through to markFileGone(). The other two
    // answers return, so a copy that was checked in, or may have been, is not reported as lost.
    switch (CheckInAndCheckOutManager().finishCheckInOfRemovedCopy(documentID, path)) {
    case CheckInAndCheckOutManager::RemovedCopy::Finished:
        log(QStringLiteral("**The check-in of ") + documentID + QStringLiteral(" had removed its copy; finished"));
        return;
    case CheckInAndCheckOutManager::RemovedCopy::NotKnownYet:
        log(QStringLiteral("**Whether the check-in of ") + documentID +
            QStringLiteral(" removed its copy is not known yet; a later look asks again"));
        return;
    case CheckInAndCheckOutManager::RemovedCopy::NotTheCheckIns:
        break;
    }
    markFileGone(documentID);
}

// Settles leftovers in the checkout folder, abandoned downloads and open journal entries, in that
// order. The list of entries is read before the clean-up, so the loop works on the journal as it
// stood at the start.
void RetryManager::takeUpUnfinishedCheckIns()
{
    // Mostly there is nothing: the look then costs a query and a folder listing.
    const QList<CheckInJournal::Unfinished> unfinished = CheckInJournal::unfinished();
    const QString checkoutFolder = Global::getDownloadDirectory();
    const bool leftovers = !GuardedRemoval::leftovers(checkoutFolder).isEmpty();
    const bool abandonedDownloads = !DocumentDownload::abandonedIn(checkoutFolder).isEmpty();
    // All three must be empty to leave early; this comes before the credentials are fetched, so an
    // idle look does not ask for them.
    if (unfinished.isEmpty() && !leftovers && !abandonedDownloads)
        return;
    Global::GetUserCredentials();
    if (leftovers)
        CheckInAndCheckOutManager().putAwayLeftovers(checkoutFolder);
    if (abandonedDownloads)
        CheckInAndCheckOutManager().clearAbandonedDownloads();
    for (const CheckInJournal::Unfinished& entry : unfinished) {
        // A stop leaves the method at once, between entries and with no claim held. The badge
        // update at the end is then skipped.
        if (m_watcher.isStopping())
            return;
        // Nothing tracks a journal entry without its row: there is nothing to check in.
        if (entry.path.isEmpty()) {
            PersistentController::deleteRecord(entry.documentID);
            continue;
        }
        // The same guard as in retry(): a held or already claimed document is passed over and its
        // entry stays unfinished.
        if (isHeldElsewhere(entry.processID, entry.path) || !m_watcher.beginCheckIn(entry.path))
            continue;
        log(QStringLiteral("***Taking up the unfinished check-in of ") + entry.documentID);
        if (isGone(entry.path)) {
            endGoneCopy(entry.documentID, entry.path);
        } else {
            // The file exists at this point, so NotTheCheckIns is the only answer that marks the
            // document as gone. Finished and NotKnownYet need nothing further here.
            switch (CheckInAndCheckOutManager().takeUpUnfinishedCheckIn(entry.documentID, entry.path)) {
            case CheckInAndCheckOutManager::TakenUp::NotTheCheckIns:
                markFileGone(entry.documentID);
                break;
            case CheckInAndCheckOutManager::TakenUp::Waits:
                // A save that came after what was sent goes as any closed document's does: the poll checks it in.
                if (UserActionWatcher::isSavedAgain(entry.documentID, entry.path)) {
                    log(QStringLiteral("**") + entry.path + QStringLiteral(" holds a later save; it is tracked again"));
                    // Tracked as open, ready for polling and holding, with a retry count of 0 and
                    // without persisting. This happens while the path is still claimed; the claim
                    // is released below.
                    m_watcher.trackAgain(entry.path, FileInfo(std::int32_t(entry.processID), true, entry.documentID,
                                                              true, true, entry.path, Global::ServerURL(), false));
                }
                break;
            case CheckInAndCheckOutManager::TakenUp::Finished:
            case CheckInAndCheckOutManager::TakenUp::NotKnownYet:
                break;
            }
        }
        m_watcher.setCheckingIn(entry.path, false);
    }
    ApiHelper::postUpdateBadgeCount();
}

// Updates the row instead of deleting it, so the document stays in the store with its failure
// message. The retry count is not touched.
void RetryManager::markFileGone(const QString& documentID)
{
    PersistentController::updatePersistent(
        documentID, {{QStringLiteral("currentstate"), QStringLiteral("RetryDocuments")},
                     {QStringLiteral("currentstatus"), QStringLiteral("Permanent failure")},
                     {QStringLiteral("failedmessage"), QStringLiteral("File doesn't exist in checkout folder.")}});
}

bool RetryManager::isHeldElsewhere(qint64 pid, const QString& path)
{
    // Either source is enough to hold a document back: what DocumentHolding knows for the process
    // and path, or any holder found on the file itself.
    return m_watcher.documentHolding().heldForRetry(pid, path) || !UserActionWatcher::holdersOfFile(path).isEmpty();
}

// Calls a file gone only after two looks with a pause between them. A save that deletes the file
// and writes it back 300 ms later is missed by the first look and found by the second. An existing
// file is answered without any wait.
bool RetryManager::isGone(const QString& path)
{
    if (QFileInfo::exists(path))
        return false;
    m_watcher.pauseRetry(kSecondLook);
    return !QFileInfo::exists(path);
}
