#include "Engine/CheckInAndCheckOutManager.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentController.h"
#include "Platform/PrivateFolder.h"
#include "Session/Global.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kTag = QStringLiteral("CICOM:Reconcile");
const QString kNoScratch = QStringLiteral("No private folder for the server's copy");
const QString kNewDocumentNotKnown =
    QStringLiteral("The upload as a new document got no answer; the server may hold it already. Look for it in the "
                   "folder before you check the file in again");
constexpr qint64 kChunk = 1 << 20;

std::unique_ptr<QTemporaryDir> scratchFolder()
{
    const QString base = PrivateFolder::ensure();
    if (base.isEmpty())
        return nullptr;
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
    if (a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray left = a.read(kChunk);
        const QByteArray right = b.read(kChunk);
        if (left.isEmpty() && a.error() != QFileDevice::NoError)
            return std::nullopt;
        if (left != right)
            return false;
    }
    return a.error() == QFileDevice::NoError && b.error() == QFileDevice::NoError && b.atEnd();
}

}  // namespace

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
    if (described.state == ApiReturnState::Success && described.originalDocSize != quint64(size)) {
        CORVANE_LOG(QStringLiteral("The sizes differ from the server's latest version"), LogLevel::Info, kTag);
        return {ServerCopy::Differs, QString(), QString()};
    }
    const DownloadResult downloaded = m_corvaneRestAPI.downloadDocumentToSpecificPath(
        latest.latestVersion, folder + QLatin1Char('/'), QStringLiteral("latest"), extension);
    if (downloaded.state != ApiReturnState::Success || !downloaded.status)
        return {ServerCopy::Unknown, QString(), downloaded.errorDescription};
    return {ServerCopy::Holds, downloaded.fileFullPath, QString()};
}

