#include "Platform/FileLock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const QString& lockFilePath, mode_t mode)
    : FileLock(lockFilePath, mode, Waiting::Block)
{
}

std::unique_ptr<FileLock> FileLock::tryToTake(const QString& lockFilePath, mode_t mode)
{
    std::unique_ptr<FileLock> lock(new FileLock(lockFilePath, mode, Waiting::Never));
    if (!lock->held())
        return nullptr;
    return lock;
}

FileLock::FileLock(const QString& lockFilePath, mode_t mode, Waiting waiting)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    do {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return;
    int locked = -1;
    do {
        locked = ::flock(m_fd, waiting == Waiting::Never ? LOCK_EX | LOCK_NB : LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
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
