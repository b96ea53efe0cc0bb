#include "Platform/StreamedBody.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<const OpenedFile> OpenedFile::open(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(descriptor);
    if (!identity) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<const OpenedFile>(new OpenedFile(descriptor, *identity));
}

OpenedFile::OpenedFile(int descriptor, const FileIdentity& identity)
    : m_descriptor(descriptor)
    , m_identity(identity)
{
}

bool OpenedFile::isUnchanged() const
{
    // Not the change time: a rename or a new mode leaves the content as it was.
    const std::optional<FileIdentity> now = FileIdentity::ofDescriptor(m_descriptor);
    return now && now->hasSameContentState(m_identity);
}

OpenedFile::~OpenedFile()
{
    ::close(m_descriptor);
}

qint64 OpenedFile::readAt(char* buffer, qint64 length, qint64 offset) const
{
    ssize_t count;
    do {
        count = ::pread(m_descriptor, buffer, size_t(length), off_t(offset));
    } while (count < 0 && errno == EINTR);
    return qint64(count);
}

StreamedBody::StreamedBody(QByteArray head, std::shared_ptr<const OpenedFile> file, QByteArray tail)
    : m_head(std::move(head))
    , m_file(std::move(file))
    , m_tail(std::move(tail))
{
}

qint64 StreamedBody::size() const
{
    return m_head.size() + m_file->size() + m_tail.size();
}

StreamedBody::Reader::Reader(const StreamedBody& body)
    : m_body(body)
{
}

namespace {

// Copies what `bytes` holds from `offset` on, at most `capacity` bytes.
qint64 copyFrom(const QByteArray& bytes, qint64 offset, char* buffer, qint64 capacity)
{
    const qint64 count = std::min(capacity, bytes.size() - offset);
    std::memcpy(buffer, bytes.constData() + offset, size_t(count));
    return count;
}

}  // namespace

std::optional<qint64> StreamedBody::Reader::read(char* buffer, qint64 capacity)
{
    const qint64 headEnd = m_body.m_head.size();
    const qint64 fileEnd = headEnd + m_body.m_file->size();
    std::optional<qint64> count;
    if (capacity <= 0)
        count = 0;
    else if (m_offset < headEnd)
        count = copyFrom(m_body.m_head, m_offset, buffer, capacity);
    else if (m_offset < fileEnd)
        count = readFile(buffer, std::min(capacity, fileEnd - m_offset));
    else if (m_offset == fileEnd && fileChanged())
        count = std::nullopt;
    else
        count = copyFrom(m_body.m_tail, m_offset - fileEnd, buffer, capacity);
    if (count)
        m_offset += *count;
    return count;
}

// A file that ends early has shrunk since it was opened: the size announced can no longer be kept.
std::optional<qint64> StreamedBody::Reader::readFile(char* buffer, qint64 capacity)
{
    const qint64 count = m_body.m_file->readAt(buffer, capacity, m_offset - m_body.m_head.size());
    if (count <= 0)
        return std::nullopt;
    return count;
}

// Checked once the file's last byte is read: a write anywhere in it since it
// was opened changed its times, one past its end also left a byte there.
bool StreamedBody::Reader::fileChanged() const
{
    char extra = 0;
    return m_body.m_file->readAt(&extra, 1, m_body.m_file->size()) != 0 || !m_body.m_file->isUnchanged();
}
