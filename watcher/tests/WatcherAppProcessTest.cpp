/*
 * Starts real watcher processes and judges them from outside, by their exit codes, the list of
 * running programs, the log and the cache files and defaults they leave behind. The fixture writes
 * the user's configuration before a test starts its first watcher, and a test that needs another
 * state overwrites it. Log lines are the means of synchronisation: a test waits for the line that
 * proves a step was reached before it acts or counts. The log is kept for the whole test, so an
 * expected count grows with each start or URL that adds a line.
 */
#include "WatcherTestSupport.h"

#include "PersistentManager.h"

#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
#include "Support/TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>

namespace {

using namespace WatcherTest;
using CorvaneTest::TestProcess;

const QString kSecondInstanceLine = QStringLiteral("Terminating second instance of UserActionWatcher.");
const QString kWatcherIdentifier = QStringLiteral("com.corvane.useractionwatcher");

QString notifyUrl(const QString& processID) { return kNotifyBase + QStringLiteral("?processid=") + processID; }

// The space at the end closes the id, so a search for process -2 does not also find the line of
// process -20.
QString monitoringLine(const QString& processID) { return QStringLiteral("Monitoring process ") + processID + ' '; }

// Counts by bundle identifier and not by the processes a test holds, so a leftover watcher in the
// list is noticed too.
qsizetype runningWatchers()
{
    qsizetype count = 0;
    for (const RunningProgram& program : RunningPrograms::list())
        count += program.bundleIdentifier == kWatcherIdentifier ? 1 : 0;
    return count;
}

// Of two watchers started at the same moment, the one that ended, or none.
TestProcess* waitForOneToEnd(TestProcess& first, TestProcess& second)
{
    // The outcome of the wait is not needed, because the checks below tell the cases apart: both
    // still running gives null. If both have ended the first is returned, and the test then fails
    // on its check that the other one runs.
    CorvaneTest::waitUntil([&] { return !first.running() || !second.running(); }, 15s);
    if (!first.running())
        return &first;
    return second.running() ? nullptr : &second;
}

// Asks the watcher to terminate and gives it until the deadline; false means that it was still
// running then.
bool endsWithin(TestProcess& watcher, std::chrono::milliseconds deadline)
{
    watcher.terminate();
    return watcher.waitForExit(deadline);
}

class WatcherAppProcess : public testing::Test {
protected:
    void SetUp() override
    {
        // The ports are installed in the test's own process, since the tests call Global and
        // NotificationController directly beside the watcher they start.
        Global::installPorts();
        NotificationController::installPorts();
        writeUserConfiguration();
    }
};

TEST_F(WatcherAppProcess, OfTwoStartsAtTheSameMomentExactlyOneRunsAndGetsBothUrls)
{
    // Which start wins is a race, so it is repeated; the log is not emptied between rounds, which
    // is why several counts below are compared with the round's number.
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        // Each round uses two ids of its own: round 1 takes -2 and -3, round 2 takes -4 and -5,
        // round 20 takes -40 and -41. A monitoring line therefore belongs to one URL of one round.
        const QString ownId = QString::number(-2 * round);
        const QString handedId = QString::number(-2 * round - 1);
        auto first = startWatcher({notifyUrl(ownId)});
        auto second = startWatcher({notifyUrl(handedId)});
        TestProcess* ended = waitForOneToEnd(*first, *second);
        ASSERT_NE(ended, nullptr);
        // Either instance may win, so the runner is simply the one that did not end.
        TestProcess& runner = ended == first.get() ? *second : *first;
        EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode(), 0);
        // One of these URLs was given to the instance that quit. Its line must appear all the
        // same, or the URL was lost with that process.
        EXPECT_TRUE(waitForLog(monitoringLine(ownId)));
        EXPECT_TRUE(waitForLog(monitoringLine(handedId)));
        EXPECT_TRUE(runner.running());
        EXPECT_EQ(runningWatchers(), 1);
        EXPECT_EQ(logCount(kSecondInstanceLine), round);
        EXPECT_EQ(logCount(QStringLiteral("is already running. This instance will quit now.")), round);
        // This line names the runner's process id, which is new in each round, so it is expected
        // once and not once per round.
        EXPECT_EQ(logCount(QStringLiteral("****Instance already running with process id %1.").arg(runner.processId())), 1);
        // Only the runner reads the session and the cache files.
        EXPECT_EQ(logCount(QStringLiteral("Begin loadCacheData")), round);
        EXPECT_EQ(logCount(QStringLiteral("Begin getDataFiles")), round);
        // The runner has to be gone before the next round, or both new starts would find an
        // instance running and quit. The assertion stops the test here for that reason.
        ASSERT_TRUE(endsWithin(runner, 5s));
    }
}

