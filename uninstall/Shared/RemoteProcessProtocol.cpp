/*
 * Turns requests, replies, errors and refusals into single lines of JSON and back. The encoders
 * all end in line(), and both decoders begin with object(), which takes nothing but a whole JSON
 * object. decodeRequest() is strict and reports the first thing that is wrong, whereas
 * decodeMessage() takes any object and leaves absent fields empty, so its caller tells a reply
 * from an error or a refusal by looking at the fields.
 */
#include "RemoteProcessProtocol.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace RemoteProcessProtocol {

namespace {

const QString kId = QStringLiteral("id");
const QString kOperation = QStringLiteral("op");
const QString kArguments = QStringLiteral("args");
const QString kReply = QStringLiteral("reply");
const QString kError = QStringLiteral("error");
const QString kRefused = QStringLiteral("refused");

// JSON escapes line breaks inside strings and the compact form adds none, so the one appended here
// is the only one in the line.
QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

std::optional<QJsonObject> object(QByteArrayView text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Ids are whole numbers; JSON carries them as doubles, exact up to 2^53.
std::optional<qint64> idOf(const QJsonObject& message)
{
    const QJsonValue id = message.value(kId);
    // For 2.5 toInteger() gives its default 0, the two differ, and the id is rejected.
    if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
        return std::nullopt;
    return id.toInteger();
}

}  // namespace

QString helperVersion() { return QStringLiteral(CORVANE_HELPER_VERSION); }

QByteArray encode(const Request& request)
{
    QJsonObject message{{kId, request.id}, {kOperation, rawValue(request.operation)}};
    // An absent "args" is read back by decodeRequest() as an empty object, so leaving it out loses
    // nothing.
    if (!request.arguments.isEmpty())
        message.insert(kArguments, request.arguments);
    return line(message);
}

QByteArray encodeReply(qint64 id, const QJsonObject& reply) { return line({{kId, id}, {kReply, reply}}); }

QByteArray encodeError(std::optional<qint64> id, const QString& error)
{
    QJsonObject message{{kError, error}};
    if (id)
        message.insert(kId, *id);
    return line(message);
}

QByteArray encodeRefusal() { return line({{kRefused, QLatin1String(kRefusal)}}); }

std::optional<Request> decodeRequest(QByteArrayView text, QString* error, std::optional<qint64>* id)
{
    const std::optional<QJsonObject> message = object(text);
    if (!message) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    *id = idOf(*message);
    if (!*id) {
        *error = QStringLiteral("no request id");
        return std::nullopt;
    }
    // The id is already handed out here, so the failure answer can carry it. An operation that is
    // absent or no string becomes an empty text, which the table does not hold.
    const std::optional<Operation> operation = fromRawValue<Operation>(message->value(kOperation).toString());
    if (!operation) {
        *error = QStringLiteral("unknown request");
        return std::nullopt;
    }
    return Request{**id, *operation, message->value(kArguments).toObject()};
}

std::optional<Message> decodeMessage(QByteArrayView text)
{
    const std::optional<QJsonObject> message = object(text);
    if (!message)
        return std::nullopt;
    return Message{idOf(*message), message->value(kReply).toObject(), message->value(kError).toString(),
                   message->value(kRefused).toString()};
}

}  // namespace RemoteProcessProtocol
