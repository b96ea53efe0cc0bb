/*
 * Keeps FileInfo records as JSON files in the cache folder and finds them again. serialize() gives
 * a record a new file and enters its name in the document's row of the local store, while
 * rewrite() replaces the content under an existing name. After a restart, getDataFiles() supplies
 * the names that deserialize() reads. Errors are logged here and reach the caller only as a false
 * result or an empty record.
 */
#include "PersistentManager.h"

#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Platform/AtomicFile.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUuid>

namespace {

const QString kTag = QStringLiteral("UAW:PM");
constexpr mode_t kCacheFileMode = 0600;

void logEnd(const char* operation)
{
    CORVANE_LOG(QStringLiteral("End ") + QLatin1String(operation), LogLevel::Info, kTag);
}

QString newFileName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dat");
}

}  // namespace

PersistentManager::PersistentManager()
{
    CORVANE_LOG(QStringLiteral("Cache directory - ") + cacheFolder(), LogLevel::Info, kTag);
}

QString PersistentManager::cacheFolder() { return Constants::cacheFilePath(); }

PersistentManager::SerializeResult PersistentManager::serialize(const FileInfo& fInfo) const
{
    CORVANE_LOG(QStringLiteral("Begin serialize"), LogLevel::Info, kTag);
    const QByteArray data = fInfo.toJson();
    CORVANE_LOG(QStringLiteral("%1 bytes").arg(data.size()), LogLevel::Debug, kTag);
    const QString name = newFileName();
    // Folder and name are joined without a separator, so the folder text has to end with one. The
    // other methods build their paths the same way.
    const QString error = AtomicFile::write(cacheFolder() + name, data, kCacheFileMode);
    if (!error.isEmpty()) {
        CORVANE_LOG(error, LogLevel::Error, kTag);
        logEnd("serialize");
        return {false, name};
    }
    // The store is told only after the file is written, so a failed write never leaves a row
    // naming it. A record without a document id still counts as written; just the row is missing
    // its name.
    if (fInfo.documentID)
        PersistentController::updatePersistent(*fInfo.documentID, {{QStringLiteral("cachefilename"), name}});
    else
        CORVANE_LOG(QStringLiteral("No document id; the store keeps no name for ") + name, LogLevel::Warning, kTag);
    logEnd("serialize");
    return {true, name};
}

bool PersistentManager::rewrite(const QString& dataFileName, const FileInfo& fInfo) const
{
    // The name stays the same, so the store's row needs no update.
    const QString error = AtomicFile::write(cacheFolder() + dataFileName, fInfo.toJson(), kCacheFileMode);
    if (!error.isEmpty())
        CORVANE_LOG(error, LogLevel::Error, kTag);
    return error.isEmpty();
}

FileInfo PersistentManager::deserialize(const QString& dataFileName) const
{
    CORVANE_LOG(QStringLiteral("Begin deserialize"), LogLevel::Info, kTag);
    const QString path = cacheFolder() + dataFileName;
    CORVANE_LOG(QStringLiteral("deserialize - ") + QUrl::fromLocalFile(path).toString(), LogLevel::Debug, kTag);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CORVANE_LOG(file.errorString(), LogLevel::Error, kTag);
        logEnd("deserialize");
        return {};
    }
    const QByteArray data = file.readAll();
    CORVANE_LOG(QStringLiteral("Deserialized - %1 bytes").arg(data.size()), LogLevel::Debug, kTag);
    const FileInfo record = FileInfo::fromJson(data);
    // A whole record has fields set and can never equal an empty one, so this comparison detects
    // content that fromJson() refused.
    if (record == FileInfo())
        CORVANE_LOG(QStringLiteral("The cache file ") + dataFileName + QStringLiteral(" holds no whole record"),
                    LogLevel::Error, kTag);
    logEnd("deserialize");
    return record;
}

QStringList PersistentManager::getDataFiles() const
{
    CORVANE_LOG(QStringLiteral("Begin getDataFiles"), LogLevel::Info, kTag);
    QStringList names;
    const QDir folder(cacheFolder());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The suffix is the part after the last dot and is compared with letter case: "A.dat" is
        // taken, "A.DAT" is not. Hidden entries are listed too.
        if (entry.suffix() != QStringLiteral("dat"))
            continue;
        CORVANE_LOG(QUrl::fromLocalFile(entry.filePath()).toString(), LogLevel::Debug, kTag);
        names.append(entry.fileName());
    }
    logEnd("getDataFiles");
    return names;
}