TEST_F(WatcherAppProcess, UnderAutomationTheSecondStartReportsTheRunner)
{
    switchAutomationOn();
    auto runner = startWatcher();
    // Waiting until the first watcher has loaded makes the second start the later one for certain,
    // unlike the race in the test above.
    ASSERT_TRUE(waitForLog(QStringLiteral("End loadCacheData")));
    auto second = startWatcher();
    ASSERT_TRUE(second->waitForExit(15s));
    EXPECT_EQ(second->exitCode(), 0);

    // The report is a list with a single entry, written for the second start; the runner adds none
    // of its own.
    const PropertyList::ReadResult result = PropertyList::readFile(Automation().getAutomationPlistPath());
    ASSERT_TRUE(result.value);
    const QVariantList entries = result.value->toList();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries.first().toMap();
    EXPECT_EQ(entry.value("Status").toString(), "NO");
    EXPECT_EQ(entry.value("FilePath").toString(), QFileInfo(CorvaneTest::builtProgram("corvane-watcher")).canonicalFilePath());
    // For this message the field holds the process id of the instance that keeps running, not a
    // document's id.
    EXPECT_EQ(entry.value("NewDocumentID").toString(), QString::number(runner->processId()));
    EXPECT_EQ(entry.value("Message").toString(), "ANOTHER INSTANCE RUNNING.TERMINATING CURRENT INSTANCE");
}

TEST_F(WatcherAppProcess, ATerminatedWatcherEndsAtOnceAndKeepsItsCacheFiles)
{
    const PersistentManager manager;
    for (const char* path : {"/tmp/a.docx", "/tmp/b.docx"})
        manager.serialize({1, true, QStringLiteral("LIB!1.1"), false, false, QString::fromLatin1(path),
                           QStringLiteral("dms"), false});
    // Taken before the start, so that a file removed while loading or while ending would show up
    // in the comparison. Both lists are sorted first, since only the names matter and not their
    // order.
    const QStringList before = manager.getDataFiles();
    auto watcher = startWatcher();
    ASSERT_TRUE(waitForLog(QStringLiteral("End loadCacheData")));
    // The clock also covers the request to terminate, which the deadline given to the wait does
    // not.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(endsWithin(*watcher, 1s));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(watcher->exitCode(), 0);
    EXPECT_EQ(logCount(QStringLiteral("****Stopped Corvane User Action Watcher...")), 1);
    QStringList after = manager.getDataFiles();
    after.sort();
    QStringList expected = before;
    expected.sort();
    EXPECT_EQ(after, expected);
}

// The integration application's markers, as it leaves them while it saves.
struct Markers {
    static inline const QString execution = QStringLiteral("cvAIExecutionAction");
    static inline const QString current = QStringLiteral("cvAICurrentAction");
    // The space and the parentheses make sure that a name with such characters still leads the
    // watcher to the right marker.
    static inline const QString document = QStringLiteral("Report (1v2).docx");

    static void set(qint64 pid)
    {
        NotificationController::setExecutionActionFlag(execution, true);
        NotificationController::setCurrentActionFlag(current, QStringLiteral("save"));
        NotificationController::setExplicitSaveSync(QStringLiteral("1"));
        NotificationController::set_cvAI_ProcessID(document, QString::number(pid));
    }

    // Reads the two suites where the flags are kept and the process id of the document; one marker
    // left is enough for false. The suites are opened again on each call because the test polls
    // this while another process clears them.
    static bool allGone()
    {
        const UserDefaults flags(NotificationController::appIntegrationSuiteName);
        const UserDefaults saveAndSync(NotificationController::saveAndSyncSuiteName);
        return !flags.value(execution) && !flags.value(current) && !saveAndSync.value(QStringLiteral("ExplicitSaveSync")) &&
               NotificationController::read_cvAI_ProcessID(document).isEmpty();
    }
};

