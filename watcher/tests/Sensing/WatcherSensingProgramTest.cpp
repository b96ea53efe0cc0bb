#include "../WatcherTestSupport.h"

#include "FSEventsLog.h"
#include "FSWatcherManager.h"

#include "Foundation/Log.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QString fsEventsLog()
{
    QFile file(FSEventsLog::getLogsFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(WatcherSensingProgram, RecordsAFileCreatedInTheCheckoutFolder)
{
    const QString folder = Global::defaultCheckoutFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    WatcherTest::writeUserConfiguration();
    Log::defaultDirectory();
    const auto watcher = WatcherTest::startWatcher();
    ASSERT_TRUE(WatcherTest::waitForLog(QStringLiteral("Start File System Watcher...")));
    // The stream starts a moment after its log line: a new file each time,
    // until one is seen being created. A file made just before the stream
    // began shows only by its closing, which the snapshot still classifies
    // as created: only a file whose creation itself was seen counts.
    int attempt = 0;
    QString path;
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            path = folder + QStringLiteral("/Report %1 (4711.v2).docx").arg(++attempt);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.close();
            return CorvaneTest::waitUntil(
                [&] { return fsEventsLog().contains(QStringLiteral(" :") + path + QStringLiteral(" : ItemCreated\n")); },
                200ms);
        },
        10s));
    EXPECT_TRUE(CorvaneTest::waitUntil(
        [&] { return fsEventsLog().contains(QStringLiteral(" :") + path + QStringLiteral("  : Created\n")); }, 10s));
    watcher->terminate();
    EXPECT_TRUE(watcher->waitForExit(10s));
    EXPECT_TRUE(WatcherTest::waitForLog(QStringLiteral("Stop File System Watcher")));
}

// An unreadable checkout folder brings up the watcher alert and still leaves a
// running stream.
TEST(WatcherSensingProgram, UnreadableCheckoutFolderRunsTheWatcherAlert)
{
    const QString record = CorvaneTest::currentHome().root() + QStringLiteral("/helper.args");
    QDir().mkpath(Folders::scriptFolder());
    QFile helper(Folders::scriptFolder() + QStringLiteral("/Tobrin.app"));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    helper.close();
    helper.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                          QFile::ReadGroup | QFile::ExeGroup);
    const bool answered = CorvaneTest::runAsUnprivilegedUser([&] {
        const QString folder = Global::defaultCheckoutFolder();
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner))
            return false;
        FSWatcherManager manager;
        manager.startWatching();
        return CorvaneTest::waitUntil([&] { return QFile::exists(record); }, 5s);
    });
    ASSERT_TRUE(answered);
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll(), "alert\n");
}

}  // namespace
