/*
 * Wraps read(2) and write(2), which may move fewer bytes than asked, in loops that carry on until
 * the work is done. LineReader keeps what it read past a line break for its next call, so nothing
 * else may read from the same stream in between.
 */
#include "StreamIO.h"

#include <cerrno>

#include <unistd.h>

namespace StreamIO {

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char chunk[65536];
    while (true) {
        const ssize_t read = ::read(fd, chunk, sizeof chunk);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return bytes;
        bytes.append(chunk, read);
    }
}

LineReader::LineReader(int fd, qsizetype limit)
    : LineReader([fd](char* buffer, size_t size) { return ::read(fd, buffer, size); }, limit)
{
}

std::optional<QByteArray> LineReader::next()
{
    while (true) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return line;
        }
        // The text stays in the buffer, so later calls end here as well.
        if (m_buffer.size() > m_limit)
            return std::nullopt;
        char chunk[4096];
        const ssize_t read = m_source(chunk, sizeof chunk);
        if (read < 0 && errno == EINTR)
            continue;
        // Text after the last line break is dropped, so a message cut short by the end is not
        // taken for a whole one.
        if (read <= 0)
            return std::nullopt;
        m_buffer.append(chunk, read);
    }
}

}  // namespace StreamIO
