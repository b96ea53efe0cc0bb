/*
 * Copies a file to a new path and turns a failed copy into a Failure that tells whether access was
 * refused and which folder to name.
 */
#include "Platform/UploadCopy.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace {

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool refusesAccess(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

}  // namespace

namespace UploadCopy {

std::optional<Failure> copy(const QString& source, const QString& copyPath)
{
    std::error_code error;
    // Without an overwrite option the copy is made with O_EXCL: no link is followed.
    if (std::filesystem::copy_file(pathOf(source), pathOf(copyPath), error))
        return std::nullopt;
    // Asked separately because the error code does not tell which of the two paths it concerns. A
    // missing source fails this check too, so its own folder is named.
    const bool sourceReadable = ::access(QFile::encodeName(source).constData(), R_OK) == 0;
    return Failure{refusesAccess(error), QString::fromStdString(error.message()),
                   QFileInfo(sourceReadable ? copyPath : source).absolutePath()};
}

}  // namespace UploadCopy
