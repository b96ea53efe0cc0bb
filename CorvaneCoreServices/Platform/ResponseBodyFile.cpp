/*
 * Collects a body in a temporary file and then puts it under its final name. The order is begin()
 * or prepare(), append() for each piece, finish(), then moveTo(); discard() drops everything at
 * any point, and the destructor calls it. Pieces gather in m_pending and reach the file in large
 * blocks. The descriptor is open only while writing, and m_complete is set only between a
 * successful finish() and the move or discard.
 */
#include "Platform/ResponseBodyFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Past a quarter megabyte a bigger write saves no more time.
constexpr qsizetype kBlock = 256 * 1024;

}  // namespace

ResponseBodyFile::ResponseBodyFile(QString folder, QString prefix, mode_t finalMode)
    : m_folder(std::move(folder))
    , m_prefix(std::move(prefix))
    , m_finalMode(finalMode)
{
}

ResponseBodyFile::~ResponseBodyFile()
{
    discard();
}

bool ResponseBodyFile::fail(const QString& what, const QString& path, int error)
{
    // Later calls fail as a consequence of the first error, so that one is kept.
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

void ResponseBodyFile::closeQuietly()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool ResponseBodyFile::prepare()
{
    return begin();
}

bool ResponseBodyFile::begin()
{
    // The file made beforehand, or by an attempt that wrote no byte yet, is emptied where it is: its name,
    // which stands for the transfer, stays.
    if (m_descriptor >= 0 && !m_complete) {
        m_pending.resize(0);
        m_size = 0;
        m_error.clear();
        // Truncating does not move the write position; without the seek the next block would land
        // after a gap of zeros. If either call fails, a new file is made below.
        if (::ftruncate(m_descriptor, 0) == 0 && ::lseek(m_descriptor, 0, SEEK_SET) == 0)
            return true;
    }
    discard();
    m_error.clear();
    const QString folder = m_folder.endsWith('/') ? m_folder : m_folder + '/';
    QByteArray pattern = QFile::encodeName(folder + m_prefix) + "XXXXXX";
    // mkostemp creates the file with O_EXCL and mode 0600.
    m_descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        return fail(QStringLiteral("create a file in"), m_folder, errno);
    // mkostemp has replaced the X characters in the pattern itself, so the real name is read back
    // from it.
    m_temporaryPath = QFile::decodeName(pattern);
    m_pending.reserve(kBlock);
    return true;
}

bool ResponseBodyFile::writeOut(const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Saved before closeQuietly(), whose close() may change errno. A write of zero bytes
            // sets no errno, so it is reported as a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            closeQuietly();
            return fail(QStringLiteral("write"), m_temporaryPath, error);
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data += written;
        size -= written;
    }
    return true;
}

bool ResponseBodyFile::flush()
{
    const bool written = writeOut(m_pending.constData(), m_pending.size());
    // Emptied, not released: the next blocks fill the same buffer.
    m_pending.resize(0);
    return written;
}

bool ResponseBodyFile::append(const char* data, qsizetype size)
{
    if (m_descriptor < 0)
        return m_error.isEmpty() ? fail(QStringLiteral("write"), m_temporaryPath, EBADF) : false;
    // Counts bytes accepted, including those still waiting in m_pending. A failed write may
    // therefore surface only in a later append() or in finish().
    m_size += size;
    m_pending.append(data, size);
    return m_pending.size() < kBlock || flush();
}

bool ResponseBodyFile::finish()
{
    if (m_descriptor < 0)
        return m_error.isEmpty() ? fail(QStringLiteral("write"), m_temporaryPath, EBADF) : false;
    if (!flush())
        return false;
    // Set on the open file only now, so the body keeps its private 0600 mode while incomplete.
    if (::fchmod(m_descriptor, m_finalMode) != 0) {
        const int error = errno;
        closeQuietly();
        return fail(QStringLiteral("set the mode of"), m_temporaryPath, error);
    }
    const int descriptor = m_descriptor;
    // Cleared before the close, because the descriptor is gone on Linux even when close() fails,
    // and a second close could hit a number reused elsewhere.
    m_descriptor = -1;
    // A failed close can be the first report of a write that did not reach the disk.
    if (::close(descriptor) != 0)
        return fail(QStringLiteral("write"), m_temporaryPath, errno);
    m_complete = true;
    return true;
}

void ResponseBodyFile::discard()
{
    // m_error is left alone, so the reason for a failure outlasts the file.
    closeQuietly();
    m_pending.clear();
    if (!m_temporaryPath.isEmpty())
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    m_temporaryPath.clear();
    m_size = 0;
    m_complete = false;
}

ResponseBodyFile::MoveOutcome ResponseBodyFile::moveTo(const QString& path, Placement placement)
{
    if (!m_complete) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("no complete body to put at %1").arg(path);
        return MoveOutcome::Failed;
    }
    const QByteArray source = QFile::encodeName(m_temporaryPath);
    const QByteArray target = QFile::encodeName(path);
    if (placement == Placement::Replace) {
        if (::rename(source.constData(), target.constData()) != 0) {
            fail(QStringLiteral("create"), path, errno);
            return MoveOutcome::Failed;
        }
    } else {
        // link() fails on an existing target, where rename() would replace it.
        if (::link(source.constData(), target.constData()) != 0) {
            const int error = errno;
            // Neither the body nor m_error is touched, so the caller can call moveTo() again with
            // another path.
            if (error == EEXIST)
                return MoveOutcome::TargetExists;
            fail(QStringLiteral("create"), path, error);
            return MoveOutcome::Failed;
        }
        ::unlink(source.constData());
    }
    // Forgetting the name keeps a later discard() from unlinking whatever may bear it by then.
    m_temporaryPath.clear();
    m_complete = false;
    return MoveOutcome::Moved;
}
