// The downloads of a document or an e-mail attachment to the export folder or
// a folder the caller names.
#include "RestV2/RestApiVersion2.h"

#include "Platform/ResponseBodyFile.h"
#include "Rest/DispositionFileName.h"
#include "Rest/DocumentDownload.h"
#include "Rest/ExportedDownload.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V2";
const QString kExportCommand = QStringLiteral("export_copy");

// Early failures and finished downloads both pass through here, so a DownloadResult from
// exportDownload names its command in either case.
DownloadResult withExportCommand(DownloadResult result)
{
    result.command = kExportCommand;
    return result;
}

}  // namespace

// The one route behind the three public downloads, which differ just in the ExportOperation they
// pass: log texts, resource path, folder and flags. A change here therefore reaches document and
// attachment downloads alike.
DownloadResult RestApiVersion2::exportDownload(const ExportOperation& operation, const QString& unicodeFileName,
                                               const QString& unicodeFileExt)
{
    // The location travels inside the operation and is given to each log line and to the exchange,
    // naming and placing steps, so they are attributed to what the operation names and not to this
    // shared function.
    const std::source_location& where = operation.where;
    SourceLog::write(QString::fromLatin1(operation.beginText), LogLevel::Info, kTag, where);
    if (!validateParams())
        return withExportCommand(failedPrecondition<DownloadResult>());
    // The library comes from the document ID even for an attachment, whose own ID appears only
    // inside the resource path.
    const std::optional<QUrl> url = libraryScopedUrl(helper->getLibraryId(operation.documentID), operation.resource);
    if (!url)
        return withExportCommand(invalidUrl<DownloadResult>());

    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, {}, where);
    if (operation.logsDownloading)
        SourceLog::write("Downloading document " + operation.documentID + " from server - " + SERVER_NAME + "...",
                             LogLevel::Debug, kTag, where);
    SourceLog::write(QStringLiteral("Downloading document..."), LogLevel::Info, "REST:V2:", where);
    DownloadResult result = withExportCommand({});
    // Folder and file mode are both derived from the same directory text, so they have to be asked
    // with the same value to stay in step.
    const auto body = DocumentDownload::destinationIn(ExportedDownload::targetFolder(operation.downloadDirectory),
                                                     ExportedDownload::fileMode(operation.downloadDirectory));
    const std::optional<QString> disposition =
        exchangeForBody(std::move(request), body, bodyResultOf(result, &result.message), operation.documentID,
                        unicodeFileName, where);
    // Without a disposition there is nothing to name or place. The result then keeps what the
    // exchange wrote, and the closing log line is still reached.
    if (disposition) {
        // The true asks for special characters to be stripped, as in a check-out and unlike
        // getDocument.
        const DispositionFileName::Name name = DispositionFileName::read(
            *disposition, unicodeFileName, unicodeFileExt, operation.documentID, {kTag, true, QString(), where});
        // The caller's name and extension are passed again beside the name just read. keepExisting
        // tells the placing step how to treat a file that is already there.
        const ExportedDownload::Placed placed = ExportedDownload::place(
            *body, {operation.documentID, name, unicodeFileName, unicodeFileExt, operation.keepExisting, kTag,
                    QStringLiteral("Download file: "), where});
        ExportedDownload::takeInto(result, placed, QString::fromLatin1(kTag), where);
    }
    SourceLog::write(QString::fromLatin1(operation.endText), LogLevel::Info, kTag, where);
    return result;
}

// Passes an empty directory, which leaves the choice of folder to ExportedDownload::targetFolder.
DownloadResult RestApiVersion2::downloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                                 const QString& unicodeFileExt)
{
    return exportDownload({" Begin DownloadDocument", "End DownloadDocument", _documentID,
                           {QStringLiteral("documents"), _documentID, QStringLiteral("download")}, QString(), false,
                           true},
                          unicodeFileName, unicodeFileExt);
}

// Asks for the same resource as downloadDocument; the named directory and one flag make the
// difference.
DownloadResult RestApiVersion2::downloadDocumentToSpecificPath(const QString& _documentID,
                                                               const QString& downloadDirectory,
                                                               const QString& unicodeFileName,
                                                               const QString& unicodeFileExt)
{
    return exportDownload({" Begin downloadDocumentToSpecificPath", "End downloadDocumentToSpecificPath", _documentID,
                           {QStringLiteral("documents"), _documentID, QStringLiteral("download")}, downloadDirectory,
                           true, true},
                          unicodeFileName, unicodeFileExt);
}

// The attachment ID is the first parameter but comes second in the path: attachment A of document
// D is email/D/attachments/A/download. The document ID is also what the operation carries for the
// library lookup and the exchange.
DownloadResult RestApiVersion2::downloadAttachment(const QString& _attachmentID, const QString& _documentID,
                                                   const QString& downloadDirectory, const QString& unicodeFileName,
                                                   const QString& unicodeFileExt)
{
    return exportDownload({" Begin downloadAttachment", " End downloadAttachment", _documentID,
                           {QStringLiteral("email"), _documentID, QStringLiteral("attachments"), _attachmentID,
                            QStringLiteral("download")},
                           downloadDirectory, true, false},
                          unicodeFileName, unicodeFileExt);
}
