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

    // Nothing has gone to the server for the document, and its copy is there.
    void expectStillOpen(const Document& document, const std::string& when) const
    {
        EXPECT_TRUE(checkInRequests("2001").isEmpty())
            << when << ": " << checkInRequests("2001").join(", ").toStdString();
        EXPECT_TRUE(QFileInfo::exists(document.path)) << when;
    }

    // The log's line and the notice's text that tell the user the close is learnt at the program's end.
    static inline const QString kToldInLog = " is checked in when " + DesktopEditors::kName + " quits";
    static inline const QString kTold = "Checked in when " + DesktopEditors::kName + " quits";
};

class WatcherEditors : public WatcherEditing, public testing::WithParamInterface<EditorRow> {};

// Nothing goes to the server while the editor has the document, however its
// saves hold the file and whichever process has it; after the close that can
// be learnt, the last save goes in once, or the check-out ends without a
// version where nothing changed. Where only the end of an instance that shows
// nothing of the document tells the close, the user is told so, once.
TEST_P(WatcherEditors, NoUploadWhileTheEditorRunsAndTheLastSaveOnceAfterItsEnd)
{
    const EditorRow& editorRow = GetParam();
    const DesktopEditors editors(editorRow.mode);
    // The desktop's notices are played only where one is due: the service is the session's, for one test at a time.
    std::optional<DesktopNotifications> notifications;
    if (editorRow.instance) {
        ASSERT_TRUE(notifications.emplace().ready());
    }
    const auto instance = editorRow.instance ? editors.runningInstance(editorRow.instance) : nullptr;
    const Document document = checkOut("LIB!2001.1");
    const int versionsBefore = versionsAtServer(document);
    QByteArray last = fileBytes(document.path).value_or(QByteArray()) + kEditorLine;
    startTheWatcher();

    sendOpen(document);
    QString editor = "instance";
    int saved = 0;
    const auto save = [&] {
        const bool answered = DesktopEditors::command(editor, "save", "saved", ++saved);
        last = fileBytes(document.path).value_or(QByteArray());
        return answered;
    };
    if (instance) {
        ASSERT_TRUE(waitForAnswer(editor, "opened"));
        if (editorRow.duringLaunch == DuringLaunch::InstanceSaves) {
            ASSERT_TRUE(save());
        } else if (editorRow.duringLaunch == DuringLaunch::SameBytesRewritten) {
            ASSERT_TRUE(saveByRename(document.path, fileBytes(document.path).value_or(QByteArray())));
        }
        // The instance that took the document is the document's editor from now on.
        ASSERT_TRUE(CorvaneTest::waitUntil(
            [&] { return row(document, PersistentAttribute::processid).toLongLong() == instance->processId(); }, 20s));
        ASSERT_TRUE(waitForPoll(document));
    } else {
        ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 20s));
        editor = DesktopEditors::starts().first().section(' ', 0, 0);
        if (editorRow.ending != Ending::OnItsOwn) {
            ASSERT_TRUE(waitForAnswer(editor, "ready"));
            ASSERT_TRUE(waitForPoll(document));
        }
    }
    for (int round = 1; round <= editorRow.saves; ++round) {
        ASSERT_TRUE(save()) << "save " << round;
        // The user works on between saves.
        QThread::msleep(6000);
        expectStillOpen(document, "save " + std::to_string(round));
    }

    if (editorRow.ending == Ending::ClosesAndRuns) {
        ASSERT_TRUE(DesktopEditors::command(editor, "close", "closed"));
    } else if (editorRow.ending == Ending::Quits) {
        ASSERT_TRUE(DesktopEditors::command(editor, "close", ""));
    } else if (editorRow.ending == Ending::TabClosedThenQuits) {
        ASSERT_TRUE(DesktopEditors::command(editor, "close-tab", "closed"));
        QThread::msleep(6000);
        expectStillOpen(document, "with the tab closed");
        ASSERT_TRUE(DesktopEditors::command(editor, "close", ""));
    }
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
    if (editsDocument(editorRow)) {
        EXPECT_EQ(latestAtServer(document), last);
        EXPECT_EQ(versionsAtServer(document), versionsBefore + 1);
        EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1)
            << checkInRequests("2001").join(", ").toStdString();
    } else {
        EXPECT_EQ(versionsAtServer(document), versionsBefore);
        EXPECT_TRUE(checkInRequests("2001").filter("versions").isEmpty())
            << checkInRequests("2001").join(", ").toStdString();
    }
    if (editorRow.ending == Ending::ClosesAndRuns) {
        EXPECT_TRUE(editorRunning(editor));
    }
    EXPECT_EQ(logCount(kToldInLog), editorRow.instance ? 1 : 0);
    if (notifications) {
        const QStringList told = notifications->bodies();
        EXPECT_EQ(told.filter(kTold).size(), 1) << told.join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WatcherEditors, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorRow>& info) { return std::string(info.param.name); });

// An editor that keeps a lock file beside the document, saves it and quits within a launcher's life, while
// another process of its program runs with another document: the lock file let go is the close, and the
// other process, which never had the document, is not followed nor named to the user.
TEST_F(WatcherEditing, AQuickSessionWithALockFileIsTheCloseBesideAnotherRunningProcessOfItsProgram)
{
    const DesktopEditors editors("lockfile");
    const auto other = editors.runningInstance("rename");
    const Document document = checkOut("LIB!2001.1");
    const int versionsBefore = versionsAtServer(document);
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 2; }, 20s));
    const QString editor = DesktopEditors::starts().last().section(' ', 0, 0);
    ASSERT_TRUE(waitForAnswer(editor, "ready"));
    // The watcher's registry has seen the lock file: one made and removed between two of its looks is none it
    // knows of.
    const QFileInfo copy(document.path);
    ASSERT_TRUE(waitForLog("File present in SnapShot: true path: " + copy.dir().filePath(".~lock." + copy.fileName() + '#'),
                           1, 5s));
    ASSERT_TRUE(DesktopEditors::command(editor, "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    ASSERT_TRUE(DesktopEditors::command(editor, "close", "closed"));
    ASSERT_EQ(::kill(pid_t(editor.toLongLong()), SIGTERM), 0);

    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(versionsAtServer(document), versionsBefore + 1);
    EXPECT_EQ(logCount(kToldInLog), 0);
}

}  // namespace
