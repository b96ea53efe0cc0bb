// Temporary copies and the file helpers the actions share.
#include "Common/Common.h"

#include "Foundation/Constants.h"
#include "Platform/PrivateFolder.h"
#include "Platform/SafeFileName.h"
#include "Platform/UploadCopy.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

namespace {

const QString kTag = QStringLiteral("cvAI:CMMN");
const QString kTemporaryTag = QStringLiteral("cvAI:Common:TEMP");
// The code with which the file system refuses access, as the callers know it.
constexpr int kNoPermissionCode = 513;

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

QString Common::createTemporaryCopy(const QString& uploadfileName) const
{
    const qsizetype slash = uploadfileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    QString fileName = uploadfileName.mid(slash + 1);
    if (Global::hasSpecialCharacters(fileName))
        fileName = Global::stripSpecialCharacters(fileName);
    // Never the shared temporary folder, where another user could stand in the copy's place.
    const QString folder = PrivateFolder::ensure();
    if (folder.isEmpty())
        return QString();
    // Prefix and number make a long name longer than a file system takes: the
    // name gives way, the extension stays.
    const QString copyPath =
        SafeFileName::pathIn(folder, Global::FILENAME_PREFIX + QLatin1Char('_') +
                                         QString::number(QRandomGenerator::system()->generate()) + QLatin1Char('_') +
                                         fileName);
    std::error_code ignored;
    std::filesystem::remove(pathOf(copyPath), ignored);
    const std::optional<UploadCopy::Failure> failure = UploadCopy::copy(uploadfileName, copyPath);
    if (!failure)
        return copyPath;
    if (!failure->accessRefused)
        return QString();
    Global::showCorvaneAlert(failure->description, Constants::CorvaneApplicationIntegrationAppTitle(),
                             failure->refusedFolder);
    CORVANE_LOG(QStringLiteral("createTemporaryCopy copyItem ") + uploadfileName + QStringLiteral(" t0:") + copyPath +
                    QStringLiteral(" failed with ") + QString::number(kNoPermissionCode),
                LogLevel::Warning, kTemporaryTag);
    return QStringLiteral("fileAccessError");
}

QString Common::createTemporaryCopyforprinting(const QString& uploadfileName, const QString&) const
{
    // Printing goes through the print system, which reads the file where it is.
    return uploadfileName.contains(QLatin1Char('/')) ? uploadfileName : QString();
}

bool Common::deleteFile(const QString& filePath) const
{
    QFile file(filePath);
    if (!QFileInfo(filePath).exists() || file.remove())
        return true;
    CORVANE_LOG(QStringLiteral("Deleting ") + filePath + QStringLiteral(" failed with error ") + file.errorString() +
                    QStringLiteral(" and error code ") + QString::number(file.error()),
                LogLevel::Warning, kTemporaryTag);
    return false;
}

std::uint64_t Common::getFileSize(const QString& filePath) const
{
    std::uint64_t size = 0;
    if (QFileInfo::exists(filePath))
        size = Global::getFileSize(filePath);
    else
        CORVANE_LOG(QStringLiteral("Error: The file \"") + filePath + QStringLiteral("\" doesn't exist."),
                    LogLevel::Error, kTag);
    CORVANE_LOG(filePath + QStringLiteral(" - ") + QString::number(size), LogLevel::Debug, kTag);
    return size;
}

bool Common::clearExportDir() const
{
    const QString exportFolder = QDir::cleanPath(Global::getDownloadDirectory() + QStringLiteral("/export"));
    std::error_code error;
    std::filesystem::directory_iterator entries(pathOf(exportFolder), error);
    if (error)
        return false;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code ignored;
        // Making the file ordinary would follow a link to its target: a link goes as a link.
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
            Global::SetFileAsNormal(QFile::decodeName(entry.path().c_str()));
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return true;
}
