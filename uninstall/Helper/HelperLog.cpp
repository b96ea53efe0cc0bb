/*
 * Appends messages to a log file beneath the system root and turns to syslog when that fails. The
 * constructor opens the log's folder once and keeps the descriptor; each write then opens the file
 * by name in that folder and tests it before a byte goes in. A folder that fails its test stays
 * unset, so the object still works, but with syslog alone.
 */
#include "HelperLog.h"

#include "Platform/LocaleDates.h"
#include "StreamIO.h"
#include "UninstallPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;

// Root must own it and neither group nor others may write it: mode 0640 passes, 0660 does not.
bool isRootsAlone(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

HelperLog::HelperLog(const QString& systemRoot)
{
    const UninstallPaths::Place place = UninstallPaths::helperLog();
    m_path = UninstallPaths::absolute(place, {systemRoot, {}});
    const QFileInfo file(place.relative);
    m_name = QFile::encodeName(file.fileName());
    const NoFollowFiles::Descriptor root = NoFollowFiles::openBase(QFile::encodeName(systemRoot));
    // Asked before openFolder, which makes the folder: one made here gets its mode set below, an
    // existing one keeps its own.
    const bool existed = root && NoFollowFiles::status(root.get(), QFile::encodeName(file.path())).has_value();
    NoFollowFiles::Descriptor folder =
        root ? NoFollowFiles::openFolder(root.get(), QFile::encodeName(file.path()), true) : NoFollowFiles::Descriptor();
    struct stat st;
    if (folder && !existed)
        ::fchmod(folder.get(), kFolderMode);
    if (folder && ::fstat(folder.get(), &st) == 0 && isRootsAlone(st))
        m_folder = std::move(folder);
}

QString HelperLog::path() const { return m_path; }

void HelperLog::write(const QString& message)
{
    if (!appendToFile(message))
        ::syslog(LOG_ERR, "%s", ("Log writing failed : " + message).toUtf8().constData());
}

void HelperLog::system(const QString& message)
{
    ::syslog(LOG_NOTICE, "%s", message.toUtf8().constData());
    write(message);
}

bool HelperLog::appendToFile(const QString& message)
{
    if (!m_folder)
        return false;
    const QString entry = " [" + LocaleDates::mediumDateAndTime(QDateTime::currentDateTime()) + "]: " + message;
    NoFollowFiles::Descriptor file(
        ::openat(m_folder.get(), m_name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    QByteArray bytes = '\n' + entry.toUtf8();
    // O_EXCL makes the write fail if an entry turns up in between. A new file's first entry drops
    // the line break and the time.
    if (!file && errno == ENOENT) {
        file = NoFollowFiles::Descriptor(::openat(m_folder.get(), m_name.constData(),
                                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
        if (file && (::fchown(file.get(), 0, 0) != 0 || ::fchmod(file.get(), kFileMode) != 0))
            return false;
        bytes = message.toUtf8();
    }
    struct stat st;
    // Tested on the open descriptor, so the answer holds for the very file written. A second hard
    // link would be another name for the log, so it is refused.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || !isRootsAlone(st) || st.st_nlink != 1)
        return false;
    return StreamIO::writeAll(file.get(), bytes);
}
