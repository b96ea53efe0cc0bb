/*
 * Takes an exclusive flock on a lock file and ties it to an open descriptor: once construction is
 * done, m_fd is non-negative exactly when the lock is held. The public constructor and both
 * factories end in the private constructor, which opens the file and then either blocks or polls
 * up to a deadline. The factories pass the result through heldOrNone, so their callers get a held
 * lock or null, while users of the public constructor must ask held().
 */
#include "Platform/FileLock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int lockOnce(int fd, int operation)
{
    int locked = -1;
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

// flock has no time-out of its own: the lock is asked for without waiting, again
// and again with growing pauses, until it is held or the deadline has passed.
bool lockBefore(int fd, Clock::time_point deadline)
{
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (lockOnce(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        const Clock::time_point now = Clock::now();
        // EWOULDBLOCK means that someone else holds the lock; other errors would not go away by
        // waiting. The deadline is checked only after a try, so the deadline of "now" from
        // tryToTake still gives one attempt.
        if (errno != EWOULDBLOCK || now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

FileLock::FileLock(const QString& lockFilePath, mode_t mode)
    : FileLock(lockFilePath, mode, std::nullopt)
{
}

std::unique_ptr<FileLock> FileLock::tryToTake(const QString& lockFilePath, mode_t mode)
{
    return heldOrNone(std::unique_ptr<FileLock>(new FileLock(lockFilePath, mode, Clock::now())));
}

std::unique_ptr<FileLock> FileLock::takeWithin(const QString& lockFilePath, std::chrono::milliseconds limit, mode_t mode)
{
    return heldOrNone(std::unique_ptr<FileLock>(new FileLock(lockFilePath, mode, Clock::now() + limit)));
}

std::unique_ptr<FileLock> FileLock::heldOrNone(std::unique_ptr<FileLock> lock)
{
    if (!lock->held())
        return nullptr;
    return lock;
}

FileLock::FileLock(const QString& lockFilePath, mode_t mode, Deadline deadline)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    do {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return;
    const bool locked = deadline ? lockBefore(m_fd, *deadline) : lockOnce(m_fd, LOCK_EX) == 0;
    if (!locked) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileLock::held() const { return m_fd >= 0; }
