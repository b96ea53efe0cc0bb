#include "Session/Global.h"

#include "Platform/Trash.h"

#include <QUrl>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");

QString fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Removes one item the way the setting says and logs it under `label`
// ("cleanup" or "prf"); whether it is gone.
bool removeItem(const QString& path, const QString& label, const QString& failure)
{
    const bool permanently = Global::PermanentlyDelete();
    if (permanently)
        CORVANE_LOG("remove file " + label + " " + path, LogLevel::Info, kTag);
    else
        CORVANE_LOG("move to trash " + label + " " + fileURL(path), LogLevel::Info, kTag);
    const QString error = Trash::remove(path, permanently);
    if (!error.isEmpty())
        CORVANE_LOG(failure + error, LogLevel::Error, kTag);
    return error.isEmpty();
}

bool removeSideFile(const QString& sideFile)
{
    return Global::isFileExists(sideFile) &&
           removeItem(sideFile, QStringLiteral("prf"), QStringLiteral("Failed to delete prf file after checkin: "));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

void Global::cleanup(const QString& filePath, bool deletePRF)
{
    CORVANE_LOG("***Begin cleanup " + filePath, LogLevel::Info, kTag);
    // Asking for the download directory also refreshes PermanentlyDelete.
    const QString sideFile = existingProfileSideFilePath(getDownloadDirectory(), filePath);
    const bool fileRemoved = isFileExists(filePath) &&
                             removeItem(filePath, QStringLiteral("cleanup"),
                                        QStringLiteral("Failed to delete file after checkin: "));
    // A side file whose document is still there (or was gone already) stays with it.
    const bool prfRemoved = deletePRF && fileRemoved && removeSideFile(sideFile);
    CORVANE_LOG("***End cleanup fileRemoved" + boolText(fileRemoved) + " prfRemoved " + boolText(prfRemoved),
                LogLevel::Info, kTag);
}

void Global::cleanupSideFile(const QString& filePath)
{
    removeSideFile(profileSideFilePath(getDownloadDirectory(), filePath));
}
