#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace CorvaneTest {

// The record a fake service of the session bus keeps for its test: one JSON
// object per line, one line per call.
void appendCall(const QString& record, const QJsonObject& call);
QList<QJsonObject> recordedCalls(const QString& record);

}  // namespace CorvaneTest
