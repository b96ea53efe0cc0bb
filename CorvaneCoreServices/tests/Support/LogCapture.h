#pragma once

#include <QByteArray>
#include <QString>

namespace CorvaneTest {

// Sends every log line of this process, whatever its level, to the file
// "Tester-0.log" in `folder`. Call it after anything that loads the session,
// which holds the logging switches.
void logEverythingTo(const QString& folder);

// What that file holds so far.
QByteArray loggedContent(const QString& folder);

}  // namespace CorvaneTest
