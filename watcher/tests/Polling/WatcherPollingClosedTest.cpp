#include "WatcherPollingSupport.h"

#include <QThread>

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

// Once the editor's descriptor was seen, it decides; a moment without it closes nothing.
TEST_F(WatcherPollingClosed, ADescriptorLetGoForAMomentKeepsTheDocumentOpen)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));

    ASSERT_TRUE(editor->command("save", "saved"));
    for (int blink = 1; blink <= 5; ++blink) {
        ASSERT_TRUE(editor->command("blink", "blinked"));
        QThread::msleep(700);
    }
    EXPECT_TRUE(checkInRequests("2001").isEmpty()) << checkInRequests("2001").join(", ").toStdString();
    ASSERT_TRUE(QFileInfo::exists(document.path));

    // Let go for good while the editor runs on: the signals decide, not the process.
    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1) << checkInRequests("2001").join(", ").toStdString();
}

}  // namespace
