// The downloads of a document to the export folder or a folder the caller
// names. Version 1 fetches an e-mail attachment as the document itself.
#include "RestV1/RestApiVersion1.h"

#include "Platform/ResponseBodyFile.h"
#include "Rest/DispositionFileName.h"
#include "Rest/DocumentDownload.h"
#include "Rest/ExportedDownload.h"
#include "Session/SourceLog.h"

namespace {

constexpr const char* kTag = "REST:V1";

// Sets the command first, so that a download that fails early still returns as an "export_copy".
DownloadResult exportResult()
{
    DownloadResult result;
    result.command = QStringLiteral("export_copy");
    return result;
}

}  // namespace

// The common course of the three downloads below, which differ only in the ExportOperation they
// pass: log texts, target folder and whether an existing file is kept. The steps depend on each
// other: the destination must exist before the exchange, because the body streams into it, and the
// final name is known only after the reply has brought its disposition.
DownloadResult RestApiVersion1::exportDownload(const ExportOperation& operation, const QString& documentID,
                                               const QString& unicodeFileName, const QString& unicodeFileExt)
{
    // Log lines go through SourceLog with this location instead of CORVANE_LOG, so that they carry
    // the place stored in the operation rather than this shared method.
    const std::source_location& where = operation.where;
    SourceLog::write(QString::fromLatin1(operation.beginText), LogLevel::Info, kTag, where);
    DownloadResult result = exportResult();
    const std::optional<QUrl> url = operationUrl({QStringLiteral("documents"), documentID, QStringLiteral("download")});
    if (!url) {
        result.state = ApiReturnState::Error;
        return result;
    }
    // Affects the log wording only: with "attachment" and ID D7 the line starts "Downloading
    // attachment D7 from server - ". The address is the same for both nouns.
    const QString noun = QString::fromLatin1(operation.noun);
    URLRequest request = frameRequest(*url, "GET", TokenForm::Cookie, LogLevel::Debug, where);
    SourceLog::write("Downloading " + noun + " " + documentID + " from server - " + SERVER_NAME + "...",
                         LogLevel::Debug, kTag, where);
    SourceLog::write("Downloading " + noun + "...", LogLevel::Info, kTag, where);
    // Folder and file mode are both derived from the same downloadDirectory, so the two choices
    // cannot drift apart. The body is shared with exchangeForBody and still needed here afterwards
    // to be placed.
    const auto body = DocumentDownload::destinationIn(ExportedDownload::targetFolder(operation.downloadDirectory),
                                                     ExportedDownload::fileMode(operation.downloadDirectory));
    const std::optional<QString> disposition =
        exchangeForBody(std::move(request), body, RestReply::stateOf(result), result.status,
                        {documentID, unicodeFileName, &result.message, false}, where);
    // Without a disposition nothing is left to tidy up: exchangeForBody has already discarded the
    // temporary body and written the failure into result.
    if (disposition) {
        // The true strips special characters from the name, unlike getDocument, which keeps them.
        const DispositionFileName::Name name = DispositionFileName::read(*disposition, unicodeFileName, unicodeFileExt,
                                                                         documentID, {kTag, true, QString(), where});
        // The caller's own name and extension are passed along beside the name read from the
        // reply, so place has both to work with.
        const ExportedDownload::Placed placed =
            ExportedDownload::place(*body, {documentID, name, unicodeFileName, unicodeFileExt, operation.keepExisting,
                                            kTag, operation.pathLogLead, where});
        ExportedDownload::takeInto(result, placed, QString::fromLatin1(kTag), where);
    }
    SourceLog::write(QString::fromLatin1(operation.endText), LogLevel::Info, kTag, where);
    return result;
}

// Passes an empty directory, which selects the export folder, and does not ask for an existing
// file to be kept.
DownloadResult RestApiVersion1::downloadDocument(const QString& _documentID, const QString& unicodeFileName,
                                                 const QString& unicodeFileExt)
{
    return exportDownload({"Begin DownloadDocument", "End DownloadDocument", "document",
                           QStringLiteral("Download file: "), QString(), false},
                          _documentID, unicodeFileName, unicodeFileExt);
}

// Passes the caller's folder and, unlike downloadDocument, sets keepExisting.
DownloadResult RestApiVersion1::downloadDocumentToSpecificPath(const QString& _documentID,
                                                               const QString& downloadDirectory,
                                                               const QString& unicodeFileName,
                                                               const QString& unicodeFileExt)
{
    return exportDownload({"Begin downloadDocumentToSpecificPath", "End downloadDocumentToSpecificPath", "document",
                           QStringLiteral("Download file: "), downloadDirectory, true},
                          _documentID, unicodeFileName, unicodeFileExt);
}

// The first argument is ignored, since the ID of the attachment is enough to fetch it. Apart from
// the log texts this is the same operation as downloadDocumentToSpecificPath.
DownloadResult RestApiVersion1::downloadAttachment(const QString&, const QString& _documentID,
                                                   const QString& downloadDirectory, const QString& unicodeFileName,
                                                   const QString& unicodeFileExt)
{
    return exportDownload({"Begin downloadAttachment", "End downloadAttachment", "attachment",
                           QStringLiteral("Download attachment file: "), downloadDirectory, true},
                          _documentID, unicodeFileName, unicodeFileExt);
}
