/*
 * Takes up check-ins that were cut off and works out, from the journal's record and the server's
 * answer, how each one ends. The path runs from resumeCheckIn, which reads the journal, puts away
 * leftovers, asks the server and lets CheckInStateMachine choose the action, to releaseAndSettle
 * or a settlement that ends the check-in. Server questions have three answers, and Unknown leaves
 * the edits where they are for a later look. The callers here take the document's
 * CheckInJournal::Claim first and keep it while the resumption runs. Edits without a usable
 * check-out go through finishOrDeclareConflict instead.
 */
#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Platform/GuardedRemoval.h"
#include "Platform/PrivateFolder.h"
#include "Session/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kTag = QStringLiteral("CICOM:Reconcile");
const QString kNoScratch = QStringLiteral("No private folder for the server's copy");
const QString kNotSentYet = QStringLiteral(
    "The check-in was cut off before the server had the changes; they go in with the next check-in");
// Ends in a space because the path of the copy is appended to it.
const QString kLeftAsideKept = QStringLiteral("A copy that an interrupted removal left aside is kept at ");
const QString kNewDocumentNotKnown =
    QStringLiteral("The upload as a new document got no answer; the server may hold it already. Look for it in the "
                   "folder before you check the file in again");
// 1 << 20 is 1,048,576 bytes, so a comparison keeps at most about two such blocks in memory
// however large the documents are.
constexpr qint64 kChunk = 1 << 20;

// Returns null when there is no private folder or the temporary one cannot be made. QTemporaryDir
// deletes the folder with its contents when it is destroyed, so the caller must keep the pointer
// until it has finished reading what was downloaded there.
std::unique_ptr<QTemporaryDir> scratchFolder()
{
    const QString base = PrivateFolder::ensure();
    if (base.isEmpty())
        return nullptr;
    // Qt replaces XXXXXX with random letters, so comparisons running side by side get folders of
    // their own.
    auto scratch = std::make_unique<QTemporaryDir>(base + QStringLiteral("/compare-XXXXXX"));
    return scratch->isValid() ? std::move(scratch) : nullptr;
}

// Whether the two files hold the same bytes; none when either cannot be read through.
std::optional<bool> sameContent(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Different lengths settle the question before any byte is read. Two empty files pass this
    // test, skip the loop and count as the same.
    if (a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray left = a.read(kChunk);
        const QByteArray right = b.read(kChunk);
        // An empty block with an error set is a failed read and not a difference. Reporting false
        // here would make the caller believe the server lacks the edits.
        if (left.isEmpty() && a.error() != QFileDevice::NoError)
            return std::nullopt;
        if (left != right)
            return false;
    }
    // Equal blocks are not enough: the result is true only if neither file reported an error and
    // the second one has no bytes left after the first ended.
    return a.error() == QFileDevice::NoError && b.error() == QFileDevice::NoError && b.atEnd();
}

}  // namespace

// Fetches the server's latest version into the given folder. Holds means here only that a file
// arrived and its path is set; the caller still has to compare the contents. Differs comes from
// the sizes alone, and Unknown carries the server's error text.
CheckInAndCheckOutManager::LatestDownload CheckInAndCheckOutManager::downloadLatest(const QString& docid,
                                                                                 std::int64_t size,
                                                                                 const QString& extension,
                                                                                 const QString& folder)
{
    const LatestVersionResult latest = m_corvaneRestAPI.getLatestVersion(docid);
    if (latest.state != ApiReturnState::Success || latest.latestVersion.isEmpty())
        return {ServerCopy::Unknown, QString(), latest.errorDescription};
    // Sizes that differ tell without a download.
    const EditDateAndSizeResult described =
        m_corvaneRestAPI.GetDocumentEditDateAndSize(latest.latestVersion, QString());
    // With a local size of 2,048 bytes and 2,050 on the server, the answer is Differs and nothing
    // is downloaded. If the size cannot be had, the method goes on to the download rather than
    // giving up, since the contents can still decide.
    if (described.state == ApiReturnState::Success && described.originalDocSize != quint64(size)) {
        CORVANE_LOG(QStringLiteral("The sizes differ from the server's latest version"), LogLevel::Info, kTag);
        return {ServerCopy::Differs, QString(), QString()};
    }
    const DownloadResult downloaded = m_corvaneRestAPI.downloadDocumentToSpecificPath(
        latest.latestVersion, folder + QLatin1Char('/'), QStringLiteral("latest"), extension);
    // Both the call's state and its own status must report success before the path is used.
    if (downloaded.state != ApiReturnState::Success || !downloaded.status)
        return {ServerCopy::Unknown, QString(), downloaded.errorDescription};
    return {ServerCopy::Holds, downloaded.fileFullPath, QString()};
}

