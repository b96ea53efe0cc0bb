/*
 * Sorts the decoded text of an open event by what it holds and turns a URL's query into a map.
 */
#include "Delegate/LaunchUrls.h"

#include "Foundation/ExtendString.h"

#include <QFileInfo>

std::optional<QString> LaunchUrls::removingPercentEncoding(const QString& text)
{
    return ExtendString::removingPercentEncoding(text);
}

LaunchUrls::Kind LaunchUrls::kindOf(const QString& decoded)
{
    if (decoded.contains(QLatin1StringView("cvl:dms")) || decoded.contains(QLatin1StringView("cvl://dms")))
        return Kind::Link;
    // Reached only when the text holds no link marker, so a link that happens to end in ".dlk"
    // stays a link.
    if (QFileInfo(decoded).suffix().trimmed().toLower() == QLatin1StringView("dlk"))
        return Kind::LinkFile;
    return Kind::Other;
}

QMap<QString, QString> LaunchUrls::getOutputQueryParameters(const QUrl& url)
{
    QMap<QString, QString> parameters;
    const QUrl components(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!components.isValid() || !components.hasQuery())
        return parameters;
    // Split while still encoded, so an escaped separator stays part of its value: "a=1%262" gives
    // "1&2" under "a".
    const QString query = components.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&')) {
        // Only the first equals sign separates: "a=b=c" gives "b=c".
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0) {
            // A name alone has no value, unlike "name=" with the empty one.
            parameters.remove(QUrl::fromPercentEncoding(item.toUtf8()));
            continue;
        }
        parameters.insert(QUrl::fromPercentEncoding(item.left(equals).toUtf8()),
                          QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return parameters;
}
