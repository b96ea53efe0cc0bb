#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace TestServer {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The fields of an application/x-www-form-urlencoded body or a query, decoded, in order.
struct Form {
    QList<QPair<QString, QString>> items;

    static Form parse(const QByteArray& encoded);
    bool has(const QString& name) const;
    QString value(const QString& name) const;
};

// One request as the routes see it: the path split into its captured segments.
struct Request {
    QByteArray method;
    QString path;  // decoded, for the fault rules and the log
    // The raw path split at "/", then each piece decoded: an encoded "/" stays inside its segment.
    QStringList segments;
    Form query;
    HeaderList headers;
    QByteArray body;
    QHash<QString, QString> captures;
    quint64 connection = 0;  // the server's number of the connection it came on, from 1

    // The first header of that name, compared without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
    QString capture(const QString& name) const { return captures.value(name); }
    // The body as a JSON object; empty when it is none.
    QJsonObject jsonBody() const;
    // The body as an application/x-www-form-urlencoded form ("+" is a blank).
    Form formBody() const { return Form::parse(body); }
};

struct Reply {
    int status = 200;
    QByteArray body;
    HeaderList headers;
    // The reply goes out this much later, the connection held open meanwhile.
    int delayMs = 0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

// The decoded segments of a raw (percent-encoded) path.
QStringList decodedSegments(const QByteArray& rawPath);

Reply jsonReply(int status, const QJsonObject& object);
// {"data": data}
Reply dataReply(const QJsonValue& data, int status = 200);
// The error body the clients read: code, message, detailed_error_message and code_message.
Reply errorReply(int status, const QString& code, const QString& message);
Reply htmlReply(int status, const QByteArray& html);
Reply redirectReply(const QString& location);
Reply bytesReply(const QByteArray& bytes, const QByteArray& contentType);

}  // namespace TestServer
