#pragma once

#include "Messaging/NotificationController.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"
#include "Support/WindowKeys.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace IntegrationProgram {

using namespace std::chrono_literals;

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

// The built program in the test's home, in its user's environment, with a
// stand-in watcher that takes its notices. Make it once the test's own
// environment is set.
class ProgramRun {
public:
    ProgramRun()
    {
        QObject::connect(&watcher, &UrlReceiver::urlReceived, [this](const QString& url) { notices << url; });
    }

    std::unique_ptr<CorvaneTest::TestProcess> start(const QStringList& arguments)
    {
        auto process = std::make_unique<CorvaneTest::TestProcess>(CorvaneTest::builtProgram("corvane-integration"),
                                                                  arguments, environment);
        EXPECT_TRUE(process->started());
        pid = process->processId();
        return process;
    }

    // Waits up to 30 s for the end of a process it started, taking the watcher's notices meanwhile.
    int finish(CorvaneTest::TestProcess& process)
    {
        const bool ended = CorvaneTest::waitUntil([&] { return !process.running(); }, 30s);
        EXPECT_TRUE(ended) << process.standardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return ended ? process.exitCode() : -1;
    }

    int run(const QStringList& arguments) { return finish(*start(arguments)); }

    // The notices that name the process, as the tracking notice does.
    QList<QUrlQuery> noticesOfProcess() const
    {
        QList<QUrlQuery> found;
        for (const QString& notice : notices) {
            const QUrlQuery query{QUrl(notice)};
            if (query.queryItemValue("processid") == QString::number(pid))
                found << query;
        }
        return found;
    }

    // The files the program handed to the watcher to open, in order.
    QStringList openNotices() const
    {
        QStringList files;
        for (const QString& notice : notices)
            if (notice.startsWith(QStringLiteral("corvOpen:")))
                files << QUrlQuery{QUrl(notice)}.queryItemValue("filename", QUrl::FullyDecoded);
        return files;
    }

    // The running program's visible windows whose title matches, once there are `count` of them (within 30 s).
    QStringList windows(const QString& title, qsizetype count) const
    {
        return CorvaneTest::visibleWindows(pid, title, count);
    }

    // Answers the program's alert or window as the user would, with the key, once `count` windows of
    // that title are up (a splash may have the alert's title too); the key goes to each of them.
    bool pressOn(const QString& title, const QString& key, qsizetype count = 1) const
    {
        return CorvaneTest::pressOn(pid, title, key, count);
    }

    // No flag, save-and-sync marker or process-id entry for the watcher, and
    // the process gone from the running-programs registry.
    void expectNothingLeft() const
    {
        expectSuitesClean();
        const QStringList entries = QDir(RunningPrograms::registryFolder()).entryList(QDir::Files);
        const QRegularExpression ownEntry("^" + QString::number(pid) + "\\.");
        EXPECT_TRUE(entries.filter(ownEntry).isEmpty()) << entries.join(", ").toStdString();
    }

    UrlReceiver watcher;
    const bool watcherListens = watcher.listen(QStringLiteral("com.corvane.useractionwatcher"));
    QStringList notices;
    QProcessEnvironment environment = programEnvironment();
    qint64 pid = 0;
};

}  // namespace IntegrationProgram
