/*
 * Moves bytes between memory and a QIODevice and turns Qt's negative results into a count with an
 * optional error. The read and write overloads end in a single device call, whose result passes
 * through transferResult; only a failure makes it ask guaranteedStreamError for the reason.
 * dataReading repeats such reads until the device has no more to give.
 */
#include "Foundation/ExtendStream.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

#include <cerrno>
#include <cstring>

namespace {

// QIODevice gives the same fallback text when nothing set an error.
QString unsetErrorText()
{
    // Taken from a fresh buffer rather than spelled out, so the comparison also holds when Qt's
    // text is translated.
    return QBuffer().errorString();
}

StreamError lastResortError()
{
    return {ExtendStream::PosixDomain, ENOTTY, QString::fromLocal8Bit(std::strerror(ENOTTY))};
}

StreamTransfer transferResult(const QIODevice& stream, qint64 count)
{
    if (count < 0)
        return {0, ExtendStream::guaranteedStreamError(stream)};
    return {count, std::nullopt};
}

}  // namespace

StreamError ExtendStream::guaranteedStreamError(const QIODevice& stream)
{
    // File devices come first because they alone carry an error code besides the text.
    if (const auto* file = qobject_cast<const QFileDevice*>(&stream); file && file->error() != QFileDevice::NoError)
        return {"QFileDevice", int(file->error()), file->errorString()};
    const QString description = stream.errorString();
    if (!description.isEmpty() && description != unsetErrorText())
        return {"QIODevice", 0, description};
    return lastResortError();
}

StreamTransfer ExtendStream::read(QIODevice& stream, std::span<char> buffer)
{
    if (buffer.data() == nullptr || buffer.empty())
        return {};
    return transferResult(stream, stream.read(buffer.data(), qint64(buffer.size())));
}

StreamRead ExtendStream::read(QIODevice& stream, qint64 maxLength)
{
    // A negative length becomes an empty buffer, so the read below returns without touching the
    // stream.
    QByteArray data(qMax<qint64>(maxLength, 0), '\0');
    const StreamTransfer transfer = read(stream, std::span<char>(data.data(), std::size_t(data.size())));
    if (transfer.error)
        return {{}, transfer.error};
    // The buffer was made for the maximum; a short read leaves zero bytes at its end that must go.
    data.truncate(transfer.count);
    return {data, std::nullopt};
}

StreamTransfer ExtendStream::write(QIODevice& stream, std::span<const char> buffer)
{
    if (buffer.data() == nullptr || buffer.empty())
        return {};
    return transferResult(stream, stream.write(buffer.data(), qint64(buffer.size())));
}

StreamTransfer ExtendStream::write(QIODevice& stream, const QByteArray& data)
{
    return write(stream, std::span<const char>(data.constData(), std::size_t(data.size())));
}

QByteArray ExtendStream::dataReading(QIODevice& stream)
{
    QByteArray data;
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        return data;
    QByteArray piece(ReadPieceLength, Qt::Uninitialized);
    while (!stream.atEnd()) {
        const StreamTransfer transfer = read(stream, std::span<char>(piece.data(), std::size_t(piece.size())));
        // Stopping at a count of zero keeps the loop from spinning on a device that delivers
        // nothing yet does not report its end.
        if (transfer.error || transfer.count == 0)
            break;
        data.append(piece.constData(), transfer.count);
    }
    // Also closes a stream that the caller had opened.
    stream.close();
    return data;
}

void ExtendStream::append(QByteArray& data, const QString& text)
{
    data.append(text.toUtf8());
}