// Compares the local file as it is now with the server's latest version. The file's identity is
// taken before and after, and an answer counts only if the two are equal. The identity is returned
// with the answer, so that a settlement can be tied to exactly the file that was compared.
CheckInAndCheckOutManager::ServerComparison CheckInAndCheckOutManager::compareWithServer(const QString& docid,
                                                                                       const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin compareWithServer ") + docid, LogLevel::Info, kTag);
    // Must come before the download, which can take long enough for the user to save again. Taken
    // later, it could describe a file other than the one whose size was sent to downloadLatest.
    const std::optional<FileIdentity> before = FileIdentity::of(filePath);
    if (!before)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The local copy cannot be read")};
    // Stays in scope until sameContent has read the download, as the folder goes when this pointer
    // does.
    const std::unique_ptr<QTemporaryDir> scratch = scratchFolder();
    if (!scratch)
        return {ServerCopy::Unknown, std::nullopt, kNoScratch};
    const LatestDownload latest = downloadLatest(docid, before->size, Global::getExtension(filePath), scratch->path());
    if (latest.answer != ServerCopy::Holds)
        return {latest.answer, std::nullopt, latest.error};
    const std::optional<bool> same = sameContent(latest.path, filePath);
    const std::optional<FileIdentity> after = FileIdentity::of(filePath);
    // A save during the comparison leaves the answer to the next look.
    if (!same || !after || *after != *before)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The local copy changed while it was compared")};
    CORVANE_LOG(QStringLiteral("End compareWithServer: ") +
                    (*same ? QStringLiteral("the server holds the local copy") : QStringLiteral("they differ")),
                LogLevel::Info, kTag);
    return {*same ? ServerCopy::Holds : ServerCopy::Differs, before, QString()};
}

// Differs turns into Lacks for the state machine. NotAsked never comes from here; it is the value
// resumeCheckIn uses when it put no question.
CheckInStateMachine::Answer CheckInAndCheckOutManager::answerOf(ServerCopy copy)
{
    switch (copy) {
    case ServerCopy::Holds:
        return CheckInStateMachine::Answer::Holds;
    case ServerCopy::Differs:
        return CheckInStateMachine::Answer::Lacks;
    case ServerCopy::Unknown:
        break;
    }
    return CheckInStateMachine::Answer::Unknown;
}

// Asks whether the server holds what the journal says was sent, by its recorded size and SHA-256.
// The local file is not read, so this works when the copy is gone or has been saved again since,
// where compareWithServer would answer about the wrong bytes or none.
CheckInAndCheckOutManager::ServerComparison CheckInAndCheckOutManager::compareSentWithServer(
    const QString& docid, const CheckInJournal::Entry& sent, const QString& extension)
{
    const std::unique_ptr<QTemporaryDir> scratch = scratchFolder();
    if (!scratch)
        return {ServerCopy::Unknown, std::nullopt, kNoScratch};
    const LatestDownload latest = downloadLatest(docid, sent.sent.size, extension, scratch->path());
    if (latest.answer != ServerCopy::Holds)
        return {latest.answer, std::nullopt, latest.error};
    const std::optional<QByteArray> held = CheckInJournal::sha256Of(latest.path);
    if (!held)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The server's copy could not be read")};
    return {*held == sent.sha256 ? ServerCopy::Holds : ServerCopy::Differs, sent.sent, QString()};
}

namespace {

using CheckInStateMachine::Action;
using CheckInStateMachine::Answer;
using CheckInStateMachine::Copy;
using CheckInStateMachine::Form;
using CheckInStateMachine::Question;
using CheckInStateMachine::Recorded;
using CheckInStateMachine::State;

QString answerName(Answer answer)
{
    switch (answer) {
    case Answer::Holds:
        return QStringLiteral("holds the bytes");
    case Answer::Lacks:
        return QStringLiteral("lacks the bytes");
    case Answer::Unknown:
        return QStringLiteral("does not tell");
    case Answer::NotAsked:
        break;
    }
    return QStringLiteral("not asked");
}

}  // namespace

