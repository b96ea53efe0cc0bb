#pragma once

#include "Platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A local file opened once for reading. Its size is that of the open
// descriptor, so the size a request announces and the bytes it sends come from
// the same file even when the path is replaced in the meantime; a write into
// the file itself shows in its identity.
class OpenedFile {
public:
    // None when the file cannot be opened for reading or is no regular file.
    static std::shared_ptr<const OpenedFile> open(const QString& path);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    qint64 size() const { return m_identity.size; }
    // Up to `length` bytes from `offset` on; 0 at the end of the file, -1 on a read error.
    qint64 readAt(char* buffer, qint64 length, qint64 offset) const;
    // Whether nothing was written into the file since it was opened: its size
    // and modification time are as they were.
    bool isUnchanged() const;

private:
    OpenedFile(int descriptor, const FileIdentity& identity);

    int m_descriptor;
    FileIdentity m_identity;
};

// A request body of leading bytes, the whole content of an opened file and
// trailing bytes, read from the file while it is sent rather than held in memory.
class StreamedBody {
public:
    StreamedBody(QByteArray head, std::shared_ptr<const OpenedFile> file, QByteArray tail);

    qint64 size() const;

    // Goes through the body once from its first byte. Every hop of a request
    // takes a reader of its own and so sends the body from its start again.
    class Reader {
    public:
        explicit Reader(const StreamedBody& body);
        // The next bytes into `buffer`: their count, 0 at the end; none when the
        // file cannot be read or no longer holds the bytes it held when opened,
        // so that a file rewritten while it is sent never arrives part old, part new.
        std::optional<qint64> read(char* buffer, qint64 capacity);

    private:
        std::optional<qint64> readFile(char* buffer, qint64 capacity);
        bool fileChanged() const;

        const StreamedBody& m_body;
        qint64 m_offset = 0;
    };

private:
    QByteArray m_head;
    std::shared_ptr<const OpenedFile> m_file;
    QByteArray m_tail;
};
