/*
 * Appends calls to a record file as compact JSON, which has no line breaks of its own, and reads
 * them back in order.
 */
#include "Support/CallRecord.h"

#include <QFile>
#include <QJsonDocument>

namespace CorvaneTest {

void appendCall(const QString& record, const QJsonObject& call)
{
    QFile file(record);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
}

QList<QJsonObject> recordedCalls(const QString& record)
{
    QFile file(record);
    QList<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // The closing line break leaves an empty last piece, which is no call.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    return calls;
}

}  // namespace CorvaneTest