// Decides what becomes of an earlier check-in, depending on who asks: the road tells a check-in by
// the user from an unattended look and from a copy found missing. GoesOn leaves the document to
// the caller's own check-in; the other outcomes end the matter for this run. A record found
// Uploading whose bytes the server holds is marked Uploaded in the first pass, and the second pass
// acts on that new state.
CheckInAndCheckOutManager::Resumed CheckInAndCheckOutManager::resumeCheckIn(const QString& docid,
                                                                           const QString& filePath, Road road)
{
    using Kind = CheckInJournal::Reading::Kind;
    using Outcome = Resumed::Outcome;
    // What this run learnt from the server already; a state it moved to needs no second question.
    std::optional<Answer> learnt;
    // Each pass ends the resumption or moves the state on, once at most.
    for (int pass = 0; pass < 2; ++pass) {
        // Read anew in each pass, because markUploaded writes the journal and the second pass must
        // see the state it wrote.
        const CheckInJournal::Reading reading = CheckInJournal::read(docid);
        // Without a record no check-in explains a missing copy, so the removed-copy road says it
        // is not the check-in's doing. On the other roads there is simply nothing to resume.
        if (reading.kind == Kind::None)
            return {road == Road::RemovedCopy ? Outcome::NotTheCheckIns : Outcome::GoesOn, {}};
        // Not knowing whether anything was sent, nothing may go.
        if (reading.kind == Kind::Unreadable)
            return waiting(docid, QStringLiteral("The check-in's record could not be read: ") + reading.problem);
        // Points into this pass's reading and must not be kept beyond it. It is null when a record
        // exists but cannot be read whole; the questions and actions below treat that as a case of
        // its own.
        const CheckInJournal::Entry* entry = reading.kind == Kind::Whole ? &reading.entry : nullptr;
        // Comes before the test for the file, since putting a leftover back can make a copy that
        // seemed gone present again. Tested first, the state machine would be told Gone and could
        // drop the row of a file that exists.
        if (!putAwayLeftover(docid, filePath, entry))
            return waiting(docid, QStringLiteral("The server could not tell whether it holds a copy left aside"));
        const Copy copy = QFileInfo::exists(filePath) ? Copy::Present : Copy::Gone;
        // Back at its place: the check-in of the copy decides, not the road of a removed one.
        if (road == Road::RemovedCopy && copy == Copy::Present)
            return {Outcome::Waiting, {}};
        const std::optional<Recorded> recorded =
            entry ? std::optional(Recorded{entry->state, entry->form}) : std::nullopt;
        ServerComparison compared;
        std::optional<CheckedOutRecord> facts;
        Answer answer = learnt.value_or(Answer::NotAsked);
        if (!learnt && CheckInStateMachine::question(recorded, copy) != Question::None) {
            // Once the upload is recorded and the copy is still there, the first thing to learn is
            // whether the user still holds the check-out. If so, that counts as Holds without a
            // download; if not, the bytes sent are compared. The facts are kept and handed to
            // releaseAndSettle, which then need not ask again.
            if (entry && entry->state == State::Uploaded && copy == Copy::Present) {
                facts = checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
                compared.error = facts->errorDescription;
            }
            // The order matters: a failed check-out query must end as Unknown and not fall through
            // to a comparison, whose result could hide that failure.
            if (facts && facts->state != ApiReturnState::Success)
                compared.answer = ServerCopy::Unknown;
            else if (facts && heldBySignedInUser(*facts))
                compared.answer = ServerCopy::Holds;
            else
                compared = entry ? compareSentWithServer(docid, *entry, Global::getExtension(filePath))
                                 : compareWithServer(docid, filePath);
            answer = answerOf(compared.answer);
        }
        // The only place where the next step is chosen. The switch below carries it out, so a
        // change of policy belongs in CheckInStateMachine and not in the cases.
        const Action action = CheckInStateMachine::action(recorded, copy, answer);
        CORVANE_LOG(QStringLiteral("Taking up the check-in of ") + docid + QStringLiteral(" at ") +
                        (recorded ? CheckInStateMachine::nameOf(recorded->state)
                                  : QStringLiteral("a record that cannot be read whole (") + reading.problem + ')') +
                        (copy == Copy::Gone ? QStringLiteral(", its copy gone") : QString()) +
                        QStringLiteral("; the server ") + answerName(answer),
                    answer == Answer::Lacks ? LogLevel::Warning : LogLevel::Info, kTag);
        switch (action) {
        // The server lacks the bytes, so the record returns to Claimed for a new upload. A road
        // with a user behind it goes straight on; the unattended one sends nothing itself and only
        // leaves a message.
        case Action::SendAgain:
            CheckInStateMachine::move(docid, State::Claimed);
            if (road != Road::Unattended)
                return {Outcome::GoesOn, {}};
            // The user sees the pending check-in; the next check-in of the copy sends it.
            ResultProccessor(docid, rawValue(NotificationAction::checkin), false, kNotSentYet, QString(), true,
                             QString());
            return {Outcome::Told, {false, kNotSentYet}};
        // The answer is remembered in learnt before the next pass, which saves a second comparison
        // with the server. If the record cannot be written the run waits, because going on would
        // release a check-out that the journal does not show as uploaded.
        case Action::MarkUploaded:
            if (!markUploaded(docid, filePath, reading, compared))
                return waiting(docid, QStringLiteral("The check-in's record could not be written"));
            learnt = Answer::Holds;
            continue;
        // This case, RemoveCopy, DropRow and KeepLaterSave read through entry, so the state
        // machine must give these actions only for a record that was read whole.
        case Action::ReleaseAndSettle:
            return releaseAndSettle(docid, filePath, *entry, copy == Copy::Gone, road, facts);
        case Action::RemoveCopy: {
            // The check-out ended with the earlier run; a later save takes it again.
            const CheckInSettlement settlement{.docid = docid,
                                               .workingPath = filePath,
                                               .sent = entry->sent,
                                               .releasedByUpload = true};
            return resumedBy(settleCheckIn(settlement), {});
        }
        // The copy has already left, so AlreadyGone tells the settlement that there is no file to
        // remove and only the rest of the clean-up remains.
        case Action::DropRow: {
            const CheckInSettlement settlement{.docid = docid,
                                               .workingPath = filePath,
                                               .sent = entry->sent,
                                               .fileEnd = CheckInSettlement::FileEnd::AlreadyGone};
            return resumedBy(settleCheckIn(settlement), {});
        }
        case Action::KeepLaterSave:
            keepChangedCopy({.docid = docid, .workingPath = filePath, .sent = entry->sent}, true);
            return {Outcome::Kept, {false, savedMeanwhileMessage()}};
        case Action::Wait:
            return waiting(docid, compared.error);
        case Action::LeaveToUser:
            // The user sees the failure in the list and chooses what becomes of the edits.
            ResultProccessor(docid, rawValue(NotificationAction::checkin), true, kNewDocumentNotKnown, QString(), true,
                             QString());
            return {Outcome::Told, {false, kNewDocumentNotKnown}};
        case Action::NotTheCheckIns:
            return {Outcome::NotTheCheckIns, {}};
        }
    }
    // Reached only if the second pass asked to mark the upload again. The empty text makes
    // notKnownYet use its general reason.
    return waiting(docid, QString());
}

