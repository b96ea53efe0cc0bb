#include "WatcherPollingSupport.h"

#include <QThread>

namespace {

using namespace WatcherPolling;

class WatcherOpening : public WatcherPollingServerTest {
protected:
    // The document, opened through the desktop, whose launcher hands it to an
    // editor of that mode that runs already, once that instance has taken it.
    Document handedToInstance(const QString& mode)
    {
        editors.emplace("launcher");
        instance = editors->runningInstance(mode);
        const Document document = checkOut("LIB!2001.1");
        startTheWatcher();
        sendOpen(document);
        EXPECT_TRUE(DesktopEditors::command("instance", "", "opened"));
        return document;
    }

    std::optional<DesktopEditors> editors;
    std::unique_ptr<CorvaneTest::TestProcess> instance;
};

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
    // The launch gave the editor's process at once: its end of launching enters the document again.
    ASSERT_TRUE(waitForLog("\"@@@@@@@@ Finished Launching application...\""));
    ASSERT_TRUE(waitForLog("%%%%% Added into open documents list (key already exists)"));
    EXPECT_EQ(logCount("\"Added <" + document.path + "> into open documents list...\""), 1);
    EXPECT_EQ(logCount("%%%%% Added into open documents list (key already exists)"), 1);
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Success");
    EXPECT_EQ(row(document, PersistentAttribute::processid).toString(), editor);
    EXPECT_EQ(PersistentManager().getDataFiles().size(), 1);
    EXPECT_EQ(logCount("**Launched Test Editor as process " + editor), 1);

    // A second open of the same document starts nothing.
    sendOpen(document);
    ASSERT_TRUE(waitForLog("**Trying to open document " + document.path, 2));
    EXPECT_TRUE(waitForLog("**The document is open already in process " + editor));
    EXPECT_EQ(logCount("Failed to activate application"), 0);
    QThread::msleep(1500);
    EXPECT_EQ(DesktopEditors::starts().size(), 1);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());

    ASSERT_TRUE(waitUntilShown(document));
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

// The user opens the document again while its check-in uploads: that check-in's
// end must neither forget the new editor's document nor remove its cache file.
TEST_F(WatcherOpening, ADocumentOpenedDuringItsCheckInIsTrackedOnceThatCheckInEnded)
{
    const DesktopEditors editors("hold");
    const Document document = checkOut("LIB!2001.1");
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"delay_ms", 3000}, {"times", 1}}));
    startTheWatcher();
    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 10s));
    const QString first = DesktopEditors::starts().first().section(' ', 0, 0);
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(DesktopEditors::command(first, "save", "saved"));
    ASSERT_TRUE(DesktopEditors::command(first, "close", "closed"));
    ASSERT_TRUE(waitForLog("***Begin pushDocument", 1, 20s));

    // The editor runs on and takes the document again.
    sendOpen(document);
    ASSERT_TRUE(waitForLog("**Trying to open document " + document.path, 2));
    ASSERT_TRUE(DesktopEditors::command(first, "open " + document.path, "opened"));
    ASSERT_EQ(logCount("$$$Push document result"), 0) << "the check-in ended before the reopening";
    ASSERT_TRUE(waitForLog("$$$Push document result : (true", 1, 20s));
    ASSERT_TRUE(waitForLog("%%%%% Added into open documents list", 2, 10s));
    EXPECT_TRUE(QFileInfo::exists(document.path));
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().size() == 1; }, 5s));
    // Held by the second editor, the document stays through polls after that check-in.
    ASSERT_TRUE(waitForLog("$$$STILL OPEN <" + document.path + ">", logCount("$$$STILL OPEN <" + document.path + ">") + 3));
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
    EXPECT_EQ(PersistentManager().getDataFiles().size(), 1);

    ASSERT_TRUE(waitUntilShown(document, 2));
    ASSERT_TRUE(DesktopEditors::command(first, "save", "saved", 2));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    ASSERT_TRUE(DesktopEditors::command(first, "close", "closed", 2));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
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
    // The check-in's first request waits: until it has run, the row tells why the document is pending.
    ASSERT_TRUE(server.addFault({{"path", "/users/me$"}, {"method", "GET"}, {"delay_ms", 3000}, {"times", 1}}));

    ASSERT_TRUE(DesktopEditors::command(editor, "close", ""));
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(document, PersistentAttribute::currentstatus).toString() == "Temporary failure"; }, 10s));
    EXPECT_EQ(row(document, PersistentAttribute::failedmessage).toString(),
              "The document was closed in its application and waits to be checked in.");
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
}

