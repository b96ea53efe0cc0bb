/*
 * Builds a text key from a file's current stat data and remembers each key for the life of the
 * process.
 */
#include "Session/OncePerFileState.h"

#include <QFile>

#include <mutex>
#include <set>

#include <sys/stat.h>

QString OncePerFileState::stateOf(const QString& path)
{
    struct stat attributes {};
    // Any stat failure gives this one key per path, so a file that vanishes a second time is no
    // longer first.
    if (::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        return path + QStringLiteral("|gone");
    return QStringLiteral("%1|%2:%3|%4|%5.%6|%7")
        .arg(path)
        .arg(attributes.st_dev)
        .arg(attributes.st_ino)
        .arg(attributes.st_size)
        .arg(attributes.st_mtim.tv_sec)
        .arg(attributes.st_mtim.tv_nsec)
        .arg(attributes.st_mode);
}

bool OncePerFileState::first(const QString& path)
{
    static std::mutex mutex;
    static std::set<QString> seen;
    const std::lock_guard lock(mutex);
    return seen.insert(stateOf(path)).second;
}