// Brings the journal and the row to the uploaded state after the server was found to hold the
// bytes. A whole record needs only the last move. A damaged one is rebuilt through Claimed and
// Uploading from the compared file; without that file's identity, or if a move fails, the result
// is false and Uploaded is not written.
bool CheckInAndCheckOutManager::markUploaded(const QString& docid, const QString& filePath,
                                             const CheckInJournal::Reading& reading, const ServerComparison& compared)
{
    if (reading.kind != CheckInJournal::Reading::Kind::Whole) {
        // Recorded afresh from the local copy the server was found to hold.
        if (!compared.compared || !CheckInStateMachine::move(docid, State::Claimed).ok ||
            !CheckInStateMachine::move(docid, State::Uploading,
                                       {.sent = *compared.compared, .uploadPath = filePath})
                 .ok)
            return false;
    }
    const FileIdentity sent = reading.kind == CheckInJournal::Reading::Kind::Whole ? reading.entry.sent
                                                                                    : *compared.compared;
    // The row's current mark decides whether the upload has to be noted there as a new version;
    // for other marks the row is left as it is and only the journal moves.
    if (CheckInStateMachine::ruleOf(CheckInStateMachine::markOf(docid)).onceFoundUploaded ==
        CheckInStateMachine::Mark::UploadedAsNewVersion)
        markUploadedAsNewVersion(docid, sent);
    // Only after the row records what was sent: a run that finds the later step trusts the row.
    return CheckInStateMachine::move(docid, State::Uploaded).ok;
}

