/*
 * Writes name and value pairs as a percent-encoded query, reads them back from an address, and
 * masks chosen values for a log. Reading and masking both split the query while it is still
 * encoded, and cut each item at its first "=". Decoding comes last, so a %26 or %3D inside a value
 * is not taken for a separator.
 */
#include "Platform/UrlQuery.h"

#include <QStringList>

#include <utility>

namespace {

// Beyond the unreserved characters, which QUrl::toPercentEncoding keeps anyway.
const QByteArray kKeptInItems = QByteArrayLiteral("!$'()*,;:@/?");
const QString kMask = QStringLiteral("********");

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kKeptInItems));
}

QString decoded(QStringView encoded, UrlQuery::PlusSign plusSign)
{
    QByteArray bytes = encoded.toUtf8();
    // Replaced before the percent-decoding: a %2B stands for a real plus and must not become a
    // blank with the others.
    if (plusSign == UrlQuery::PlusSign::Blank)
        bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

// The decoded name of an encoded item, and where its "=" is (-1 for none).
std::pair<QString, qsizetype> itemName(QStringView item, UrlQuery::PlusSign plusSign)
{
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    return {decoded(item.first(equals < 0 ? item.size() : equals), plusSign), equals};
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

QMap<QString, QString> parameters(const QUrl& url, PlusSign plusSign)
{
    QMap<QString, QString> result;
    if (!url.isValid() || !url.hasQuery())
        return result;
    // Read from the encoded query: only there does "name" differ from "name=".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const auto [name, equals] = itemName(item, plusSign);
        if (equals < 0)
            result.remove(name);
        else
            result.insert(name, decoded(QStringView(item).sliced(equals + 1), plusSign));
    }
    return result;
}

QString loggable(const QUrl& url, const QSet<QString>& secretNames)
{
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (!shown.hasQuery())
        return shown.toString();
    QStringList items;
    // Empty items are kept here, unlike in parameters(), so the logged query keeps the shape of
    // the real one.
    for (const QString& item : shown.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        // The decoded name is compared, so "t%6Fken=abc" is masked when "token" is secret, while
        // the log still shows the name as it was written.
        const auto [name, equals] = itemName(item, PlusSign::Literal);
        items << (equals >= 0 && secretNames.contains(name) ? item.left(equals + 1) + kMask : item);
    }
    shown.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return shown.toString(QUrl::FullyEncoded);
}

}  // namespace UrlQuery
