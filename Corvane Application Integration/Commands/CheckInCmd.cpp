/*
 * Uploads, for each id, the copy that an earlier check-out left on disk. The profile gives the
 * name and extension, the engine turns them into a path, and only a path that passes localCopyOf()
 * reaches retryCheckin().
 */
#include "Commands/CheckInCmd.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/Global.h"

#include <QFileInfo>

namespace {

const QString kTag = QStringLiteral("cvAI:DWN");

// Compares resolved paths, so a checkout folder that is itself reached through a link still
// matches. An absent folder resolves to an empty path; without the emptiness check, two absent
// folders would count as equal.
bool liesDirectlyIn(const QFileInfo& file, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == canonicalFolder;
}

}  // namespace

CommandResult CheckInCmd::execute()
{
    return forEachDocument([](CheckInAndCheckOutManager& engine, const QString& documentID, CommandResult& result) {
        const std::optional<ProfileFile> file = ProfileFile::of(engine.GetDocumentProfile(documentID).docProfile);
        if (!file || file->name.isEmpty() || file->extension.isEmpty())
            return;
        const std::optional<QString> path = localCopyOf(engine, documentID, file->name, file->extension);
        if (!path) {
            engine.helper.showDetailedNotificationAlert(
                false, QStringLiteral("Checkin"),
                QStringLiteral("Unable to check in the document..File doesn't exist in checkout folder."));
            return;
        }
        // The four lists grow together, and a skipped id adds to none of them, so an entry's index
        // need not be the index of its id.
        result.status << engine.retryCheckin(documentID, *path);
        result.message << QString();
        result.errorDescription << QString();
        result.downloadDocumentsPath << QString();
    });
}

std::optional<QString> CheckInCmd::localCopyOf(CheckInAndCheckOutManager& engine, const QString& documentID,
                                               const QString& name, const QString& extension)
{
    const QString path = engine.getCheckedOutFilePath(documentID, name, extension);
    const QFileInfo file(path);
    // exists() follows links, so a link whose target is gone ends here, without the warning below.
    if (!file.exists())
        return std::nullopt;
    if (file.isSymLink() || !file.isFile() || !liesDirectlyIn(file, Global::getDownloadDirectory())) {
        CORVANE_LOG(QStringLiteral("Not checking in ") + path + QStringLiteral(": not a file of the checkout folder"),
                    LogLevel::Warning, kTag);
        return std::nullopt;
    }
    return path;
}
