/*
 * Cuts a multipart body into its parts at the boundary the content type names. parseMultipart
 * walks from delimiter to delimiter and hands the bytes between two of them to readPart, which
 * separates headers from content and looks for a file name. The parts keep the order of the body.
 */
#include "Multipart.h"

#include <QRegularExpression>

namespace TestServer {

namespace {

QByteArray boundaryOf(const QByteArray& contentType)
{
    // Takes the boundary with or without quotes and stops at a quote or semicolon, so further
    // parameters stay out of it.
    static const QRegularExpression pattern(QStringLiteral("boundary\\s*=\\s*\"?([^\";]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).trimmed().toLatin1() : QByteArray();
}

QByteArray withoutLeadingLineEnd(QByteArray text)
{
    if (text.startsWith("\r\n"))
        return text.mid(2);
    if (text.startsWith('\n'))
        return text.mid(1);
    return text;
}

QByteArray withoutTrailingLineEnd(QByteArray text)
{
    // Removes one line end, the one before the next delimiter. Content ending in "a\r\n\r\n" keeps
    // "a\r\n".
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

MultipartPart readPart(const QByteArray& raw)
{
    const QByteArray text = withoutLeadingLineEnd(raw);
    qsizetype split = text.indexOf("\r\n\r\n");
    // The length of the blank line found, 4 bytes for CRLF and 2 for bare LF, so the content
    // starts right after it.
    qsizetype skip = 4;
    if (split < 0) {
        split = text.indexOf("\n\n");
        skip = 2;
    }
    MultipartPart part;
    // Without a blank line the whole piece counts as content and the headers stay empty.
    if (split < 0) {
        part.content = withoutTrailingLineEnd(text);
        return part;
    }
    part.headers = text.left(split);
    part.content = withoutTrailingLineEnd(text.mid(split + skip));
    static const QRegularExpression fileName(QStringLiteral("filename\\s*=\\s*\"([^\"]*)\""),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto match = fileName.match(QString::fromUtf8(part.headers));
    if (match.hasMatch())
        part.fileName = match.captured(1);
    return part;
}

}  // namespace

QList<MultipartPart> parseMultipart(const QByteArray& contentType, const QByteArray& body)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty())
        return {};
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartPart> parts;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        const qsizetype start = position + delimiter.size();
        // "--" right after the delimiter marks the closing one.
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf(delimiter, start);
        // A part with no delimiter after it, as in a body cut short, is left out.
        if (next < 0)
            break;
        parts.append(readPart(body.mid(start, next - start)));
        position = next;
    }
    return parts;
}

}  // namespace TestServer
