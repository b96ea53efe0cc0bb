#pragma once

#include "Support/TestProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>

namespace HelperTest {

// Starts `program` as the user of `uid`, with that user's ids only.
std::unique_ptr<CorvaneTest::TestProcess> runAsUser(
    uid_t uid, const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Waits until the process runs `program` itself (not the starter before it); false past the deadline.
bool waitUntilRunning(const CorvaneTest::TestProcess& process, const QString& program);

}  // namespace HelperTest
