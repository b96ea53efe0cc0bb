/*
 * Turns a completely received body into a named file in the export folder or in a folder the
 * caller chose. `place` picks the name, moves the body there and, if existing files are to be
 * kept, works through collision names until a move succeeds. `takeInto` then carries the outcome
 * into the download's result.
 */
#include "Rest/ExportedDownload.h"

#include "Platform/OwnFiles.h"
#include "Platform/ResponseBodyFile.h"
#include "Platform/SafeFileName.h"
#include "Session/SourceLog.h"
#include "Rest/StoredDocumentName.h"
#include "Session/Global.h"

namespace {

// More than anyone keeps copies of one document in one folder.
constexpr int kMaximumCollisionAttempts = 1000;

QString strippedName(const QString& name)
{
    return Global::hasSpecialCharacters(name) ? Global::stripSpecialCharacters(name) : name;
}

}  // namespace

QString ExportedDownload::targetFolder(const QString& downloadDirectory)
{
    // Runs even when the caller names a folder, so the export folder is requested in either case.
    const QString exportFolder = Global::createsubDirectory(QStringLiteral("export"));
    return downloadDirectory.isEmpty() ? exportFolder : downloadDirectory + '/';
}

// Must get the same argument as `targetFolder`, or the mode would not match the folder. 0644 lets
// the owner write and everyone read.
mode_t ExportedDownload::fileMode(const QString& downloadDirectory)
{
    return downloadDirectory.isEmpty() ? OwnFiles::FileMode : 0644;
}

QString ExportedDownload::chosenName(const Request& request)
{
    const QString& name = request.unicodeFileName;
    const QString& extension = request.unicodeFileExt;
    // The header's name is returned as it is, because stripping it was already decided when the
    // header was read.
    if (name.isEmpty())
        return request.headerName.fileName;
    // A name that is nothing but the extension is not extended again: ".PDF" with "pdf" stays
    // ".PDF" instead of becoming ".PDF.pdf".
    if (extension.isEmpty() || name.compare('.' + extension, Qt::CaseInsensitive) == 0)
        return strippedName(name);
    return strippedName(name + '.' + extension);
}

// For "report", "pdf", number 123 and version 2, attempt 1 gives "report (123v2).pdf" and attempt
// 2 "report (123v2) (2).pdf", before any stripping. Each attempt needs a different name, or the
// loop in `place` would try the same path again.
QString ExportedDownload::collisionName(const Request& request, int attempt)
{
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(request.documentID, database, number, version);
    const QString count = attempt < 2 ? QString() : QStringLiteral(" (%1)").arg(attempt);
    // Without a name from the caller the reply's name was taken, and the
    // collision name is made of that one.
    const bool callersName = !request.unicodeFileName.isEmpty();
    const QString base = callersName ? request.unicodeFileName : StoredDocumentName::baseOf(request.headerName.fileName);
    const QString extension = callersName ? request.unicodeFileExt : request.headerName.fileExtension;
    const QString dottedExtension = extension.isEmpty() ? QString() : '.' + extension;
    return SafeFileName::fitted(strippedName(base),
                                strippedName(" (" + number + 'v' + version + ')' + count + dottedExtension));
}

ExportedDownload::Placed ExportedDownload::place(ResponseBodyFile& body, const Request& request)
{
    Placed placed;
    placed.fileName = chosenName(request);
    const QString folder = body.folder();
    const auto placement =
        request.keepExisting ? ResponseBodyFile::Placement::KeepExisting : ResponseBodyFile::Placement::Replace;
    QString path = SafeFileName::pathIn(folder, placed.fileName);
    // Existence is learned from the move's own outcome and not from a check beforehand, so a file
    // that appears in the meantime still counts as a collision.
    ResponseBodyFile::MoveOutcome outcome = body.moveTo(path, placement);
    for (int attempt = 1; outcome == ResponseBodyFile::MoveOutcome::TargetExists; ++attempt) {
        // Up to 1001 moves are tried: the chosen name once, then 1000 collision names.
        if (attempt > kMaximumCollisionAttempts) {
            placed.errorDescription = "no free name for the download in " + folder;
            return placed;
        }
        path = SafeFileName::pathIn(folder, collisionName(request, attempt));
        outcome = body.moveTo(path, placement);
    }
    // Written before the outcome is judged, so the log also shows the path of a failed move.
    SourceLog::write(request.pathLogLead + path, LogLevel::Info, request.tag, request.where);
    if (outcome != ResponseBodyFile::MoveOutcome::Moved) {
        placed.errorDescription = body.error();
        return placed;
    }
    placed.stored = true;
    placed.filePath = path;
    placed.fileSize = Global::getFileSize(path);
    return placed;
}

// On success the state and status are left alone, so the caller must have set them already; only a
// failure overwrites them.
void ExportedDownload::takeInto(DownloadResult& result, const Placed& placed, const QString& tag,
                                std::source_location where)
{
    if (!placed.stored) {
        result.state = ApiReturnState::Error;
        result.status = false;
        result.errorDescription = placed.errorDescription;
        return;
    }
    result.fileFullPath = placed.filePath;
    result.fileSize = placed.fileSize;
    SourceLog::write("The file " + placed.fileName + " was downloaded successfully", LogLevel::Debug, tag, where);
}
