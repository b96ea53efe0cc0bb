#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

class QIODevice;

// The error that stopped a stream: the device's own when it reported one, else
// the error of last resort (POSIX domain, ENOTTY).
struct StreamError {
    QString domain;
    int code = 0;
    QString description;

    bool operator==(const StreamError&) const = default;
};

// Bytes moved by one read or write; a short count is no failure.
struct StreamTransfer {
    qint64 count = 0;
    std::optional<StreamError> error;
};

struct StreamRead {
    QByteArray data;
    std::optional<StreamError> error;
};

// Reading and writing Qt devices in the shapes the REST clients use.
class ExtendStream {
public:
    ExtendStream() = delete;

    static constexpr const char* PosixDomain = "POSIX";
    static constexpr qint64 ReadPieceLength = 2048;

    static StreamError guaranteedStreamError(const QIODevice& stream);

    // One read over the whole buffer: 0 for an empty buffer (the stream is not
    // touched) or at the end of the stream.
    static StreamTransfer read(QIODevice& stream, std::span<char> buffer);
    // At most maxLength bytes from a single read.
    static StreamRead read(QIODevice& stream, qint64 maxLength);

    // One write over the whole buffer; the caller writes the rest of a short write.
    static StreamTransfer write(QIODevice& stream, std::span<const char> buffer);
    static StreamTransfer write(QIODevice& stream, const QByteArray& data);

    // The stream's whole content, read in pieces of ReadPieceLength bytes. The
    // stream is opened for reading when it is not open, and closed afterwards.
    // A stream that cannot be opened or fails gives the bytes read before.
    static QByteArray dataReading(QIODevice& stream);

    // Appends the UTF-8 bytes of the text.
    static void append(QByteArray& data, const QString& text);
};
