#include "Engine/CheckInAndCheckOutManager.h"

#include "Platform/PrivateFolder.h"
#include "Session/Global.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kTag = QStringLiteral("CICOM:Reconcile");
constexpr qint64 kChunk = 1 << 20;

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

CheckInAndCheckOutManager::ServerComparison CheckInAndCheckOutManager::compareWithServer(const QString& docid,
                                                                                       const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin compareWithServer ") + docid, LogLevel::Info, kTag);
    const std::optional<FileIdentity> before = FileIdentity::of(filePath);
    if (!before)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The local copy cannot be read")};
    const LatestVersionResult latest = m_corvaneRestAPI.getLatestVersion(docid);
    if (latest.state != ApiReturnState::Success || latest.latestVersion.isEmpty())
        return {ServerCopy::Unknown, std::nullopt, latest.errorDescription};
    // Sizes that differ tell without a download.
    const EditDateAndSizeResult described =
        m_corvaneRestAPI.GetDocumentEditDateAndSize(latest.latestVersion, QString());
    if (described.state == ApiReturnState::Success && described.originalDocSize != quint64(before->size)) {
        CORVANE_LOG(QStringLiteral("End compareWithServer: the sizes differ"), LogLevel::Info, kTag);
        return {ServerCopy::Differs, std::nullopt, QString()};
    }
    const QString base = PrivateFolder::ensure();
    QTemporaryDir scratch(base + QStringLiteral("/compare-XXXXXX"));
    if (base.isEmpty() || !scratch.isValid())
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("No private folder for the server's copy")};
    const DownloadResult downloaded = m_corvaneRestAPI.downloadDocumentToSpecificPath(
        latest.latestVersion, scratch.path() + QLatin1Char('/'), QStringLiteral("latest"),
        Global::getExtension(filePath));
    if (downloaded.state != ApiReturnState::Success || !downloaded.status)
        return {ServerCopy::Unknown, std::nullopt, downloaded.errorDescription};
    const std::optional<bool> same = sameContent(downloaded.fileFullPath, filePath);
    const std::optional<FileIdentity> after = FileIdentity::of(filePath);
    // A save during the comparison leaves the answer to the next look.
    if (!same || !after || *after != *before)
        return {ServerCopy::Unknown, std::nullopt, QStringLiteral("The local copy changed while it was compared")};
    CORVANE_LOG(QStringLiteral("End compareWithServer: ") +
                    (*same ? QStringLiteral("the server holds the local copy") : QStringLiteral("they differ")),
                LogLevel::Info, kTag);
    return {*same ? ServerCopy::Holds : ServerCopy::Differs, before, QString()};
}

EngineStatus CheckInAndCheckOutManager::finishOrDeclareConflict(const QString& docid, const QString& filePath)
{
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
    // Not knowing yet whether the edits are on the server, the next look asks again.
    const QString reason = server.error.isEmpty() ? QStringLiteral("The server's copy could not be compared")
                                                  : server.error;
    ResultProccessor(docid, rawValue(NotificationAction::checkin), false, reason, QString(), true, QString());
    return {false, reason};
}
