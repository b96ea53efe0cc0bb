#include "Delegate/LaunchUrls.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<QString> LaunchUrls::removingPercentEncoding(const QString& text)
{
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded.at(i) != '%') {
            decoded.append(encoded.at(i));
            continue;
        }
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded.at(i + 1));
        const int low = hexValue(encoded.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(decoded);
    if (utf8.hasError())
        return std::nullopt;
    return result;
}

LaunchUrls::Kind LaunchUrls::kindOf(const QString& decoded)
{
    if (decoded.contains(QLatin1StringView("cvl:dms")) || decoded.contains(QLatin1StringView("cvl://dms")))
        return Kind::Link;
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
    const QString query = components.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&')) {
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
