#pragma once

#include "AppDelegate.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Log.h"
#include "Messaging/NotificationController.h"
#include "Platform/PropertyList.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace WatcherTest {

using namespace std::chrono_literals;

inline const QString kOpenBase = QStringLiteral("corvOpen://com.corvane.useractionwatcher");
inline const QString kNotifyBase = QStringLiteral("corvNotify://com.corvane.useractionwatcher");

// The watcher's log file, which its processes and this one share.
inline QString logText()
{
    QFile file(Log::defaultDirectory() + QStringLiteral("/Corvane Watcher-0.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline qsizetype logCount(const QString& line) { return logText().count(line); }

// Waits until the log holds `line` `times` times.
inline bool waitForLog(const QString& line, qsizetype times = 1, std::chrono::milliseconds deadline = 10s)
{
    return CorvaneTest::waitUntil([&] { return logCount(line) >= times; }, deadline);
}

// The automation switch of the harness's input plist, optionally with component testing.
inline void switchAutomationOn(bool componentTesting = false)
{
    QDir().mkpath(Automation::automationDataFolder());
    QVariantMap input{{QStringLiteral("isAutomation"), QStringLiteral("YES")}};
    if (componentTesting)
        input.insert(QStringLiteral("isComponentTesting"), QStringLiteral("YES"));
    ASSERT_TRUE(PropertyList::writeXmlFile(Automation().getisAutomationPlistPath(), input, 0600).isEmpty());
}

// The bytes of the file; none when it cannot be read.
inline std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt;
}

// The user's configuration file: logging at every level (the error level logs all), and `extra`.
inline void writeUserConfiguration(const QVariantMap& extra = {})
{
    QVariantMap values{{QStringLiteral("Enable Logging"), true}, {QStringLiteral("Log Level"), QStringLiteral("3")}};
    values.insert(extra);
    const QString path = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(PropertyList::writeXmlFile(path, values).isEmpty());
}

// A started corvane-watcher; killed at the end of the test if still running.
inline std::unique_ptr<CorvaneTest::TestProcess> startWatcher(const QStringList& arguments = {},
                                                               const QProcessEnvironment& environment =
                                                                   QProcessEnvironment::systemEnvironment())
{
    const QString program = CorvaneTest::builtProgram(QStringLiteral("corvane-watcher"));
    EXPECT_FALSE(program.isEmpty());
    auto watcher = std::make_unique<CorvaneTest::TestProcess>(program, arguments, environment);
    EXPECT_TRUE(watcher->started());
    return watcher;
}

// The watcher in this process, its identity and ports set as at a start.
class WatcherAppInProcess : public testing::Test {
protected:
    void SetUp() override
    {
        const ProgramDescription program = AppDelegate::program();
        ProgramIdentity::set(program.bundleIdentifier, program.bundleName, program.applicationName);
        Global::installPorts();
        NotificationController::installPorts();
        // The framework applies the file's logging switches again as it goes.
        writeUserConfiguration();
        Global::setLoggingEnabled(true);
        Global::setLogLevel(LogLevel::Error);
    }

    AppDelegate delegate;
};

}  // namespace WatcherTest
