/*
 * Decodes what the routes read from a request and builds the replies they return. Form::parse
 * turns encoded text into ordered name and value pairs, and lookups in forms and headers take the
 * first match, so duplicates are kept but later ones stay hidden. The JSON replies are built on
 * jsonReply, with dataReply and errorReply adding their envelope around it.
 */
#include "Exchange.h"

#include <QJsonDocument>

#include <algorithm>

namespace TestServer {

std::optional<QByteArray> Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Malformed JSON and a top-level array both end as an empty object, so a route sees absent fields,
// not a parse error.
QJsonObject Request::jsonBody() const { return QJsonDocument::fromJson(body).object(); }

Form Form::parse(const QByteArray& encoded)
{
    QByteArray text = encoded;
    // Must come before percent-decoding, or an encoded plus would turn into a blank too: "a+b%2Bc"
    // gives "a b+c".
    text.replace('+', ' ');
    Form form;
    for (const QByteArray& item : text.split('&')) {
        if (item.isEmpty())
            continue;
        // The first "=" splits, so "k=a=b" has the value "a=b". An item without "=" is kept with
        // an empty value.
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        form.items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return form;
}

bool Form::has(const QString& name) const
{
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.first == name; });
}

QString Form::value(const QString& name) const
{
    for (const auto& [key, value] : items) {
        if (key == name)
            return value;
    }
    // A missing field and an empty one look alike here; has() tells them apart.
    return {};
}

void Reply::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Dropping the name in any letter case first leaves one header of that name, now last in the
    // list.
    removeHeader(name);
    headers.append({name, value});
}

void Reply::removeHeader(const QByteArray& name)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList decodedSegments(const QByteArray& rawPath)
{
    QStringList segments;
    // "/a%2Fb/c" gives "", "a/b" and "c": the leading slash yields an empty first segment.
    for (const QByteArray& piece : rawPath.split('/'))
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(piece)));
    return segments;
}

Reply jsonReply(int status, const QJsonObject& object)
{
    return Reply{status, QJsonDocument(object).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}}};
}

Reply dataReply(const QJsonValue& data, int status) { return jsonReply(status, QJsonObject{{"data", data}}); }

Reply errorReply(int status, const QString& code, const QString& message)
{
    return jsonReply(status, QJsonObject{{"error", QJsonObject{{"code", code},
                                                               {"message", message},
                                                               {"detailed_error_message", message},
                                                               {"code_message", message}}}});
}

Reply htmlReply(int status, const QByteArray& html)
{
    return Reply{status, html, {{"Content-Type", "text/html; charset=utf-8"}}};
}

Reply redirectReply(const QString& location)
{
    return Reply{302, {}, {{"Location", location.toUtf8()}}};
}

Reply bytesReply(const QByteArray& bytes, const QByteArray& contentType)
{
    return Reply{200, bytes, {{"Content-Type", contentType}}};
}

}  // namespace TestServer
