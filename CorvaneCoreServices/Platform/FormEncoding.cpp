/*
 * Writes form fields byte by byte from their UTF-8 text; the log version goes through the same
 * encoder after swapping the secret values for a mask.
 */
#include "Platform/FormEncoding.h"

namespace FormEncoding {

namespace {

bool keptAsIs(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

const QString kMask = QStringLiteral("********");

}  // namespace

QByteArray encodeValue(const QString& value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (keptAsIs(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // A plain char may be signed, and a byte above 0x7F would then give a negative index;
            // "é" is written as %C3%A9.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

QByteArray encode(const Fields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Each field adds at least "=", so an empty body means that no field came before.
        if (!body.isEmpty())
            body += '&';
        body += encodeValue(name) + '=' + encodeValue(value);
    }
    return body;
}

QString masked(const Fields& fields, const QSet<QString>& secretNames)
{
    Fields shown;
    for (const auto& [name, value] : fields)
        shown.append({name, secretNames.contains(name) ? kMask : value});
    return QString::fromUtf8(encode(shown));
}

}  // namespace FormEncoding
