/*
 * Reads a file's birth and modification times with one statx call and turns both into UTC dates
 * cut to whole milliseconds.
 */
#include "Platform/FileTimes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QDateTime fromTimestamp(const struct statx_timestamp& stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

}  // namespace

std::optional<FileTimes> FileTimes::of(const QString& path)
{
    struct statx attributes {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &attributes) != 0)
        return std::nullopt;
    // statx can succeed without filling every requested field; the mask tells which ones hold a
    // value.
    if ((attributes.stx_mask & STATX_BTIME) == 0 || (attributes.stx_mask & STATX_MTIME) == 0)
        return std::nullopt;
    return FileTimes{fromTimestamp(attributes.stx_btime), fromTimestamp(attributes.stx_mtime)};
}
