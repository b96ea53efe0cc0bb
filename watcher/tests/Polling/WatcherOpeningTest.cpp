#include "WatcherPollingSupport.h"

#include "Support/ChildMode.h"
#include "Support/FakeNotificationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

namespace {

using namespace WatcherPolling;

const char* kRecordVariable = "CORVANE_TEST_NOTIFY_RECORD";

class WatcherOpening : public WatcherPollingServerTest {};

}  // namespace

CORVANE_TEST_CHILD_MODE(WatcherOpeningNotifications)
{
    return CorvaneTest::serveNotifications(qEnvironmentVariable(kRecordVariable));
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
    // The launch gave the editor's process at once: its end of launching enters the document again.
    ASSERT_TRUE(waitForLog("\"@@@@@@@@ Finished Launching application...\""));
    EXPECT_EQ(logCount("\"Added <" + document.path + "> into open documents list...\""), 1);
    EXPECT_EQ(logCount("%%%%% Added into open documents list (key already exists)"), 1);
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

TEST_F(WatcherOpening, ADocumentWithoutAnApplicationIsGivenBackAndTheUserIsTold)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus";
    const QString record = CorvaneTest::currentHome().root() + "/notify.jsonl";
    QProcessEnvironment environment = CorvaneTest::childEnvironment("WatcherOpeningNotifications");
    environment.insert(kRecordVariable, record);
    CorvaneTest::TestProcess notifications(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_FALSE(notifications.waitForLine("ready", 10s).isEmpty());
    const Document document = checkOut("LIB!2004.1");
    ASSERT_EQ(serverState(document).value("checked_out_by").toString(), "JDOE");
    startTheWatcher();

    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            for (const QJsonObject& call : CorvaneTest::recordedNotifications(record))
                if (call.value("body").toString().contains("Unable to open the document."))
                    return true;
            return false;
        },
        20s));
    EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
    EXPECT_TRUE(row(document, PersistentAttribute::failedmessage).toString().startsWith("No application is set to open"));
    EXPECT_TRUE(PersistentManager().getDataFiles().isEmpty());
    EXPECT_EQ(logCount("%%%%% Added into open documents list"), 0);
}

}  // namespace