TEST_F(WatcherAppProcess, TheEndOfAMonitoredProcessClearsItsMarkersWithinASecond)
{
    auto watcher = startWatcher();
    ASSERT_TRUE(waitForLog(QStringLiteral("End loadCacheData")));
    // A plain sleeping process takes the integration application's place: it has a real id to
    // observe and outlasts the test's steps until it is terminated.
    TestProcess integration(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(integration.started());
    const QString pid = QString::number(integration.processId());
    Markers::set(integration.processId());
    // Without this check the last expectation could pass on markers that were never set.
    ASSERT_FALSE(Markers::allGone());

    ASSERT_TRUE(NotificationController::notifyWatcherforTrackingcvAI(qint32(integration.processId()), Markers::execution,
                                                                     Markers::current, Markers::document));
    ASSERT_TRUE(waitForLog(monitoringLine(pid) + QStringLiteral("(observed)")));
    // A repeat for the same process, with other flags, changes nothing.
    ASSERT_TRUE(NotificationController::notifyWatcherforTrackingcvAI(qint32(integration.processId()), "other", "other",
                                                                     "other.docx"));
    // Waits until the second URL has been logged, so that the single monitoring line counted next
    // means the repeat was ignored and not that it had yet to arrive.
    ASSERT_TRUE(waitForLog(QStringLiteral("URL - corvNotify"), 2));
    EXPECT_EQ(logCount(monitoringLine(pid)), 1);
    EXPECT_FALSE(Markers::allGone());

    integration.terminate();
    ASSERT_TRUE(integration.waitForExit(5s));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitForLog(QStringLiteral("Removing %1 from watcher list").arg(pid), 1, 1s));
    // Log line and markers share one second: if the line took 300 ms to appear, 700 ms are left
    // for the markers.
    EXPECT_TRUE(CorvaneTest::waitUntil(&Markers::allGone, 1s - std::chrono::milliseconds(clock.elapsed())));
    EXPECT_TRUE(watcher->running());
}

struct UnobservedCase {
    const char* name;
    QString processID;
    bool monitorMade;  // a monitor that never fires is kept for the id
};

class WatcherAppUnobservedProcess : public WatcherAppProcess, public testing::WithParamInterface<UnobservedCase> {};

TEST_P(WatcherAppUnobservedProcess, ObservesNothing)
{
    auto watcher = startWatcher();
    ASSERT_TRUE(waitForLog(QStringLiteral("End loadCacheData")));
    // The URL is sent twice to show that a monitor that never fires is still made only once for
    // its id.
    for (int repeat = 1; repeat <= 2; ++repeat)
        ASSERT_TRUE(UrlChannel::sendToRunningInstance(kWatcherIdentifier, notifyUrl(GetParam().processID)));
    ASSERT_TRUE(waitForLog(QStringLiteral("URL - corvNotify"), 2));
    EXPECT_EQ(logCount(QStringLiteral("Monitoring process ")), GetParam().monitorMade ? 1 : 0);
    EXPECT_EQ(logCount(QStringLiteral("(observed)")), 0);
    EXPECT_EQ(logCount(QStringLiteral("Removing ")), 0);
}

// 4294967297 is 2^32 + 1 and would turn into process 1 if it were cut to 32 bits, so it must be
// refused. 2147483647 fits and gets a monitor, but no such process is expected to exist. "12ab" is
// refused as a whole and not read as 12.
INSTANTIATE_TEST_SUITE_P(Ids, WatcherAppUnobservedProcess,
                         testing::Values(UnobservedCase{"Zero", "0", true}, UnobservedCase{"NotANumber", "12ab", false},
                                         UnobservedCase{"Beyond32Bits", "4294967297", false},
                                         UnobservedCase{"Gone", "2147483647", true}),
                         [](const testing::TestParamInfo<UnobservedCase>& info) { return info.param.name; });

// Started while the user's copy of the configuration was broken, the watcher
// runs without retries and says that what it reads once as it starts waits for
// its next start; once the copy is mended it says that the rest counts from
// then on, and its next start takes the retries the mended copy asks for.
TEST_F(WatcherAppProcess, AConfigurationMendedWhileItRunsIsToldAndItsRetriesTakenAtTheNextStart)
{
    // The unclosed true element makes the file unreadable, so the key it names has no effect and
    // retries stay off.
    CorvaneTest::writeBytes(Global::getConfigurationFilePath(),
                            "<plist><dict><key>Enable Retry</key><true></dict></plist>");
    const QString retryStarted = QStringLiteral("Starting retry manager in background...");
    auto watcher = startWatcher();
    ASSERT_TRUE(waitForLog(QStringLiteral("**Retry option disabled")));
    EXPECT_TRUE(
        waitForLog(QStringLiteral("(the polling and retry settings of the watcher) is taken at the next start")))
        << logText().toStdString();

    writeUserConfiguration({{QStringLiteral("Enable Retry"), true}});

    EXPECT_TRUE(waitForLog(QStringLiteral(" can be used again: its settings apply from now on; what this program read "
                                          "once as it started is taken at the next start")))
        << logText().toStdString();
    // Checked after the watcher has reported the mended file, so a retry manager started by the
    // change would most likely have been logged by now.
    EXPECT_EQ(logCount(retryStarted), 0);
    // The first watcher must end before the next start, which would otherwise quit as a second
    // instance. As no start of the retry manager was logged so far, the line awaited below comes
    // from the restarted watcher.
    ASSERT_TRUE(endsWithin(*watcher, 5s));
    auto restarted = startWatcher();
    EXPECT_TRUE(waitForLog(retryStarted)) << logText().toStdString();
}

}  // namespace
