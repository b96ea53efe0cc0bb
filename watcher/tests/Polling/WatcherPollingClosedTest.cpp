#include "WatcherPollingSupport.h"

#include <QThread>

#include <csignal>

namespace {

using namespace WatcherPolling;

// When the watcher decides that an editor has let its document go.
class WatcherPollingClosed : public WatcherPollingServerTest {};

// An editor that keeps nothing open shows a file of its own only while it
// saves; that file is not the document, so its going away closes nothing.
TEST_F(WatcherPollingClosed, AnEditorThatKeepsNothingOpenHoldsItsDocumentThroughSlowSaves)
{
    const Document document = checkOut("LIB!2002.1");
    auto editor = trackedInEditor(document, "slow");
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));

    for (int save = 1; save <= 5; ++save) {
        ASSERT_TRUE(editor->command("save", QStringLiteral("saved %1").arg(save)));
        // More than two polls after the save's own file went.
        QThread::msleep(2500);
        ASSERT_TRUE(checkInRequests("2002").isEmpty()) << "save " << save << ": "
                                                       << checkInRequests("2002").join(", ").toStdString();
        ASSERT_TRUE(QFileInfo::exists(document.path));
    }

    editor->process().writeInput("close\n");
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), "saved by the test editor\n5\n");
    QThread::msleep(1500);
    EXPECT_EQ(checkInRequests("2002").filter("versions").size(), 1) << checkInRequests("2002").join(", ").toStdString();
}

// An editor that opens the document only to write it holds a descriptor for as long as a save takes. A save
// longer than a poll is no sign that the editor keeps the document open: its process still decides.
TEST_F(WatcherPollingClosed, AnEditorThatOpensTheDocumentOnlyToWriteItHoldsItThroughSlowSaves)
{
    const Document document = checkOut("LIB!2003.1");
    auto editor = trackedInEditor(document, "inplace");
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));

    for (int save = 1; save <= 3; ++save) {
        ASSERT_TRUE(editor->command("save", QStringLiteral("saved %1").arg(save))) << "save " << save;
        // More than two polls after the save let the document go.
        QThread::msleep(2500);
        ASSERT_TRUE(checkInRequests("2003").isEmpty()) << "save " << save << ": "
                                                       << checkInRequests("2003").join(", ").toStdString();
        ASSERT_TRUE(QFileInfo::exists(document.path));
    }

    editor->process().writeInput("close\n");
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), "saved by the test editor\n3\n");
}

// Once the editor's descriptor was seen, it decides; a moment without it closes nothing.
TEST_F(WatcherPollingClosed, ADescriptorLetGoForAMomentKeepsTheDocumentOpen)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));

    ASSERT_TRUE(editor->command("save", "saved"));
    // The blinks (0.2 s) fall at points of the poll's period (0.5 s) 0.1 s further on each time, so some poll sees
    // the document let go. They lie so far apart that two polls in a row meet two of them only when a loaded
    // machine has put a poll off by three times its interval: the rule is two polls in a row without a signal.
    for (int blink = 1; blink <= 5; ++blink) {
        ASSERT_TRUE(editor->command("blink", "blinked"));
        QThread::msleep(1300 + 100 * blink);
    }
    EXPECT_TRUE(checkInRequests("2001").isEmpty()) << checkInRequests("2001").join(", ").toStdString();
    ASSERT_TRUE(QFileInfo::exists(document.path));

    // Let go for good while the editor runs on: the signals decide, not the process.
    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1) << checkInRequests("2001").join(", ").toStdString();
}

// A watcher that ends, and an editor that lets its document go before the
// next watcher starts, though the editor runs on.
struct Restart {
    const char* name;
    const char* mode;
    int signal;
};

class WatcherPollingRestart : public WatcherPollingServerTest, public testing::WithParamInterface<Restart> {};

TEST_P(WatcherPollingRestart, ADocumentLetGoMeanwhileIsCheckedInWithinTwoPollsOfTheNextStart)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, GetParam().mode);
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());

    ASSERT_EQ(::kill(pid_t(watcher->processId()), GetParam().signal), 0);
    ASSERT_TRUE(watcher->waitForExit(10s));
    ASSERT_TRUE(editor->command("close", "closed"));
    const QString stillOpen = "$$$STILL OPEN <" + document.path + ">";
    const qsizetype pollsBefore = logCount(stillOpen);

    startTheWatcher();
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_LE(logCount(stillOpen) - pollsBefore, 2);
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_TRUE(editor->process().running());
}

INSTANTIATE_TEST_SUITE_P(Ends, WatcherPollingRestart,
                         testing::Values(Restart{"LockFileEditorAfterAStop", "lockfile", SIGTERM},
                                         Restart{"HoldingEditorAfterAKill", "hold", SIGKILL}),
                         [](const testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

}  // namespace
