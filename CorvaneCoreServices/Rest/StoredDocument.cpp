/*
 * Places a downloaded body in its folder as a named document, with a side file that holds its id,
 * and then announces it. The steps run in a fixed order: name, backup, side file, move,
 * attributes, read-only flag, notification. A failure up to and including the move discards the
 * body and returns a record with an error text and `stored` false; the later steps run only once
 * the document is in place.
 */
#include "Rest/StoredDocument.h"

#include "Foundation/ExtendDate.h"
#include "Messaging/NotificationController.h"
#include "Platform/AtomicFile.h"
#include "Platform/OwnFiles.h"
#include "Platform/ResponseBodyFile.h"
#include "Platform/SafeFileName.h"
#include "Session/SourceLog.h"
#include "Rest/StoredDocumentName.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QFile>

#include <optional>

namespace {

const QString kOpenCommand = QStringLiteral("open");

std::optional<QByteArray> contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Puts back the side file as it was before a failed placement.
void restoreSideFile(const QString& path, const std::optional<QByteArray>& earlier)
{
    if (earlier)
        AtomicFile::write(path, *earlier, OwnFiles::FileMode);
    else
        QFile::remove(path);
}

}  // namespace

// On false, stored.errorDescription is set and the body is still the caller's to discard.
bool StoredDocument::placeWithSideFile(ResponseBodyFile& body, const QString& path, const QString& documentID,
                                       Stored& stored)
{
    // The side file goes first: a document must never lie in the folder without the id that checks it in.
    const QString sideFile = Global::profileSideFilePath(body.folder(), path);
    // This lookup and the read of the earlier bytes come before WritePRF, because that call
    // changes what they would find on disk. The bytes are needed again if the move fails.
    const QString formerSideFile = Global::existingProfileSideFilePath(body.folder(), path);
    const std::optional<QByteArray> earlierSideFile = contentOf(sideFile);
    if (!Global::WritePRF(sideFile, documentID)) {
        stored.errorDescription = "The side file " + sideFile + " could not be written; " + path + " was left as it was";
        return false;
    }
    if (body.moveTo(path, ResponseBodyFile::Placement::Replace) != ResponseBodyFile::MoveOutcome::Moved) {
        restoreSideFile(sideFile, earlierSideFile);
        stored.errorDescription = body.error();
        return false;
    }
    // A side file of the earlier name would outlive the document, which now has this one.
    if (formerSideFile != sideFile)
        QFile::remove(formerSideFile);
    return true;
}

// A date that cannot be had leaves its string empty, which logAttributes takes as the sign to skip
// that line.
void StoredDocument::readAttributes(Stored& stored)
{
    stored.fileSize = Global::getFileSize(stored.filePath);
    if (const std::optional<QDateTime> created = Global::getCreationDate(stored.filePath))
        stored.createDate = ExtendDate::description(*created);
    if (const std::optional<QDateTime> modified = Global::getFileModifiedDate(stored.filePath))
        stored.lastModifiedDate = ExtendDate::description(*modified);
}

StoredDocument::Stored StoredDocument::store(ResponseBodyFile& body, const ApiHelper& helper, const Request& request)
{
    Stored stored;
    // With the header name "Report.docx", the extension "docx" and the id "LIB!1234.2" this gives
    // "Report (1234.v2).docx".
    stored.fileName = StoredDocumentName::localFileName(StoredDocumentName::baseOf(request.headerName.fileName),
                                                        request.documentID, request.headerName.fileExtension);
    const QString path = SafeFileName::pathIn(body.folder(), stored.fileName);
    SourceLog::write("Download file: " + path, LogLevel::Info, request.tag, request.where);

    // A body that is not placed goes now: the finished transfer may hold it a
    // moment longer, and it must not outlive the call as a temporary file.
    if (!helper.backupBeforeOverwrite(path)) {
        stored.errorDescription = "The file " + path + " could not be backed up, so it was not replaced";
        body.discard();
        return stored;
    }
    if (!placeWithSideFile(body, path, request.documentID, stored)) {
        body.discard();
        return stored;
    }
    stored.stored = true;
    stored.filePath = path;
    // Has to run after filePath is set, which it reads, and before the notification, which passes
    // the size and dates on.
    readAttributes(stored);
    if (request.readOnly) {
        SourceLog::write(QStringLiteral("Setting file as readonly..."), LogLevel::Debug, request.tag, request.where);
        Global::SetFileAsReadOnly(path);
    }
    // The open command goes out last, so a program that reacts at once finds the document and its
    // side file in place and the read-only step done.
    NotificationController::Notify(kOpenCommand, path, request.documentID, stored.fileSize, request.operatorName,
                                   request.authorName, stored.lastModifiedDate, stored.createDate);
    return stored;
}

void StoredDocument::logAttributes(const Stored& stored, const AttributeLeads& leads, const QString& tag,
                                   std::source_location where)
{
    // The size is written even when it is 0, the value a record starts with; only the dates are
    // optional.
    SourceLog::write(leads.size + QString::number(stored.fileSize), LogLevel::Debug, tag, where);
    if (!stored.createDate.isEmpty())
        SourceLog::write(leads.created + stored.createDate, LogLevel::Debug, tag, where);
    if (!stored.lastModifiedDate.isEmpty())
        SourceLog::write(leads.modified + stored.lastModifiedDate, LogLevel::Debug, tag, where);
}
