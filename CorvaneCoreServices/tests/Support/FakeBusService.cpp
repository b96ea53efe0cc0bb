/*
 * Keeps the calls of the fake services as lines of JSON in a file, and puts a fake on the session
 * bus and runs its event loop.
 */
#include "Support/FakeBusService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

namespace CorvaneTest {

void appendCall(const QString& record, const QJsonObject& call)
{
    QFile file(record);
    // Compact JSON holds no raw newline, so splitting at newlines gives the calls back whole.
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
}

QList<QJsonObject> recordedCalls(const QString& record)
{
    QFile file(record);
    QList<QJsonObject> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    return calls;
}

int serveOnSessionBus(QObject& object, const QString& path, const QString& service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is taken, so a client that finds the name finds the
    // object too.
    if (!bus.registerObject(path, &object, QDBusConnection::ExportAllSlots) || !bus.registerService(service))
        return 2;
    std::printf("ready\n");
    // A piped stdout is buffered, and without the flush the waiting parent would not see the line
    // while the event loop runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace CorvaneTest
