#include "Platform/UrlQuery.h"

#include <QStringList>

namespace {

// Beyond the unreserved characters, which QUrl::toPercentEncoding keeps anyway.
const QByteArray kKeptInItems = QByteArrayLiteral("!$'()*,;:@/?");

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kKeptInItems));
}

}  // namespace

namespace UrlQuery {

QString encode(const Items& items)
{
    QStringList pairs;
    pairs.reserve(items.size());
    for (const auto& [name, value] : items)
        pairs << encoded(name) + QLatin1Char('=') + encoded(value);
    return pairs.join(QLatin1Char('&'));
}

QString compose(const QString& address, const Items& items)
{
    return address + QLatin1Char('?') + encode(items);
}

QMap<QString, QString> parameters(const QUrl& url)
{
    QMap<QString, QString> result;
    if (!url.isValid() || !url.hasQuery())
        return result;
    // Read from the encoded query: only there does "name" differ from "name=".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (equals < 0)
            result.remove(name);
        else
            result.insert(name, QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return result;
}

}  // namespace UrlQuery