// Ends a check-in whose upload is recorded: it gives up the check-out if the user still has it and
// settles the file and the row. If it cannot learn who holds the check-out it waits, and nothing
// is released or removed.
CheckInAndCheckOutManager::Resumed CheckInAndCheckOutManager::releaseAndSettle(
    const QString& docid, const QString& filePath, const CheckInJournal::Entry& entry, bool copyGone, Road road,
    std::optional<CheckedOutRecord> facts)
{
    if (!facts)
        facts = checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
    if (facts->state != ApiReturnState::Success)
        return waiting(docid, facts->errorDescription);
    CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = entry.sent};
    // A later edit on the check-out the user still holds goes now, on this check-in: the row records what the
    // server holds, and its mark makes the change test see the edit whatever its date and size.
    if (road == Road::CheckIn && !copyGone && entry.form != Form::NewDocument && heldBySignedInUser(*facts) &&
        !sentCopyAt(settlement)) {
        CORVANE_LOG(QStringLiteral("The copy was saved again after the upload; the check-in sends it"), LogLevel::Info,
                    kTag);
        recordWhatTheServerHolds(docid, {{rawValue(PersistentAttribute::subStateStatus),
                                          CheckInStateMachine::textOf(CheckInStateMachine::Mark::ChangedAfterUpload)}});
        // Returns the journal to Claimed so that the upload about to follow starts from a fresh
        // step and is not taken for the one already done.
        CheckInStateMachine::move(docid, State::Claimed);
        return {Resumed::Outcome::GoesOn, {}};
    }
    SourceReleaseResult released;
    // The settlement calls this when it is time to release. It captures locals by reference, so it
    // must not be kept or called after this method returns.
    settlement.release = [&] {
        released = releaseIfHeld(docid, *facts);
        return sourceReleaseOutcome(released.outcome);
    };
    // Held by nobody: the earlier run's release (or its replace) ended the check-out, to be taken again for a
    // later save. Held by another, it is not the user's to take.
    settlement.releasedByUpload = !facts->status;
    // Edits that went to a new document, or a copy that already left, end the check-in all the same.
    if (entry.form == Form::NewDocument || copyGone)
        settlement.ifNotReleased = CheckInSettlement::IfNotReleased::Finish;
    if (copyGone)
        settlement.fileEnd = CheckInSettlement::FileEnd::AlreadyGone;
    return resumedBy(settleCheckIn(settlement), {false, released.message});
}

// Turns a settlement's result into an outcome. NotRemoved still counts as Finished, since the
// edits are on the server and only the local file stayed behind. The status passed in is used for
// NotReleased alone.
CheckInAndCheckOutManager::Resumed CheckInAndCheckOutManager::resumedBy(Settled settled,
                                                                       const EngineStatus& notReleased)
{
    switch (settled) {
    case Settled::Finished:
    case Settled::NotRemoved:
        return {Resumed::Outcome::Finished, {true, QStringLiteral("Success")}};
    case Settled::ChangedMeanwhile:
        return {Resumed::Outcome::Kept, {false, savedMeanwhileMessage()}};
    case Settled::NotReleased:
        break;
    }
    return {Resumed::Outcome::Told, notReleased};
}

// Also reports the reason through notKnownYet, so calling it has an effect beyond the returned
// value.
CheckInAndCheckOutManager::Resumed CheckInAndCheckOutManager::waiting(const QString& docid, const QString& error)
{
    return {Resumed::Outcome::Waiting, notKnownYet(docid, error)};
}

// Tells whether a copy left aside by a removal may go. The recorded hash answers without the
// server unless the record is still at Uploading, when nobody knows yet whether the bytes arrived.
// If the hash cannot be taken it matches nothing, and the comparison decides.
CheckInAndCheckOutManager::ServerCopy CheckInAndCheckOutManager::serverHoldsLeftover(const QString& docid,
                                                                                  const QString& aside,
                                                                                  const CheckInJournal::Entry* entry)
{
    // What the server took is known without asking it.
    if (entry && entry->state != State::Uploading && CheckInJournal::sha256Of(aside) == entry->sha256)
        return ServerCopy::Holds;
    // Without a document there is nothing to ask the server about. Differs makes the caller treat
    // the copy as not held there, which keeps it from being removed as a duplicate.
    if (docid.isEmpty())
        return ServerCopy::Differs;
    return compareWithServer(docid, aside).answer;
}

