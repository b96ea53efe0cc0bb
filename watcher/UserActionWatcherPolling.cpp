/*
 * Carries each tracked document from opened to checked in, one tick at a time. A tick walks a copy
 * of the open documents list; a document first has to become ready, is then polled until it is
 * found closed, and goes to finish, which takes it off the list and checks it in. A document found
 * open or saved again by then is put back on the list, and one whose retries run out is given up.
 * The cache file goes only after the check-in has been dealt with, and the per-document notes are
 * dropped right after it.
 */
#include "UserActionWatcher.h"

#include "EventItem.h"

#include "CorvaneDocumentManager.h"
#include "HelperFunctions.h"
#include "RetryManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProcessProbe.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFileInfo>

namespace {

using EventItem::described;
using EventItem::kindOf;

const QString kTag = QStringLiteral("UAW");
const QString kAutomationTag = QStringLiteral("UAW:AUTOMATION");
const QString kNotToldClosed =
    QStringLiteral("The document could not be told closed: no editor was seen holding it. Close it and check it in.");

// `message` is the line's text, or what makes it when the line is written.
template <typename Message>
void log(Message&& message, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(std::forward<Message>(message), level, tag, where);
}

QString describedList(const QMap<QString, FileInfo>& list)
{
    QStringList entries;
    for (auto entry = list.cbegin(); entry != list.cend(); ++entry)
        entries << entry.key() + QStringLiteral(": ") + QString::fromUtf8(entry->toJson());
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

void UserActionWatcher::processOpenDocumentsList()
{
    if (getOpenDocumentsCount() < 1)
        return;
    // A copy, so that processDocument can add and remove list entries without disturbing the walk.
    // A change made to the list during the tick is seen by the next one.
    const QMap<QString, FileInfo> list = openDocuments();
    CORVANE_LOG(QStringLiteral("####Dumping Open Documents List - ") + describedList(list), LogLevel::Debug, kTag);
    // Read once for the whole tick: a file read per document would cost more than the rest of its poll.
    m_serviceMenuActionFlag = NotificationController::getExplicitServiceMenuAction();
    m_holding.beginPoll();
    for (auto entry = list.cbegin(); entry != list.cend() && !timer.isStopping(); ++entry)
        processDocument(entry.key(), *entry);
    // Cleared so that isServiceMenuActionRunning, when called outside a tick, reads the flag
    // itself and not the value of an earlier tick.
    m_serviceMenuActionFlag.reset();
}

void UserActionWatcher::processDocument(const QString& path, const FileInfo& record)
{
    const QString name = QFileInfo(path).fileName();
    // The lines of every document's poll are made only when written.
    log([&] { return QStringLiteral("---Begin process file - <") + name + QStringLiteral(">----"); });
    // The early returns leave only this lambda, so the "End" line below is reached on each path
    // and the log keeps its pairs.
    [&] {
        // An unset value counts as not open, just like false.
        if (record.open != std::optional<bool>(true)) {
            log(QStringLiteral("***OPEN - FALSE -- ") + path);
            return;
        }
        log([&] { return QStringLiteral("***OPEN - TRUE -- ") + path; });
        const bool serviceMenu = isServiceMenuActionRunning(name);
        log([&] {
            return QStringLiteral("***Explicit Service Menu Action -- ") +
                   (serviceMenu ? QStringLiteral("true") : QStringLiteral("false"));
        });
        // Tested before the retry count, so a running menu action neither uses up retries nor lets
        // the document be given up.
        if (serviceMenu) {
            log(QStringLiteral("***Enabled ServiceMenuAction -- ") + path);
            return;
        }
        // With a limit of 5, a count of 5 still gets another try and 6 gives up; an unset count is
        // 0.
        if (record.retryCount.value_or(0) > maxRetryCount) {
            giveUp(path, record);
            return;
        }
        FileInfo current = record;
        if (!record.readyForPolling.value_or(false)) {
            // The process found here has to travel on in `current`, because `record` belongs to
            // the tick's copy and still names the old one.
            current.pid = std::int32_t(currentHolder(path, record, true));
            if (path.isEmpty() || !IsfileReadyforPolling(path, *current.pid)) {
                // The count moves the document towards giveUp, and the pause spaces the attempts.
                // It also holds up the documents that follow in this tick.
                updateOpenDocumentsListRetryCount(path);
                timer.pause(std::chrono::seconds(1));
                return;
            }
        }
        updateOpenDocumentsList(path);
        // A document that has just become ready gets its first poll in the same tick.
        pollingFile(current, path);
    }();
    log([&] { return QStringLiteral("---End process file - <") + name + QStringLiteral(">----"); });
}

// Ends the tracking of a document whose retries ran out. A read-only copy is made writable and
// cleaned up; a writable one stays on disk and its stored row gets the failure message. Without a
// document ID neither is done, and just the list entry, the cache file and the notes go.
void UserActionWatcher::giveUp(const QString& path, const FileInfo& record)
{
    log(QStringLiteral("###Exceeded max retry count - %1 > %2").arg(record.retryCount.value_or(0)).arg(maxRetryCount));
    removeOpenDocumentsList(path);
    const QString name = QFileInfo(path).fileName();
    if (record.documentID) {
        log(QStringLiteral("Retry exceeded. Checking ") + name + QStringLiteral(" opened as READ-ONLY or READ-WRITE file..."));
        if (Global::isfileReadOnly(path)) {
            log(QStringLiteral("**") + name + QStringLiteral(" opened as READ-ONLY file. Removing from checkout directory..."));
            // Cleanup waits for this to succeed. If it fails the file is left where it is, yet the
            // tracking ends all the same.
            if (Global::SetFileAsNormal(path)) {
                Global::cleanup(path, true);
                log(QStringLiteral("Cleanup done successfully"));
            }
        } else {
            log(QStringLiteral("Adding failed document ") + path + QStringLiteral(" into temporary failed list"),
                LogLevel::Warning);
            PersistentController::updatePersistent(
                *record.documentID, {{QStringLiteral("currentstate"), QStringLiteral("opening")},
                                     {QStringLiteral("currentstatus"), QStringLiteral("Temporary failure")},
                                     {QStringLiteral("failedmessage"), QStringLiteral("Unable to open the document.")}});
        }
    }
    // Kept, the cache file would bring the given-up record back at every start.
    onMainThread([&] { m_registry.removeCacheFile(path); });
    forget(path);
}

// A path not yet counted starts at 0, so with a limit of 5 the sixth poll that sees no holder
// writes the row, and the seventh and later ones return early. pollingFile drops the count as soon
// as a holder is seen, so a new run of such polls starts from 0.
void UserActionWatcher::noteNotHeld(const QString& path, const FileInfo& record)
{
    // Counted once past the give-up count: the row tells the user, and the
    // record stays tracked, so an editor seen later still decides its check-in.
    if (++m_unheldPolls[path] != maxRetryCount + 1)
        return;
    log(QStringLiteral("###No editor was ever seen holding <") + path +
        QStringLiteral(">; it cannot be told closed and waits for the user"));
    if (record.documentID)
        PersistentController::updatePersistent(
            *record.documentID, {{QStringLiteral("currentstatus"), QStringLiteral("Temporary failure")},
                                 {QStringLiteral("failedmessage"), kNotToldClosed}});
}

// Gives the process to judge the document by, replacing the recorded one when needed. During
// normal polls a living process is kept even if it does not hold the document at that moment; at
// readiness it must hold it too, or another holder is looked for.
qint64 UserActionWatcher::currentHolder(const QString& path, const FileInfo& record, bool atReadiness)
{
    const qint64 pid = record.pid.value_or(0);
    const bool ended = !ProcessProbe::exists(pid);
    if (!ended && !(atReadiness && !holdsDocumentOpen(pid, path)))
        return pid;
    const std::optional<qint64> holder = m_holding.refreshedHolder(pid, path);
    // With no other holder found the old number is returned, even when its process has ended, so
    // callers still have a number to pass to isFileClosed.
    if (!holder)
        return pid;
    log(QStringLiteral("**Process %1 holds ") .arg(*holder) + path + QStringLiteral(" in place of %1").arg(pid));
    // Both the list and the stored row take the new number; otherwise the next tick would start
    // from the old process and search again.
    updateOpenDocumentsListProcess(path, std::int32_t(*holder));
    if (record.documentID)
        PersistentController::updatePersistent(*record.documentID, {{QStringLiteral("processid"), *holder}});
    return *holder;
}

// Runs one poll and calls finish when the document counts as closed. A supported office file that
// is writable needs both a fitting owner-file history and isFileClosed; any other file needs
// isFileClosed after it was once seen held. A file missing in two polls running is finished
// without these tests.
void UserActionWatcher::pollingFile(const FileInfo& fileInfo, const QString& filePath)
{
    log(QStringLiteral("##****##Main File state - ") +
        described(m_registry.newestEvent ? m_registry.newestEvent(filePath) : QString()));
    if (!QFileInfo::exists(filePath)) {
        log(QStringLiteral("****File <") + filePath + QStringLiteral("> doesn't exists"));
        // A save that deletes and writes again leaves a moment without the file.
        if (!m_missingOnce.contains(filePath)) {
            m_missingOnce.insert(filePath);
            return;
        }
        m_missingOnce.remove(filePath);
        finish(filePath, fileInfo);
        return;
    }
    // The file is there again, so an earlier miss is forgotten and a later one needs its own
    // second poll to count.
    m_missingOnce.remove(filePath);
    const qint64 pid = currentHolder(filePath, fileInfo, false);
    const QString extension = QFileInfo(filePath).suffix().trimmed();
    bool closed = false;
    if (supportedOfficeTypes.contains(extension) && !Global::isfileReadOnly(filePath)) {
        log([&] { return QStringLiteral("**Identified as Office document - <") + filePath + QLatin1Char('>'); });
        const QString ownerFile = m_holding.ownerFileOf(filePath);
        // Without a source of events the owner file's history cannot be read, so the document
        // stays open for this poll.
        if (!m_registry.newestEvent) {
            log(QStringLiteral("$$$STILL OPEN <") + filePath + QLatin1Char('>'));
            return;
        }
        const QString item = m_registry.newestEvent(ownerFile);
        log([&] { return QStringLiteral("##****##File state - ") + described(item); });
        const QString kind = kindOf(item);
        if (kind == QStringLiteral("Removed"))
            log([&] { return QStringLiteral("Temporary file removed - <") + ownerFile + QLatin1Char('>'); });
        else
            log([&] { return QStringLiteral("State empty- <") + ownerFile + QLatin1Char('>'); });
        // Whatever the owner file's history, the document is closed only once no signal holds.
        closed = (kind.isEmpty() || kind == QStringLiteral("Removed")) && isFileClosed(pid, filePath);
    } else if (fileInfo.holding.value_or(false)) {
        // The record says that the document was held before, so finding it no longer held can
        // count as a close.
        closed = isFileClosed(pid, filePath);
    } else if (const DocumentHolding::Holding holding = m_holding.holding(pid, filePath);
               holding == DocumentHolding::Holding::Held) {
        // First sight of a holder. The document stays open in this poll, and once the record is
        // marked as holding, later polls use the branch above.
        m_unheldPolls.remove(filePath);
        updateOpenDocumentsListHOLDING(filePath);
    } else if (holding == DocumentHolding::Holding::None) {
        // A process too young to tell is not yet one that no poll saw holding the document.
        noteNotHeld(filePath, fileInfo);
    }
    if (!closed) {
        log([&] { return QStringLiteral("$$$STILL OPEN <") + filePath + QLatin1Char('>'); });
        return;
    }
    FileInfo released = fileInfo;
    // checkIn tests once more whether the document is closed, and has to do so with the process
    // this poll found.
    released.pid = std::int32_t(pid);
    finish(filePath, released);
}

// Takes a closed document off the list and settles it. With automation on, the outcome is written
// as a test result and nothing is checked in; with it off, checkIn runs only if a controller was
// found and removed. When checkIn returns false, the cache file and the notes stay and no badge
// update is posted.
void UserActionWatcher::finish(const QString& path, const FileInfo& record)
{
    log(QStringLiteral("###CLOSED <") + path + QLatin1Char('>'));
    const QString documentID = record.documentID.value_or(QString());
    // Marked before it leaves the list, so there is no moment at which the document is neither
    // listed nor being checked in.
    setCheckingIn(path, true);
    removeOpenDocumentsList(path);
    bool found = false;
    // `found` is captured by reference and read just below, so this relies on onMainThread
    // returning after the call has run.
    onMainThread([&] { found = m_registry.removeController(path, documentID); });
    const bool automationOn = HelperFunctions::isAutomationEnabled();
    if (!found) {
        if (automationOn) {
            log(QStringLiteral("File NOT Removed...Disabling CheckInCheckOutManager calls"), LogLevel::Info,
                kAutomationTag);
            automation.writeComponentTestingResultInPlist(false, path, documentID, QStringLiteral("FAILED"));
        }
    } else if (automationOn) {
        log(QStringLiteral("File Removed...Disabling CheckInCheckOutManager calls"), LogLevel::Info, kAutomationTag);
        automation.writeComponentTestingResultInPlist(true, path, documentID, QStringLiteral("FILE CLOSED"));
    } else if (!checkIn(path, record)) {
        setCheckingIn(path, false);
        return;
    }
    // Only now: a watcher stopped before takes the document up again at its next start.
    onMainThread([&] { m_registry.removeCacheFile(path); });
    forget(path);
    setCheckingIn(path, false);
    // The agent counts the pending check-ins anew: this one has ended, or failed, or waits as it did.
    ApiHelper::postUpdateBadgeCount();
}

// Drops what was noted about a path, so that the same file opened later starts with fresh counts.
// The lock covers m_toldTakers alone; it is the one that also guards the list in
// keepInOpenDocumentsList.
void UserActionWatcher::forget(const QString& path)
{
    m_holding.forget(path);
    m_unheldPolls.remove(path);
    const std::lock_guard lock(openDocumentsLock);
    m_toldTakers.remove(path);
}

// Puts back a record that finish has already removed. Being marked ready, it skips the readiness
// gate at the next tick, and being marked as holding, it can be found closed without first being
// seen held again.
void UserActionWatcher::keepInOpenDocumentsList(const QString& path, const FileInfo& record)
{
    FileInfo again = record;
    again.readyForPolling = true;
    again.holding = true;
    const std::lock_guard lock(openDocumentsLock);
    dictOpenDocumentsList.insert(path, again);
}

// checkIn asks this only after a push that did not succeed, to tell a new save from a plain
// failure. A copy that no longer exists is never tracked again, whatever its mark says.
bool UserActionWatcher::isSavedAgain(const QString& documentID, const QString& path)
{
    return QFileInfo::exists(path) &&
           CheckInStateMachine::ruleOf(CheckInStateMachine::markOf(documentID)).tracksAgain;
}

// True means that the document is dealt with and finish may remove its cache file; false means
// that it must stay known. The tests run from a missing copy, through opened again and held by
// another run, to the push itself, so nothing is sent while an earlier case applies.
bool UserActionWatcher::checkIn(const QString& path, const FileInfo& record)
{
    log(QStringLiteral("##Checking whether Save and Sync is running or not"));
    const QString name = QFileInfo(path).fileName();
    // False here means that a wait was cut short. The document is not put back on the list, but
    // its cache file stays.
    if (!isDocumentReadyforCheckin(name))
        return false;
    log(QStringLiteral("##No automator actions running. Document ") + name + QStringLiteral(" ready for check-in."),
        LogLevel::Debug);
    const QString documentID = record.documentID.value_or(QString());
    if (!QFileInfo::exists(path)) {
        log(QStringLiteral("##File <") + path + QStringLiteral("> doesn't exists"));
        // Its own check-in may have taken it, cut off before the row went: the journal tells.
        if (!documentID.isEmpty())
            RetryManager::endGoneCopy(documentID, path);
    } else if (!isFileClosed(record.pid.value_or(0), path)) {
        // The waits can last long enough for the document to be opened again.
        log(QStringLiteral("##") + path + QStringLiteral(" is open again; it stays in the open documents list"));
        keepInOpenDocumentsList(path, record);
        return false;
    } else if (CheckInJournal::heldByAnotherRun(documentID)) {
        // A sync or the retry runs its check-in: its cache file stays until one of ours has run.
        log(QStringLiteral("##Another run holds the check-in of ") + path + QStringLiteral("; it is looked at again"));
        keepInOpenDocumentsList(path, record);
        return false;
    } else if (!Global::isfileReadOnly(path)) {
        // A push that fails without a newer save falls through to the end and returns true, so the
        // document does not stay tracked for it.
        if (!CorvaneDocumentManager().pushDocument(documentID, path) && isSavedAgain(documentID, path)) {
            // Saved during its check-in: the save is still to send, with the next close of the document.
            log(QStringLiteral("##") + path + QStringLiteral(" was saved again during its check-in; it stays tracked"));
            keepInOpenDocumentsList(path, record);
            return false;
        }
    } else if (Global::SetFileAsNormal(path)) {
        // A read-only copy is not pushed; once it has been made writable it is just cleaned up.
        Global::cleanup(path, true);
    }
    // Reached only when the document is dealt with. One that was put back keeps its process
    // number, so the next isDocumentReadyforCheckin can still wait for that process.
    NotificationController::remove_cvAI_ProcessID(name);
    return true;
}
