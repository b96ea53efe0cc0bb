/*
 * Builds the address a picker page is opened with and takes apart the one it answers with. The map
 * that replyItems makes is what actionOf reads, and nothing here keeps state.
 */
#include "PickerAddress.h"

#include <QUrlQuery>

namespace PickerAddress {

QString withQuery(const QString& address, const QueryItems& items)
{
    QUrl url(address);
    QUrlQuery query;
    for (const auto& [name, value] : items)
        query.addQueryItem(name, value);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QMap<QString, QString> replyItems(const QUrl& url)
{
    QMap<QString, QString> items;
    // The query is split while still encoded, so an escaped "&" or "=" stays inside its value:
    // "a=x%26y" gives a the value "x&y".
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return items;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        // Only the first "=" divides: "id=a=b" gives id the value "a=b", and "id=" sets an empty
        // value where a bare "id" removes the name.
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // A "+" is no blank here: the page's own encoding is kept.
        const auto decoded = [](const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
        if (equals < 0)
            items.remove(decoded(item));
        else
            items.insert(decoded(item.left(equals)), decoded(item.mid(equals + 1)));
    }
    return items;
}

std::optional<QString> actionOf(const QMap<QString, QString>& reply)
{
    const auto action = reply.constFind(QStringLiteral("action"));
    if (action == reply.cend())
        return std::nullopt;
    return action->trimmed();
}

QString getDatabase(const QString& id)
{
    const QStringList parts = id.split(QLatin1Char('!'));
    return parts.size() == 2 ? parts.first() : QString();
}

}  // namespace PickerAddress
