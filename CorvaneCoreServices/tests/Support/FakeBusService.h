#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace CorvaneTest {

// What the fake services of the session bus share. A fake keeps a record for
// its test: one JSON object per line, one line per call.
void appendCall(const QString& record, const QJsonObject& call);
QList<QJsonObject> recordedCalls(const QString& record);

// The body of a fake's child mode: exports the object's slots at `path`, takes
// the service's name, prints "ready" and runs until it is ended.
int serveOnSessionBus(QObject& object, const QString& path, const QString& service);

}  // namespace CorvaneTest
