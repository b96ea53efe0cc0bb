/*
 * Trashes the document first and its side file only once that has worked, so a document that stays
 * keeps its side file.
 */
#include "Session/DocumentTrash.h"

#include "Platform/Trash.h"
#include "Session/Global.h"

bool trashDocumentAndSideFile(const QString& filePath, const QString& tag)
{
    const QString sideFile = Global::existingProfileSideFilePath(Global::getDownloadDirectory(), filePath);
    bool result = false;
    if (Global::isFileExists(filePath)) {
        const QString error = Trash::moveToTrash(filePath);
        result = error.isEmpty();
        if (!result)
            CORVANE_LOG(QStringLiteral("Failed to delete file after checkin: ") + error, LogLevel::Error, tag);
    }
    // A side file that cannot be moved is logged but leaves the result true; a missing document
    // gives false.
    if (result && Global::isFileExists(sideFile)) {
        const QString error = Trash::moveToTrash(sideFile);
        if (!error.isEmpty())
            CORVANE_LOG(QStringLiteral("Failed to delete prf file after checkin: ") + error, LogLevel::Error, tag);
    }
    return result;
}
