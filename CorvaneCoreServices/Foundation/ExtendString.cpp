/*
 * Splits paths, trims text and decodes Base64 and percent escapes, keeping no state. The two path
 * functions share lastPathComponent and extensionDot, so base name and extension always split at
 * the same dot. Both decoders first rebuild the raw bytes and then pass them to fromUtf8, which
 * makes invalid UTF-8 fail the same way in each.
 */
#include "Foundation/ExtendString.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // "/a/b//" counts as "/a/b"; the size test keeps a lone "/" from becoming empty.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    // Without a slash lastIndexOf gives -1, so the text is taken from 0, as a whole.
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Where the extension's dot stands in the component, or -1.
qsizetype extensionDot(const QString& component)
{
    const qsizetype dot = component.lastIndexOf('.');
    // A dot in first or last place separates nothing: ".profile" and "name." have no extension.
    return (dot > 0 && dot < component.size() - 1) ? dot : -1;
}

}  // namespace

QString ExtendString::fileName(const QString& path)
{
    const QString component = lastPathComponent(path);
    if (component == "/")
        return {};
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? component : component.left(dot);
}

QString ExtendString::fileExtension(const QString& path)
{
    const QString component = lastPathComponent(path);
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? QString() : component.mid(dot + 1);
}

QString ExtendString::toBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> ExtendString::fromBase64(const QString& text)
{
    // Strict: only the canonical encoding counts, so whitespace, a missing pad
    // or any character outside the alphabet fails.
    const QByteArray encoded = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches what decodes but is not canonical: "TR==" carries the byte of "M"
    // with a stray bit set, and "M" encodes to "TQ==".
    if (!decoded || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return fromUtf8(decoded.decoded);
}

std::optional<QString> ExtendString::fromUtf8(const QByteArray& bytes)
{
    // A leading byte-order mark is part of the text, not a marker to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = utf8(bytes);
    // The decoder knows of errors only once the conversion above has run.
    if (utf8.hasError())
        return std::nullopt;
    return result;
}

std::optional<QString> ExtendString::removingPercentEncoding(const QString& text)
{
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '%') {
            decoded.append(encoded.at(i));
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end fails; low is read only after
        // high proved valid.
        const int high = i + 2 < encoded.size() ? hexValue(encoded.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(encoded.at(i + 2)) : -1;
        if (low < 0)
            return std::nullopt;
        decoded.append(char(high * 16 + low));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    // Decoded only now, because one character may span several escapes: "%C3%A9" is a single
    // letter.
    return fromUtf8(decoded);
}

QString ExtendString::trimmingFullStops(const QString& text)
{
    return trimming(text, u".");
}

QString ExtendString::trimming(const QString& text, QStringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Text made up only of such characters stops with begin equal to end and gives an empty
    // string.
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}
