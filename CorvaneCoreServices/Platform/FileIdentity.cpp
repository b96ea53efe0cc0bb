/*
 * Takes a snapshot of a regular file's device, inode, size and times, and compares snapshots at
 * three levels: same file, same content state, and equal down to the status change time. File
 * times advance in clock ticks, so a snapshot taken too soon after a change may not reveal the
 * next one; the settling methods wait that tick out.
 */
#include "Platform/FileIdentity.h"

#include <QFile>

#include <chrono>
#include <thread>

#include <time.h>

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Ticks waited at most for a file that keeps changing; it is then taken as it is.
constexpr int kSettleTicks = 10;

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat status {};
    // stat follows links, so a link to a regular file yields the identity of its target.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return from(status);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return from(status);
}

FileIdentity FileIdentity::from(const struct stat& status)
{
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::int64_t(status.st_size), status.st_mtim,
            status.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    // The change time also moves when only permissions or the like are altered, which
    // hasSameContentState ignores.
    return hasSameContentState(other) && sameTime(changed, other.changed);
}

bool FileIdentity::isSameFile(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode;
}

bool FileIdentity::hasSameContentState(const FileIdentity& other) const
{
    return isSameFile(other) && size == other.size && sameTime(modified, other.modified);
}

QDateTime FileIdentity::modificationDate() const
{
    return QDateTime::fromMSecsSinceEpoch(nanoseconds(modified) / 1'000'000, Qt::UTC);
}

bool FileIdentity::isSettled() const
{
    timespec now{};
    timespec tick{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    // With a tick of 4 ms, a change stamped at 100 ms counts as settled from 104 ms on.
    return nanoseconds(changed) + nanoseconds(tick) <= nanoseconds(now);
}

std::optional<FileIdentity> FileIdentity::settled(const QString& path)
{
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    std::optional<FileIdentity> identity = of(path);
    // Each round looks at the file again, since it may have changed once more; if it has vanished,
    // the loop ends and the result is empty.
    for (int waited = 0; identity && !identity->isSettled() && waited < kSettleTicks; ++waited) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds(tick)));
        identity = of(path);
    }
    return identity;
}