// Handles the leftovers that belong to one path. It returns false only when the server could not
// tell, and then that leftover stays untouched. A copy that had to be kept or could not be moved
// still gives true, after the user has been told where it is.
bool CheckInAndCheckOutManager::putAwayLeftover(const QString& docid, const QString& path,
                                                const CheckInJournal::Entry* entry)
{
    for (const GuardedRemoval::Leftover& leftover : GuardedRemoval::leftovers(QFileInfo(path).absolutePath())) {
        // The listing covers the whole folder; leftovers of other documents must not be judged by
        // this document's record.
        if (leftover.path != path)
            continue;
        const ServerCopy held = serverHoldsLeftover(docid, leftover.aside, entry);
        if (held == ServerCopy::Unknown)
            return false;
        Global::getDownloadDirectory();
        const GuardedRemoval::PutAwayResult putAway =
            GuardedRemoval::putAway(leftover, held == ServerCopy::Holds, Global::PermanentlyDelete());
        CORVANE_LOG(QStringLiteral("A copy left aside by a removal that was cut off, ") + leftover.aside +
                        (putAway.outcome == GuardedRemoval::PutAway::Trashed   ? QStringLiteral(", is removed")
                         : putAway.outcome == GuardedRemoval::PutAway::PutBack ? QStringLiteral(", is put back")
                                                                               : QStringLiteral(", is kept: ") +
                                                                                     putAway.error),
                    LogLevel::Info, kTag);
        if (putAway.outcome == GuardedRemoval::PutAway::Kept || putAway.outcome == GuardedRemoval::PutAway::Failed) {
            const QString told = kLeftAsideKept + leftover.aside;
            if (docid.isEmpty())
                helper.showDetailedNotificationAlert(false, QFileInfo(path).fileName(), told);
            else
                ResultProccessor(docid, rawValue(NotificationAction::checkin), false, told, QString(), true, QString());
        }
    }
    return true;
}

// Sweeps a folder for leftovers. Those without a row go through at once with an empty document id;
// those of a tracked document are handled under its claim, together with its record.
void CheckInAndCheckOutManager::putAwayLeftovers(const QString& folder)
{
    for (const GuardedRemoval::Leftover& leftover : GuardedRemoval::leftovers(folder)) {
        // A tracked copy's leftover goes with its check-in, which knows what was sent.
        const PersistentRecords rows =
            PersistentController::getAllRecordsFor(rawValue(PersistentAttribute::fullfilepath), {leftover.path});
        QString docid;
        for (const CacheRecord& row : rows.data)
            docid = row.value(rawValue(PersistentAttribute::documentid)).value_or(QVariant()).toString();
        if (docid.isEmpty()) {
            putAwayLeftover(docid, leftover.path, nullptr);
            continue;
        }
        // Taken for one leftover at a time and given up at the end of the pass. If the claim is
        // not to be had, the leftover stays for a later sweep, since another run may be working on
        // the same file.
        const CheckInJournal::Claim claim(docid);
        if (!claim.held())
            continue;
        // Read only after the claim is held; read earlier, the record could be changed by the run
        // that had the claim.
        const CheckInJournal::Reading reading = CheckInJournal::read(docid);
        putAwayLeftover(docid, leftover.path,
                        reading.kind == CheckInJournal::Reading::Kind::Whole ? &reading.entry : nullptr);
    }
}

// Tells the caller whether a missing copy is explained by a check-in that did not finish its
// clean-up. Only Finished and NotTheCheckIns are firm answers; the rest become NotKnownYet, so
// that the caller does not draw conclusions from an open case.
CheckInAndCheckOutManager::RemovedCopy CheckInAndCheckOutManager::finishCheckInOfRemovedCopy(const QString& docid,
                                                                                             const QString& filePath)
{
    const CheckInJournal::Claim claim(docid);
    if (!claim.held())
        return RemovedCopy::NotKnownYet;
    switch (resumeCheckIn(docid, filePath, Road::RemovedCopy).outcome) {
    case Resumed::Outcome::Finished:
        CORVANE_LOG(QStringLiteral("The copy of ") + docid +
                        QStringLiteral(" left with its check-in, cut off before the row went; finished"),
                    LogLevel::Info, kTag);
        return RemovedCopy::Finished;
    case Resumed::Outcome::NotTheCheckIns:
        return RemovedCopy::NotTheCheckIns;
    case Resumed::Outcome::GoesOn:
    case Resumed::Outcome::Kept:
    case Resumed::Outcome::Waiting:
    case Resumed::Outcome::Told:
        break;
    }
    return RemovedCopy::NotKnownYet;
}