CheckInAndCheckOutManager::ServerComparison CheckInAndCheckOutManager::compareWithServer(const QString& docid,
                                                                                       const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin compareWithServer ") + docid, LogLevel::Info, kTag);
    const std::optional<FileIdentity> before = FileIdentity::of(filePath);
    if (!before)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The local copy cannot be read")};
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

std::optional<EngineStatus> CheckInAndCheckOutManager::resumeFromJournal(const QString& docid,
                                                                         const QString& filePath)
{
    // After an answered upload the row itself records what the server holds.
    const std::optional<CheckInJournal::Entry> entry = CheckInJournal::read(docid);
    if (entry && entry->newDocument)
        return resumeNewDocument(docid, filePath, *entry);
    if (!entry || entry->step != CheckInJournal::Step::Upload)
        return std::nullopt;
    CORVANE_LOG(QStringLiteral("An earlier upload of ") + docid +
                    QStringLiteral(" got no answer; asking the server what it holds"),
                LogLevel::Info, kTag);
    const ServerComparison server = compareSentWithServer(docid, *entry, Global::getExtension(filePath));
    switch (server.answer) {
    case ServerCopy::Unknown:
        // Sending again without knowing could put the same edits in twice.
        return notKnownYet(docid, server.error);
    case ServerCopy::Differs:
        // The upload never landed, or another's version came after it: the check-in starts over from the row.
        CORVANE_LOG(QStringLiteral("The server does not hold what the earlier check-in sent"), LogLevel::Warning,
                    kTag);
        CheckInJournal::clear(docid);
        return std::nullopt;
    case ServerCopy::Holds:
        break;
    }
    CORVANE_LOG(QStringLiteral("The server holds what the earlier check-in sent; only its end is left"),
                LogLevel::Info, kTag);
    // A save after that upload keeps its mark, so the change test still sees it.
    const QVariant mark = PersistentController::GetState(docid, PersistentAttribute::subStateStatus);
    if (mark.toString() != LocalCopyChangedMark)
        markUploadedAsNewVersion(docid, entry->sent);
    CheckInJournal::recordStep(docid, CheckInJournal::Step::Release);
    return std::nullopt;
}

CheckInAndCheckOutManager::RemovedCopy CheckInAndCheckOutManager::finishCheckInOfRemovedCopy(const QString& docid,
                                                                                             const QString& filePath)
{
    const CheckInJournal::Claim claim(docid);
    if (!claim.held())
        return RemovedCopy::NotKnownYet;
    // The copy leaves only after the step of the release is recorded.
    const std::optional<CheckInJournal::Entry> entry = CheckInJournal::read(docid);
    if (!entry || entry->step != CheckInJournal::Step::Release)
        return RemovedCopy::NotTheCheckIns;
    // A new document that the server named holds the edits; a version must still be the latest.
    if (!entry->newDocument) {
        const ServerComparison server = compareSentWithServer(docid, *entry, Global::getExtension(filePath));
        if (server.answer == ServerCopy::Unknown)
            return RemovedCopy::NotKnownYet;
        if (server.answer == ServerCopy::Differs)
            return RemovedCopy::NotTheCheckIns;
    }
    CORVANE_LOG(QStringLiteral("The copy of ") + docid +
                    QStringLiteral(" left with its check-in, cut off before the row went; finishing"),
                LogLevel::Info, kTag);
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
    if (facts.state != ApiReturnState::Success)
        return RemovedCopy::NotKnownYet;
    CheckInSettlement settlement{.docid = docid,
                                 .workingPath = filePath,
                                 .sent = entry->sent,
                                 .ifNotReleased = CheckInSettlement::IfNotReleased::Finish,
                                 .fileEnd = CheckInSettlement::FileEnd::AlreadyGone};
    settlement.release = [&] { return sourceReleaseOutcome(releaseIfHeld(docid, facts).outcome); };
    settleCheckIn(settlement);
    return RemovedCopy::Finished;
}

EngineStatus CheckInAndCheckOutManager::resumeNewDocument(const QString& docid, const QString& filePath,
                                                           const CheckInJournal::Entry& entry)
{
    if (entry.newDocument->isEmpty()) {
        // Nothing on the server tells which document such an upload made, if any: sending again could make a
        // second one. The user sees the failure in the list and chooses what becomes of the edits.
        CORVANE_LOG(QStringLiteral("An earlier upload of ") + docid +
                        QStringLiteral(" as a new document got no answer; leaving it to the user"),
                    LogLevel::Info, kTag);
        ResultProccessor(docid, rawValue(NotificationAction::checkin), true, kNewDocumentNotKnown, QString(), true,
                         QString());
        return {false, kNewDocumentNotKnown};
    }
    CORVANE_LOG(QStringLiteral("The earlier check-in of ") + docid + QStringLiteral(" made the document ") +
                    *entry.newDocument + QStringLiteral("; only its end is left"),
                LogLevel::Info, kTag);
    const CheckedOutRecord facts = checkIfDocumentIsAlreadyCheckedOut(docid, rawValue(NotificationAction::checkin));
    if (facts.state != ApiReturnState::Success)
        return notKnownYet(docid, facts.errorDescription);
    CheckInSettlement settlement{.docid = docid, .workingPath = filePath, .sent = entry.sent};
    settlement.release = [&] { return sourceReleaseOutcome(releaseIfHeld(docid, facts).outcome); };
    // As on the first run: the new document holds the edits, so the check-in counts as finished.
    settlement.ifNotReleased = CheckInSettlement::IfNotReleased::Finish;
    return checkInResult(settleCheckIn(settlement), {true, QStringLiteral("Success")});
}

EngineStatus CheckInAndCheckOutManager::finishOrDeclareConflict(const QString& docid, const QString& filePath,
                                                                 bool heldByAnother)
{
    // Left by a run whose upload the server holds as its latest version: the release that
    // ended the check-out was that run's own.
    if (const std::optional<CheckInJournal::Entry> entry = CheckInJournal::read(docid);
        entry && entry->step == CheckInJournal::Step::Release) {
        const ServerComparison sent = compareSentWithServer(docid, *entry, Global::getExtension(filePath));
        if (sent.answer == ServerCopy::Unknown)
            return notKnownYet(docid, sent.error);
        if (sent.answer == ServerCopy::Holds) {
            CORVANE_LOG(QStringLiteral("The earlier check-in's release went through"), LogLevel::Info, kTag);
            const CheckInSettlement settlement{
                .docid = docid, .workingPath = filePath, .sent = entry->sent, .releasedByUpload = !heldByAnother};
            return checkInResult(settleCheckIn(settlement), {true, QStringLiteral("Success")});
        }
        // Another's version came after it: what the local copy holds decides below.
        CheckInJournal::clear(docid);
    }
    const ServerComparison server = compareWithServer(docid, filePath);
    switch (server.answer) {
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

EngineStatus CheckInAndCheckOutManager::notKnownYet(const QString& docid, const QString& error)
{
    // Not knowing yet whether the edits are on the server, the next look asks again.
    const QString reason = error.isEmpty() ? QStringLiteral("The server's copy could not be compared") : error;
    ResultProccessor(docid, rawValue(NotificationAction::checkin), false, reason, QString(), true, QString());
    return {false, reason};
}
