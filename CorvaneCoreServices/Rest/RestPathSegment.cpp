/*
 * Checks an id before encoding it, because percent-encoding leaves dots as they are and would let
 * ".." through unchanged.
 */
#include "Rest/RestPathSegment.h"

#include <QUrl>

#include <algorithm>

namespace {

// RFC 3986 pchar beyond the unreserved characters: sub-delims, ":" and "@".
const QByteArray kKeptDelimiters = QByteArrayLiteral("!$&'()*+,;=:@");

bool mayTravel(const QString& id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    return std::none_of(id.begin(), id.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

}  // namespace

std::optional<QString> RestPathSegment::encode(const QString& id)
{
    if (!mayTravel(id))
        return std::nullopt;
    // The encoded bytes are plain ASCII, so Latin-1 loses nothing: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(id, kKeptDelimiters));
}