// Resumes a check-in with no user waiting. GoesOn counts as Finished because on this road it
// arises only when there is no record: an upload that must be sent again comes back as Told and so
// as Waits.
CheckInAndCheckOutManager::TakenUp CheckInAndCheckOutManager::takeUpUnfinishedCheckIn(const QString& docid,
                                                                                    const QString& filePath)
{
    const CheckInJournal::Claim claim(docid);
    if (!claim.held())
        return TakenUp::NotKnownYet;
    switch (resumeCheckIn(docid, filePath, Road::Unattended).outcome) {
    case Resumed::Outcome::GoesOn:
    case Resumed::Outcome::Finished:
        return TakenUp::Finished;
    case Resumed::Outcome::Kept:
    case Resumed::Outcome::Told:
        return TakenUp::Waits;
    case Resumed::Outcome::Waiting:
        return TakenUp::NotKnownYet;
    case Resumed::Outcome::NotTheCheckIns:
        break;
    }
    return TakenUp::NotTheCheckIns;
}

// Decides about a copy that has no check-out on the server. An unchanged copy is cleared away, an
// edited one that the server already holds is settled, and a conflict is declared only when the
// contents are known to differ. If the local file cannot be looked at, the comparison is tried and
// an Unknown answer leaves all as it is.
EngineStatus CheckInAndCheckOutManager::finishOrDeclareConflict(const QString& docid, const QString& filePath)
{
    // Nothing of the user's is in a copy that did not change since its check-out, whatever the server holds
    // now: it goes, with its row. Taken before the change test: a save after it is one the test did not see.
    if (const std::optional<FileIdentity> looked = FileIdentity::of(filePath);
        looked && !checkIfLMDorSizeChanged(docid, filePath)) {
        CORVANE_LOG(QStringLiteral("The copy of ") + docid +
                        QStringLiteral(" holds no edit and the server no check-out of it: nothing is left to check in"),
                    LogLevel::Info, kTag);
        CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = *looked};
        return checkInResult(settleCheckIn(settlement), {true, QStringLiteral("Success")});
    }
    const ServerComparison server = compareWithServer(docid, filePath);
    switch (server.answer) {
    // Holds from compareWithServer comes with the identity of the compared file, so it can be read
    // here without a test. No release is set, as there is no check-out left to end.
    case ServerCopy::Holds: {
        // An earlier check-in got the edits there and ended the check-out, but not its own clean-up.
        CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = *server.compared};
        return checkInResult(settleCheckIn(settlement), {true, QStringLiteral("Success")});
    }
    case ServerCopy::Differs:
        return declareConflict(docid);
    case ServerCopy::Unknown:
        break;
    }
    return notKnownYet(docid, server.error);
}

// Unknown is treated like Refused: unless the release is confirmed, or nothing was held, the
// settlement must not act as if the check-out had ended.
CheckInSettlement::Release CheckInAndCheckOutManager::sourceReleaseOutcome(SourceRelease release)
{
    switch (release) {
    case SourceRelease::Released:
        return CheckInSettlement::Release::Ended;
    case SourceRelease::NotHeld:
        return CheckInSettlement::Release::NothingHeld;
    case SourceRelease::Refused:
    case SourceRelease::Unknown:
        break;
    }
    return CheckInSettlement::Release::Refused;
}

// Reports a check-in that stays open and returns the same reason to the caller. An empty error is
// replaced by a general sentence, so the user does not get a failure without an explanation.
EngineStatus CheckInAndCheckOutManager::notKnownYet(const QString& docid, const QString& error)
{
    // Not knowing yet whether the edits are on the server, the next look asks again.
    const QString reason = error.isEmpty() ? QStringLiteral("The server's copy could not be compared") : error;
    ResultProccessor(docid, rawValue(NotificationAction::checkin), false, reason, QString(), true, QString());
    return {false, reason};
}
