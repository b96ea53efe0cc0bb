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
    return QString::fromLatin1(QUrl::toPercentEncoding(id, kKeptDelimiters));
}

std::optional<QUrl> RestPathSegment::urlBelow(const QString& base, const QStringList& segments)
{
    QString text = base;
    for (const QString& segment : segments) {
        const std::optional<QString> encoded = encode(segment);
        if (!encoded)
            return std::nullopt;
        text += QLatin1Char('/') + *encoded;
    }
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
