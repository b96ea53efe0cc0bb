#include "WatcherEditorTable.h"
#include "WatcherPollingSupport.h"

#include <QThread>

#include <csignal>

namespace {

using namespace WatcherPolling;

class WatcherEditing : public WatcherPollingServerTest {
protected:
    int versionsAtServer(const Document& document) const
    {
        return int(serverState(document).value("versions").toArray().size());
    }

    static bool editorRunning(const QString& pid) { return ::kill(pid_t(pid.toLongLong()), 0) == 0; }

    static bool waitForAnswer(const QString& editor, const QString& answer)
    {
        return CorvaneTest::waitUntil(
            [&] { return fileBytes(DesktopEditors::folder() + '/' + editor + ".out").value_or("").contains(answer.toUtf8()); },
            20s);
    }
};

class WatcherEditors : public WatcherEditing, public testing::WithParamInterface<EditorRow> {};

// Nothing goes to the server while the editor has the document, however its
// saves hold the file; after its end, the last save goes in once.
TEST_P(WatcherEditors, NoUploadWhileTheEditorRunsAndTheLastSaveOnceAfterItsEnd)
{
    const EditorRow& editorRow = GetParam();
    const DesktopEditors editors(editorRow.mode);
    const Document document = checkOut("LIB!2001.1");
    const int versionsBefore = versionsAtServer(document);
    QByteArray last = fileBytes(document.path).value_or(QByteArray()) + kEditorLine;
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 20s));
    const QString editor = DesktopEditors::starts().first().section(' ', 0, 0);
    if (editorRow.ending != Ending::OnItsOwn) {
        ASSERT_TRUE(waitForAnswer(editor, "ready"));
        ASSERT_TRUE(waitForPoll(document));
    }
    for (int save = 1; save <= editorRow.saves; ++save) {
        ASSERT_TRUE(DesktopEditors::command(editor, "save", "saved", save)) << "save " << save;
        last = fileBytes(document.path).value_or(QByteArray());
        // The user works on between saves.
        QThread::msleep(6000);
        ASSERT_TRUE(checkInRequests("2001").isEmpty())
            << "save " << save << ": " << checkInRequests("2001").join(", ").toStdString();
        ASSERT_TRUE(QFileInfo::exists(document.path)) << "save " << save;
    }

    if (editorRow.ending == Ending::ClosesAndRuns) {
        ASSERT_TRUE(DesktopEditors::command(editor, "close", "closed"));
    } else if (editorRow.ending == Ending::Quits) {
        ASSERT_TRUE(DesktopEditors::command(editor, "close", ""));
    }
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), last);
    EXPECT_EQ(versionsAtServer(document), versionsBefore + 1);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1) << checkInRequests("2001").join(", ").toStdString();
    if (editorRow.ending == Ending::ClosesAndRuns) {
        EXPECT_TRUE(editorRunning(editor));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WatcherEditors, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorRow>& info) { return std::string(info.param.name); });

// The document opened again after an editor that ended at once without a
// change (taken for a launcher that handed it on): the new editor's end decides.
TEST_F(WatcherEditing, AnOpenAgainWatchesTheNewEditor)
{
    const Document document = checkOut("LIB!2001.1");
    const QByteArray edited = fileBytes(document.path).value_or(QByteArray()) + kEditorLine;
    startTheWatcher();
    {
        const DesktopEditors glance("glance");
        sendOpen(document);
        ASSERT_TRUE(waitForLog("handed the document over and ended"));
    }

    const DesktopEditors quick("quick");
    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 2; }, 20s));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), edited);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1) << checkInRequests("2001").join(", ").toStdString();
}

}  // namespace
