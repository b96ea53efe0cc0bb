#pragma once

#include "Messaging/NotificationController.h"
#include "Platform/UserDefaults.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// What the tests that start the built program share.
namespace ProgramRunSupport {

// The program's environment: as it runs for a user, not under unit tests, with
// no other program of the suite to start, and offscreen without a display.
inline QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString programs = CorvaneTest::currentHome().root() + "/no-programs";
    QDir().mkpath(programs);
    environment.insert("CORVANE_APP_DIR", programs);
    environment.remove("UnitTest");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// Nothing left for the watcher: no flag, save-and-sync marker or process id.
inline void expectSuitesClean()
{
    EXPECT_TRUE(UserDefaults(NotificationController::appIntegrationSuiteName).dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(UserDefaults(NotificationController::saveAndSyncSuiteName).dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(UserDefaults(NotificationController::automatorActionsSuiteName).dictionaryRepresentation().isEmpty());
}

}  // namespace ProgramRunSupport
