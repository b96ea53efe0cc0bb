/*
 * Checks what holds a check-in back after a document is let go, and that a watcher at rest stays
 * at rest. One gate is a process recorded in the user defaults under the document's file name, the
 * other a flag for a service menu action. A /bin/sleep process plays the recorded one, and its
 * lifetime decides whether the gate opens by time-out or by the process ending. The tests read the
 * watcher's progress from its log, so each waits for a log line before it acts or measures.
 */
#include "WatcherPollingSupport.h"

#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

namespace {

using namespace WatcherPolling;

// What the integration application records for a document while its save-and-sync runs.
void recordIntegrationProcess(const Document& document, qint64 pid)
{
    // The key is the bare file name without its folder, so documents of the same name would share
    // one entry. The process id is stored as text.
    UserDefaults(NotificationController::automatorActionsSuiteName)
        .setValue(QFileInfo(document.path).fileName(),
                  QVariantMap{{"cvAI_ID", QString::number(pid)}, {"ApplicationName", "Word"}});
}

// A save-and-sync of the integration application under way for the document:
// a stand-in process recorded under the document's name.
class WatcherPollingGates : public WatcherPollingServerTest {
protected:
    // The time limits in the tests below are built on these 2 seconds and have to move with them.
    QVariantMap configuration() const override { return {{"TimeOut Interval", 2.0}}; }

    std::unique_ptr<CorvaneTest::TestProcess> integrationRunning(const Document& document, const QString& seconds)
    {
        auto standIn = std::make_unique<CorvaneTest::TestProcess>("/bin/sleep", QStringList{seconds});
        EXPECT_TRUE(standIn->started());
        recordIntegrationProcess(document, standIn->processId());
        return standIn;
    }

    // Seconds from the editor's close to the start of the check-in.
    double secondsToCheckIn(Editor& editor)
    {
        // The clock starts only once the editor has answered, so its own closing time is left out.
        // The polls that notice the close are included.
        QElapsedTimer clock;
        EXPECT_TRUE(editor.command("close", "closed"));
        clock.start();
        EXPECT_TRUE(waitForLog("***Begin pushDocument", 1, 20s));
        return clock.elapsed() / 1000.0;
    }
};

TEST_F(WatcherPollingGates, TheCheckInWaitsForTheIntegrationApplicationUpToTheTimeOut)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    auto standIn = integrationRunning(document, "60");
    // Set before the start; by the time the check-in begins the watcher must have cleared it
    // again.
    NotificationController::setExplicitSaveSync("1");
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));

    const double waited = secondsToCheckIn(*editor);
    EXPECT_GT(waited, 2.5);
    EXPECT_LT(waited, 6.0);
    EXPECT_FALSE(NotificationController::getExplicitSaveSync());
    EXPECT_TRUE(waitForCheckIn(document));
}

TEST_F(WatcherPollingGates, AnIntegrationApplicationThatEndsLetsTheCheckInStartAtOnce)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    // Started only once the document is shown as open, so that its single second is not used up by
    // the watcher's start.
    auto standIn = integrationRunning(document, "1");

    // A wait that ran to the time-out has to exceed 2.5 s in the test above, so a shorter one
    // shows that the end of the process opened the gate.
    EXPECT_LT(secondsToCheckIn(*editor), 2.5);
    EXPECT_TRUE(waitForCheckIn(document));
}

TEST_F(WatcherPollingGates, NoPassIsCountedAndNothingCheckedInWhileAServiceMenuActionRuns)
{
    const Document document = checkOut("LIB!2001.1");
    auto standIn = integrationRunning(document, "60");
    NotificationController::setExplicitServiceMenuAction("1");
    // Not ready and not held: without the action, every poll would count a pass.
    const FileInfo record(1, true, document.id, false, false, document.path, Global::ServerURL(), false);
    // The stored record makes the watcher take the document up at its start, with no editor
    // involved.
    ASSERT_TRUE(PersistentManager().serialize(record).state);
    startTheWatcher();

    // Four such lines mean the gate was met repeatedly, which gives the zero counts below their
    // weight.
    ASSERT_TRUE(waitForLog("***Enabled ServiceMenuAction -- " + document.path, 4, 10s));
    EXPECT_EQ(logCount("###CLOSED"), 0);
    EXPECT_EQ(logCount("Begin IsfileReadyforPolling"), 0);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());
    NotificationController::removeExplicitServiceMenuAction();
}

class WatcherPollingStop : public WatcherPollingServerTest {};

TEST_F(WatcherPollingStop, ATerminationDuringAGateEndsAtOnceAndTheNextStartChecksTheDocumentIn)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    auto standIn = std::make_unique<CorvaneTest::TestProcess>("/bin/sleep", QStringList{"60"});
    recordIntegrationProcess(document, standIn->processId());
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    ASSERT_TRUE(editor->command("close", "closed"));
    // The termination must fall inside the wait, so the gate has to be reached first.
    ASSERT_TRUE(waitForLog("Waiting for cvAI instance", 1, 10s));

    QElapsedTimer clock;
    clock.start();
    watcher->terminate();
    ASSERT_TRUE(watcher->waitForExit(2s));
    EXPECT_LT(clock.elapsed(), 1000);
    // The record has to outlive the watcher: with the file still in place, it is what the next
    // start resumes from.
    EXPECT_EQ(PersistentManager().getDataFiles().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(document.path));

    // With the recorded process gone, the gate no longer delays the second watcher.
    standIn.reset();
    editor.reset();
    startTheWatcher();
    EXPECT_TRUE(waitForCheckIn(document));
}

// With nothing to follow, the watcher only wakes for its ticks.
TEST_F(WatcherPollingStop, AnIdleWatcherUsesAlmostNoProcessorTime)
{
    startTheWatcher();
    const auto cpuSeconds = [this] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(watcher->processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        // The command name stands in parentheses and may itself hold spaces, so fields are counted
        // only after the last one closes. Index 0 is then the 3rd field, which puts the 14th at
        // 11.
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        // utime and stime, the 14th and 15th fields, counted from the state (the 3rd).
        return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    };
    // Keeps the work of starting up out of the measured span.
    QThread::msleep(2000);
    const double before = cpuSeconds();
    QThread::msleep(30000);
    // 0.15 s in 30 s is half a percent of one processor; at 100 clock ticks a second that is 15
    // ticks.
    EXPECT_LT(cpuSeconds() - before, 0.15);
    QDir tasks(QStringLiteral("/proc/%1/task").arg(watcher->processId()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + "/stat");
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        // S is a sleep that a signal can interrupt; a thread caught running would show R.
        EXPECT_EQ(stat.readAll().split(')').last().trimmed().left(1), "S") << task.toStdString();
    }
}

}  // namespace
