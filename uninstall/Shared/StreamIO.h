#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <functional>
#include <optional>

// Whole writes and reads on descriptors (pipes, sockets, files), going on
// after interruptions by signals.
namespace StreamIO {

// False when not all bytes could be written.
bool writeAll(int fd, const QByteArray& bytes);
// Everything up to the end, or up to a read error.
QByteArray readToEnd(int fd);

// The lines of a stream, one by one, each without its line break.
class LineReader {
public:
    // A line longer than `limit` ends the stream: no message of ours comes near it.
    explicit LineReader(int fd, qsizetype limit = 1 << 20);
    // Reads through `source`, which answers as read(2) does.
    using Source = std::function<ssize_t(char* buffer, size_t size)>;
    explicit LineReader(Source source, qsizetype limit = 1 << 20) : m_source(std::move(source)), m_limit(limit) {}

    // The next line; none at the end of the stream, on an error or past the limit.
    std::optional<QByteArray> next();

private:
    Source m_source;
    qsizetype m_limit;
    QByteArray m_buffer;
};

}  // namespace StreamIO