// A launcher hands the document to an editor that runs already and ends at
// once: its end is no failure, and the editor that took the document is found.
TEST_F(WatcherOpening, ADocumentHandedToARunningEditorIsFollowedThroughThatEditor)
{
    const Document document = handedToInstance("hold");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(document, PersistentAttribute::processid).toString() == QString::number(instance->processId()); },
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

class WatcherOpeningGiveUp : public WatcherOpening {
protected:
    QVariantMap configuration() const override { return {{"Maximum Retry Count", 6}}; }
};

// Nothing but its running shows that an instance of the program has the
// document handed to it: its end is the close, and the user is told so at
// once; meanwhile the document waits, counted, as a pending check-in that the
// user can send from Check In Documents, and the instance's end sends nothing
// more.
TEST_F(WatcherOpeningGiveUp, ADocumentHandedToAnInstanceThatShowsNothingIsToldAndCanBeCheckedInByTheUser)
{
    DesktopNotifications notifications;
    ASSERT_TRUE(notifications.ready());
    const Document document = handedToInstance("rename");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !notifications.bodies().isEmpty(); }, 20s));
    const QString told = "Checked in when Test Editor quits: Test Editor shows no sign of which documents it has "
                         "open. To check it in sooner, close it in Test Editor and check it in from Check In "
                         "Documents.";
    EXPECT_EQ(notifications.bodies(), QStringList{QFileInfo(document.path).fileName() + '\n' + told});
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Temporary failure");
    EXPECT_EQ(row(document, PersistentAttribute::failedmessage).toString(), told);
    EXPECT_EQ(row(document, PersistentAttribute::processid).toString(), QString::number(instance->processId()));
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 1);
    ASSERT_TRUE(DesktopEditors::command("instance", "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    // Past the count after which a document no process was seen holding would be told given up.
    QThread::msleep(6000);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());
    EXPECT_EQ(logCount("could not be told closed"), 0);

    ASSERT_TRUE(DesktopEditors::command("instance", "close-tab", "closed"));
    ASSERT_TRUE(CheckInAndCheckOutManager().retryCheckin(document.id, document.path));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    ASSERT_TRUE(DesktopEditors::command("instance", "close", ""));
    ASSERT_TRUE(waitForLog("###CLOSED <" + document.path + ">", 1, 20s));
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().isEmpty(); }, 10s));
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(document.id));
    // Told once, and the check-in from Check In Documents told as any.
    EXPECT_EQ(notifications.bodies().filter(told).size(), 1) << notifications.bodies().join("\n").toStdString();
}

// The user opens the document again while the instance that took it runs:
// what waits stays as it is, listed and counted, and no success is written
// over the edit not sent yet; the user is not told twice.
TEST_F(WatcherOpening, AnOpenAgainWhileTheInstanceRunsKeepsWhatIsPending)
{
    const Document document = handedToInstance("rename");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForLog(" is checked in when Test Editor quits", 1, 20s));
    ASSERT_TRUE(DesktopEditors::command("instance", "save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    const QStringList pending{row(document, PersistentAttribute::currentstatus).toString(),
                              row(document, PersistentAttribute::failedmessage).toString(),
                              row(document, PersistentAttribute::retrycount).toString()};
    ASSERT_EQ(pending.first(), "Temporary failure");

    sendOpen(document);
    ASSERT_TRUE(waitForLog("**Trying to open document " + document.path, 2));
    ASSERT_TRUE(waitForLog("process " + QString::number(instance->processId()) + " of its program took", 2, 20s));
    // Through the second launcher's life and after it.
    const auto unchanged = [&] {
        return QStringList{row(document, PersistentAttribute::currentstatus).toString(),
                           row(document, PersistentAttribute::failedmessage).toString(),
                           row(document, PersistentAttribute::retrycount).toString()} == pending &&
               PersistentController::fetchFailedFilesCount() == 1;
    };
    // Looked at a few times a second: each look is logged, and the log is what the test reads.
    for (int look = 0; look < 28; ++look) {
        ASSERT_TRUE(unchanged()) << "look " << look;
        QThread::msleep(250);
    }
    EXPECT_EQ(logCount(" is checked in when Test Editor quits"), 1);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());

    ASSERT_TRUE(DesktopEditors::command("instance", "close", ""));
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
