/*
 * Gets documents from the server as check-outs or plain downloads, records the local copies, opens
 * them, and gives check-outs back when no usable copy came of them. A check-out first reads who
 * holds the document, then takes the per-document lock, makes its request, and adds a row to the
 * persistent store or releases again. The opening methods wrap these steps and look only at the
 * returned file path. The clean-up of ended downloads takes the same lock and looks at the same
 * rows, so the row has to be written while the lock is still held.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Foundation/DebugDescription.h"
#include "Engine/CheckOutLock.h"
#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "Platform/TimingMarks.h"
#include "Rest/DocumentDownload.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString kTag = QStringLiteral("CICOM");
const QString kOpenDocument = QStringLiteral("Open document");
const QString kNotRecorded =
    QStringLiteral("The document could not be recorded as checked out, so its changes could not be checked in");

// The default argument for the location is evaluated at the call, so an entry carries the place
// that logged it and not this helper. Pass it on unchanged from any further wrapper, or all its
// entries would point at that wrapper.
void log(const QString& line, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, tag, where);
}

// Serves both the check-out and the download answer. The path is a separate argument because the
// two name that field differently, filepath and fileFullPath. All five texts go into one arg call,
// which fills the markers in a single pass, so a "%1" inside a path or an error text is not
// replaced.
template <typename Answer>
QString describe(const Answer& answer, const QString& path)
{
    return QStringLiteral("state %1 status %2 path %3 errorCode %4 errorDescription %5")
        .arg(QString::number(static_cast<long long>(answer.state)), debugDescription(answer.status), path,
             answer.errorCode, answer.errorDescription);
}

}  // namespace

// Finds the access level to store with a row. The facts read before the request are used if that
// query succeeded; otherwise the server is asked once more, and a second failure gives unknown
// instead of stopping the recording.
Access_Level CheckInAndCheckOutManager::accessToRecord(const QString& docid, const CheckedOutRecord& facts)
{
    if (facts.state == ApiReturnState::Success)
        return facts.access;
    const CheckedOutRecord again = checkIfDocumentIsAlreadyCheckedOut(docid, kOpenDocument);
    return again.state == ApiReturnState::Success ? again.access : Access_Level::unknown;
}

// A non-empty path in the result means that the copy is on disk and has its row. Each failure to
// store or to record ends with an empty path, which keeps checkoutAndOpen from opening anything.
OpenDocumentResult CheckInAndCheckOutManager::checkOutDocument(const QString& docid)
{
    log(QStringLiteral("Begin CheckOutDocument"));
    // Has to be read before the request: afterwards the server would show the user as holder in
    // any case, and the branch for a missing file could no longer tell an older check-out from the
    // one made here.
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, kOpenDocument);
    // Until the copy is recorded, a clean-up of an ended download of the document waits: its release would end
    // this check-out.
    const CheckOutLock lock(docid);
    // A lock that could not be had does not stop the user's check-out; it only leaves a warning.
    // The clean-up is stricter and skips the document in the same situation.
    if (!lock.held())
        log(QStringLiteral("The check-out of ") + docid + QStringLiteral(" goes on without its lock"),
            LogLevel::Warning);
    // The lambda bounds the timing: the span ends as it returns, so the processing of the answer
    // and the recording below are not counted as check-out time.
    const CheckoutResult answer = [&] {
        // The check-out's one request brings the document's content with it.
        const TimingMarks::Span span("checkout");
        return m_corvaneRestAPI.CheckoutDocument(docid, facts.fullFileName, facts.fileExt, facts.operatorName,
                                                 facts.author);
    }();
    apiResultProccessing(docid, answer.state, QStringLiteral("Checkout"), answer.errorDescription, answer.errorCode,
                         true, QString(), false);
    log(QStringLiteral("CheckOutDocument : ") + describe(answer, answer.filepath));
    // The path decides here and not the status, since only a stored file can be recorded, opened
    // or checked in.
    if (answer.filepath.isEmpty()) {
        // A check-out whose content could not be stored (a full disk) would stay the user's with no copy to
        // check in. One the user held before, or whose copy is tracked already, is not this call's to end.
        if (!heldBySignedInUser(facts) && !PersistentController::isDocumentIDExistsInCache(docid))
            releaseOwnCheckOut(docid);
    } else {
        log(QStringLiteral("CheckOutDocument Add record"));
        if (!AddRecord(docid, answer.filepath, facts.author, facts.operatorName, QStringLiteral("CHECKOUT"),
                       answer.status, accessToRecord(docid, facts))) {
            // Untracked, the copy's edits would never reach the server: nothing is opened, the
            // downloaded file stays, and the check-out ends, whichever road asked for it.
            log(QStringLiteral("CheckOutDocument record failed"), LogLevel::Error);
            // Runs while the lock is still held, so no other run can take the document between the
            // failed record and this release.
            releaseOwnCheckOut(docid);
            helper.showDetailedNotificationAlert(false, QFileInfo(answer.filepath).fileName(),
                                                 QStringLiteral("Checkout failed-") + kNotRecorded);
            log(QStringLiteral("End CheckOutDocument"));
            return {false, QString(), kNotRecorded, ResultType::APIError};
        }
    }
    log(QStringLiteral("End CheckOutDocument"));
    // The type is APIError after a success too: it names where the result comes from. Callers have
    // to judge by the status and the path.
    return {answer.status, answer.filepath, answer.errorDescription, ResultType::APIError};
}

// Downloads without taking the lock or checking the document out, so a failure leaves nothing to
// release. The facts read first supply the file name, extension, operator and author for both the
// request and the row.
OpenDocumentResult CheckInAndCheckOutManager::getDocument(const QString& docid, bool readOnly)
{
    log(QStringLiteral("Begin getDocument"));
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, kOpenDocument);
    const GetDocumentResult answer = m_corvaneRestAPI.GetDocument(docid, readOnly, facts.fullFileName, facts.fileExt,
                                                                  facts.operatorName, facts.author);
    apiResultProccessing(docid, answer.state, QStringLiteral("Download"), answer.errorDescription, answer.errorCode,
                         true, QString(), false);
    log(QStringLiteral("getDocument : ") + describe(answer, answer.fileFullPath));
    // A row without a file would stand for a copy that was never written.
    if (!answer.fileFullPath.isEmpty()) {
        log(QStringLiteral("getDocument Add record"));
        // A read-only download is recorded as readOnly whatever the user's rights on the server
        // are. Otherwise the row gets the access from the facts, with a second query if the first
        // one failed.
        AddRecord(docid, answer.fileFullPath, facts.author, facts.operatorName, QStringLiteral("Checkout"),
                  answer.status, readOnly ? Access_Level::readOnly : accessToRecord(docid, facts));
    }
    log(QStringLiteral("End getDocument"));
    return {answer.status, answer.fileFullPath, answer.errorDescription, ResultType::APIError};
}

// True means that no check-out of the signed-in user is left to end, which includes the case where
// there was none. False means that the server could not be asked or did not release, so callers
// can keep what they need for another try.
bool CheckInAndCheckOutManager::releaseOwnCheckOut(const QString& docid)
{
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, kOpenDocument);
    // With nothing of the user's to end, the query's own outcome is the answer: a document held by
    // somebody else gives true, a failed query gives false.
    if (!heldBySignedInUser(facts))
        return facts.state == ApiReturnState::Success;
    return unlockOrReplace(docid, kOpenDocument, QString(), QString(), QJsonObject(), facts.access).status;
}

// Settles each leftover temporary by itself, so one that has to wait does not hold up the rest.
// The temporary is the only reminder of an unreleased check-out, so it is removed last; each early
// continue leaves it for a later run or finds it already gone.
void CheckInAndCheckOutManager::clearAbandonedDownloads()
{
    for (const DocumentDownload::Abandoned& left : DocumentDownload::abandonedIn(Global::getDownloadDirectory())) {
        // Other programs clean up as they start: one at a time, and each looks again once it has its turn, at
        // the temporary (settled by another) and at the row (a check-out taken since, which the server's
        // answer cannot tell from the ended one).
        std::optional<CheckOutLock> lock;
        // A temporary that names no check-out came from a plain download. It needs neither lock
        // nor release and goes straight to removal.
        if (!left.checkedOut.isEmpty())
            lock.emplace(left.checkedOut);
        if (lock && !lock->held()) {
            log(QStringLiteral("The check-out of an ended download is left for a later look: ") + left.checkedOut,
                LogLevel::Warning);
            continue;
        }
        if (!QFileInfo::exists(left.path))
            continue;
        // Its check-out left no copy to check in; the temporary stays until the server has ended it.
        if (lock && !PersistentController::isDocumentIDExistsInCache(left.checkedOut) &&
            !releaseOwnCheckOut(left.checkedOut)) {
            log(QStringLiteral("The check-out of an ended download could not be ended yet: ") + left.checkedOut,
                LogLevel::Warning);
            continue;
        }
        // Reached when there was no check-out to end, when the document has a row and its
        // check-out therefore stays, or when the release succeeded. The lock lasts to the end of
        // this pass, so the removal is covered by it as well.
        const bool removed = QFile::remove(left.path);
        log(QStringLiteral("The temporary of a download whose program ended ") +
                (removed ? QStringLiteral("is removed: ") : QStringLiteral("could not be removed: ")) + left.path,
            removed ? LogLevel::Info : LogLevel::Warning);
    }
}

// Gives back a check-out whose copy was not edited. The order guards the user's work: local
// changes are looked for before the server is asked, and the copy and its row go only after the
// release succeeded.
EngineStatus CheckInAndCheckOutManager::undoUnopenedCheckOut(const QString& docid, const QString& filePath,
                                                             const QString& action)
{
    // Decides two things: without a row there is nothing to compare the file with, and after the
    // release only a recorded copy is removed. An unrecorded file stays where it is.
    const bool recorded = PersistentController::isDocumentIDExistsInCache(docid);
    if (recorded && checkIfLMDorSizeChanged(docid, filePath)) {
        log(QStringLiteral("The copy changed since its check-out; it stays checked out for a check-in"));
        return {false, QString()};
    }
    const CheckedOutRecord checkedOut = checkIfDocumentIsAlreadyCheckedOut(docid, action);
    // Both are needed: the query has to have worked, and it has to report the document as checked
    // out. Otherwise nothing is released and the local copy stays.
    if (checkedOut.state != ApiReturnState::Success || !checkedOut.status)
        return {false, QString()};
    const EngineStatus released =
        unlockOrReplace(docid, action, filePath, QString(), checkedOut.docProfile, checkedOut.access);
    // After a failed release the document is still checked out, so its copy and row are kept for a
    // check-in or another attempt.
    if (released.status && recorded) {
        log(QStringLiteral("Check-out given back; removing the copy and its record"));
        Global::cleanup(filePath, true);
        PersistentController::deleteRecord(docid);
    }
    return released;
}

// Opens whenever a path came back, without looking at the status, and returns the check-out's
// result unchanged for the caller to report.
OpenDocumentResult CheckInAndCheckOutManager::checkoutAndOpen(const QString& docid)
{
    log(QStringLiteral("Begin checkoutAndOpen"));
    log(QStringLiteral("Latest version - True"));
    const OpenDocumentResult result = checkOutDocument(docid);
    log(QStringLiteral("Opening file - File path: ") + result.filePath);
    if (!result.filePath.isEmpty()) {
        NotificationController::openCustomApp(result.filePath, 0);
        log(QStringLiteral("Opened file - ") + result.filePath);
    }
    log(QStringLiteral("End checkoutAndOpen ") + debugDescription(result.status));
    return result;
}

OpenDocumentResult CheckInAndCheckOutManager::downloadAndOpen(const QString& docid, bool readOnly)
{
    log(QStringLiteral("Begin downloadAndOpen"));
    const OpenDocumentResult result = getDocument(docid, readOnly);
    log(QStringLiteral("Opening file - ****Full path: ") + result.filePath, LogLevel::Debug, QString());
    if (!result.filePath.isEmpty())
        NotificationController::openCustomApp(result.filePath, 0);
    log(QStringLiteral("End downloadAndOpen ") + debugDescription(result.status));
    return result;
}

// Neither records nor opens the file, so the copy is not tracked for a check-in. Use getDocument
// for one that has to be.
DownloadedDocument CheckInAndCheckOutManager::downloadDocument(const QString& _documentID)
{
    const DownloadResult answer = m_corvaneRestAPI.DownloadDocument(_documentID, QString(), QString());
    apiResultProccessing(_documentID, answer.state, QStringLiteral("Download"), answer.errorDescription,
                         answer.errorCode, true, QString(), false);
    return {answer.status, answer.fileFullPath};
}

// The action, document and notification flag only shape how the answer is reported; the profile
// request itself depends on none of them.
UserTitleResult CheckInAndCheckOutManager::getLoggedInUser(const QString& action, const QString& docID,
                                                           bool showNotification)
{
    const UserTitleResult answer = m_corvaneRestAPI.GetLoggedInUserProfile();
    apiResultProccessing(docID, answer.state, action, answer.errorDescription, answer.errorCode, showNotification,
                         QString(), false);
    return answer;
}

// Hands the answer back without passing it through apiResultProccessing, unlike the downloads, so
// reporting a failure is up to the caller.
StatusResult CheckInAndCheckOutManager::lockCheckInDocument(const QString& docid)
{
    log(QStringLiteral("Begin lockCheckInDocument"));
    const StatusResult answer = m_corvaneRestAPI.LockDocument(docid);
    log(QStringLiteral("End lockCheckInDocument"));
    return answer;
}

// Takes the part before the "!" only if there is exactly one: "LIB!123.1" gives "LIB", while
// "123.1" and "A!B!1" both give an empty text.
QString CheckInAndCheckOutManager::getDatabase(const QString& _docID)
{
    log(QStringLiteral("Begin getDatabase"));
    const QStringList parts = _docID.split(QLatin1Char('!'));
    const QString library = parts.size() == 2 ? parts.first() : QString();
    log(QStringLiteral("End getDatabase"));
    return library;
}

// The path is the fifth argument. With four or fewer the result is empty, which also keeps at(4)
// within the list.
QString CheckInAndCheckOutManager::getCheckOutDocumentPath(const QStringList& arguments)
{
    log(QStringLiteral("Begin getCheckOutDocumentPath"));
    const QString path = arguments.size() >= 5 ? arguments.at(4) : QString();
    log(QStringLiteral("End getCheckOutDocumentPath"));
    return path;
}
