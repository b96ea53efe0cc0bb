#include "WatcherPollingSupport.h"

#include <QThread>

namespace {

using namespace WatcherPolling;

class WatcherOpening : public WatcherPollingServerTest {};

}  // namespace

CORVANE_TEST_CHILD_MODE(WatcherNotifications)
{
    return CorvaneTest::serveNotifications(qEnvironmentVariable(DesktopNotifications::recordVariable));
}

namespace {

TEST_F(WatcherOpening, AHandedOverDocumentOpensInOneEditorIsTrackedAndCheckedInAfterItsClose)
{
    const DesktopEditors editors("hold");
    const Document document = checkOut("LIB!2001.1");
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 10s));
    const QString editor = DesktopEditors::starts().first().section(' ', 0, 0);
    EXPECT_EQ(DesktopEditors::starts().first().section(' ', 2), document.path);
    ASSERT_TRUE(waitForLog("%%%%% Added into open documents list"));
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Success");
    EXPECT_EQ(row(document, PersistentAttribute::processid).toString(), editor);
    EXPECT_EQ(PersistentManager().getDataFiles().size(), 1);

    // A second open of the same document starts nothing.
    sendOpen(document);
    ASSERT_TRUE(waitForLog("**Trying to open document " + document.path, 2));
    QThread::msleep(1500);
    EXPECT_EQ(DesktopEditors::starts().size(), 1);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());

    ASSERT_TRUE(DesktopEditors::command(editor, "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    QThread::msleep(2000);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());
    ASSERT_TRUE(DesktopEditors::command(editor, "close", "closed"));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().isEmpty(); }, 5s));
}

// An editor that keeps nothing open shows the document as open only by running.
TEST_F(WatcherOpening, ADocumentOpenInAnEditorThatKeepsNothingOpenWaitsForThatEditorToEnd)
{
    const DesktopEditors editors("rename");
    const Document document = checkOut("LIB!2001.1");
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 10s));
    const QString editor = DesktopEditors::starts().first().section(' ', 0, 0);
    ASSERT_TRUE(waitForLog("%%%%% Added into open documents list"));
    ASSERT_TRUE(DesktopEditors::command(editor, "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    QThread::msleep(7000);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());

    ASSERT_TRUE(DesktopEditors::command(editor, "close", ""));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
}

// A launcher hands the document to an editor that runs already and ends at
// once: its end is no failure, and the editor that took the document is found.
TEST_F(WatcherOpening, ADocumentHandedToARunningEditorIsFollowedThroughThatEditor)
{
    const DesktopEditors editors("launcher");
    QFile other(home() + "/other.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_TEST_EDITOR_CONTROL", DesktopEditors::folder());
    environment.insert("CORVANE_TEST_EDITOR_NAME", "instance");
    CorvaneTest::TestProcess instance(CorvaneTest::builtProgram("corvane-test-editor"), {"hold", other.fileName()},
                                      environment);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 10s));
    const Document document = checkOut("LIB!2001.1");
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(DesktopEditors::command("instance", "", "opened"));
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(document, PersistentAttribute::processid).toString() == QString::number(instance.processId()); },
        10s));
    QThread::msleep(6000);
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Success");
    EXPECT_EQ(logCount("@@@@@@@@ TERMINATED"), 0);

    ASSERT_TRUE(DesktopEditors::command("instance", "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    QThread::msleep(2000);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());
    ASSERT_TRUE(DesktopEditors::command("instance", "close", "closed"));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
}

// A document of a type that no application opens: an untouched copy is given
// back and leaves nothing behind; a copy with edits stays checked out with its
// row, for the check-in of those edits. Either way the user learns the type.
TEST_F(WatcherOpening, ADocumentWithoutAnApplicationIsGivenBackAndTheUserIsToldItsType)
{
    DesktopNotifications notifications;
    if (!notifications.ready())
        GTEST_SKIP() << "needs a session bus";
    startTheWatcher();

    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "untouched");
        notifications.forget();
        const Document document = checkOut("LIB!2004.1");
        ASSERT_EQ(serverState(document).value("checked_out_by").toString(), "JDOE");
        const QString sideFile = Global::profileSideFilePath(Global::getDownloadDirectory(), document.path);
        ASSERT_TRUE(QFileInfo::exists(sideFile));
        if (edited) {
            QFile copy(document.path);
            ASSERT_TRUE(copy.open(QIODevice::Append) && copy.write("edit") == 4);
        }

        sendOpen(document);
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !notifications.bodies().isEmpty(); }, 20s));
        const QString told = notifications.bodies().last();
        EXPECT_TRUE(told.contains("Unable to open the document. No application is set to open \"" +
                                  QFileInfo(document.path).fileName() + "\" (type "))
            << told.toStdString();
        EXPECT_EQ(serverState(document).value("checked_out_by").toString(), edited ? "JDOE" : "");
        EXPECT_EQ(QFileInfo::exists(document.path), edited);
        EXPECT_EQ(QFileInfo::exists(sideFile), edited);
        EXPECT_EQ(PersistentController::isDocumentIDExistsInCache(document.id), edited);
        EXPECT_TRUE(PersistentManager().getDataFiles().isEmpty());
    }
    EXPECT_EQ(logCount("%%%%% Added into open documents list"), 0);
}

}  // namespace
