#include "WatcherPollingSupport.h"

#include "Platform/DistributedNotifications.h"

#include <QRegularExpression>
#include <QThread>

#include <set>

namespace {

using namespace WatcherPolling;

const QJsonObject kRefusedUpload{{"path", "/versions$"}, {"method", "POST"}, {"status", 500}};

// The check-ins of a document whose server refuses uploads.
class WatcherRefusedCheckIn : public WatcherPollingServerTest {
protected:
    // The document saved and closed in its editor while the server refuses
    // every upload, until the poll's check-in of it has failed; what the editor saved.
    QByteArray savedAndRefused(const Document& document)
    {
        editor = trackedInEditor(document, "hold");
        EXPECT_TRUE(server.addFault(kRefusedUpload));
        startTheWatcher();
        EXPECT_TRUE(waitUntilShown(document));
        EXPECT_TRUE(editor->command("save", "saved"));
        const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
        EXPECT_TRUE(editor->command("close", "closed"));
        EXPECT_TRUE(waitForLog("$$$Push document result : (false", 1, 30s));
        return saved;
    }

    std::unique_ptr<Editor> editor;
};

class WatcherPollingFailure : public WatcherRefusedCheckIn {};

// Without retries (the shipped configuration) nothing sends the edits later by
// itself: the one notice of the failure says where they wait and how they go.
TEST_F(WatcherPollingFailure, ARefusedCheckInKeepsTheFileAndTheRowAndIsNotTriedAgain)
{
    DesktopNotifications notifications;
    ASSERT_TRUE(notifications.ready());
    const Document document = checkOut("LIB!2001.1");
    savedAndRefused(document);
    ASSERT_FALSE(HasFailure());
    QThread::msleep(3000);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(document.path));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(document.id));
    EXPECT_NE(row(document, PersistentAttribute::currentstatus).toString(), "Success");
    const QStringList told = notifications.bodies();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("Checkin failed-HTTP 500 Internal Server Error\n")) << told.first().toStdString();
    EXPECT_TRUE(told.first().endsWith("\nThe copy is kept: open the document again and close it to check it in."))
        << told.first().toStdString();
}

// The user follows the failure notice's advice at the shipped settings: opens
// the document again and closes it, at a glance or after a while. The edit
// kept goes in once, and the agent is told to count the pending check-ins anew.
class WatcherPollingReopen : public WatcherRefusedCheckIn, public testing::WithParamInterface<const char*> {};

TEST_P(WatcherPollingReopen, AReopenOfAFailedCheckInSendsTheKeptEditAndTellsTheAgent)
{
    const Document document = checkOut("LIB!2001.1");
    const QByteArray saved = savedAndRefused(document);
    ASSERT_FALSE(HasFailure());
    server.control("DELETE", "/_test/faults");
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return PersistentController::fetchFailedFilesCount() == 1; }, 10s));
    DistributedNotifications notices;
    ASSERT_TRUE(notices.isObserving());
    int badgeNotices = 0;
    QObject::connect(&notices, &DistributedNotifications::received, [&](const QString& name, const QString& object) {
        badgeNotices += name == "UpdateBadgeCount" && object == "Update";
    });

    const DesktopEditors editors(GetParam());
    sendOpen(document);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 20s));
    if (QByteArray(GetParam()) == "rename") {
        const QString reopened = DesktopEditors::starts().first().section(' ', 0, 0);
        QThread::msleep(6000);
        ASSERT_TRUE(DesktopEditors::command(reopened, "close", ""));
    }
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 2) << checkInRequests("2001").join(", ").toStdString();
    EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 0);
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return badgeNotices >= 1; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Closes, WatcherPollingReopen, testing::Values("glance", "rename"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "glance" ? "AtAGlance" : "AfterAWhile";
                         });

TEST_F(WatcherPollingFailure, ARecordRestoredPastTheMostPassesIsGivenUpAtItsFirstTick)
{
    const Document document = checkOut("LIB!2001.1");
    FileInfo record(1, true, document.id, false, false, document.path, Global::ServerURL(), false);
    record.retryCount = 31;
    ASSERT_TRUE(PersistentManager().serialize(record).state);
    startTheWatcher();

    ASSERT_TRUE(waitForLog("###Exceeded max retry count - 31 > 30", 1, 10s));
    EXPECT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(document, PersistentAttribute::failedmessage).toString() == "Unable to open the document."; },
        5s));
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Temporary failure");
    EXPECT_EQ(row(document, PersistentAttribute::currentstate).toString(), "opening");
    EXPECT_TRUE(QFileInfo::exists(document.path));
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().isEmpty(); }, 5s));
    EXPECT_EQ(logCount("###Exceeded max retry count"), 1);
}

TEST_F(WatcherPollingFailure, ADocumentWhoseFileStaysGoneIsListedAsAPermanentFailure)
{
    const Document document = checkOut("LIB!2002.1");
    auto editor = trackedInEditor(document, "rename");
    startTheWatcher();
    ASSERT_TRUE(waitForPoll(document));

    ASSERT_TRUE(QFile::remove(document.path));
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(document, PersistentAttribute::currentstatus).toString() == "Permanent failure"; }, 10s));
    // Missing at one poll is not yet gone: a save may delete the file and write it again.
    EXPECT_GE(logCount("****File <" + document.path + ">"), 2);
    EXPECT_EQ(row(document, PersistentAttribute::failedmessage).toString(), "File doesn't exist in checkout folder.");
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().isEmpty(); }, 5s));
    EXPECT_TRUE(checkInRequests("2002").isEmpty());
}

class WatcherRetry : public WatcherRefusedCheckIn {
protected:
    QVariantMap configuration() const override
    {
        return {{"Enable Retry", true}, {"Interval between Retry Attempts", 1.0}};
    }

    QByteArray savedAndRefused(const Document& document)
    {
        const QByteArray saved = WatcherRefusedCheckIn::savedAndRefused(document);
        EXPECT_TRUE(waitForLog("Starting retry manager in background..."));
        return saved;
    }
};

TEST_F(WatcherRetry, AFailedCheckInIsCheckedInOnceTheServerTakesItAgain)
{
    const Document document = checkOut("LIB!2001.1");
    const QByteArray saved = savedAndRefused(document);
    ASSERT_FALSE(HasFailure());
    // The failed attempts of the retry count; the server then takes the upload.
    ASSERT_TRUE(waitForLog("$$$Push document result : (false", 2, 30s));
    EXPECT_TRUE(logText().contains(
        QRegularExpression(R"(<DEBUG> <UAW:RETRY> [^\n]*: "\*\*\*Pending documents to checkin - \(true, \[\[[^\n]*LIB!2001\.1)")));
    server.control("DELETE", "/_test/faults");

    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    QThread::msleep(2500);
    EXPECT_EQ(logCount("$$$Push document result : (true"), 1);
    EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
}

// A row being retried keeps its failure until its check-in ends: over every
// pass of the retries the count of pending check-ins, which the agent's badge
// and tooltip show, stays at 1, and no step of a pass that went through (the
// session check, the look at the check-out) writes the row as a success.
TEST_F(WatcherRetry, ARetriedRowCountsAsPendingThroughEveryPass)
{
    const Document document = checkOut("LIB!2001.1");
    savedAndRefused(document);
    ASSERT_FALSE(HasFailure());
    const qsizetype firstFailure = logText().size();

    std::set<std::int64_t> counts;
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            counts.insert(PersistentController::fetchFailedFilesCount());
            return logCount("$$$Push document result : (false") >= 4;
        },
        60s));

    EXPECT_EQ(counts, std::set<std::int64_t>{1});
    const QString passes = logText().mid(firstFailure);
    EXPECT_FALSE(passes.contains(QRegularExpression("attribute is:currentstatus setting to:[^\\n]*Success")))
        << passes.toStdString();
    EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Temporary failure");
}

// A failed check-in's file open in an editor that keeps nothing open: the
// retry decides as the poll does, so the running editor holds it.
TEST_F(WatcherRetry, AFailedRowWhoseFileIsOpenInAnEditorThatKeepsNothingOpenWaitsForThatEditor)
{
    const Document document = checkOut("LIB!2002.1");
    Editor editor("slow", document.path);
    ASSERT_TRUE(PersistentController::updatePersistent(
        document.id, {{"currentstatus", "Temporary failure"}, {"processid", editor.pid()}}));
    startTheWatcher();
    ASSERT_TRUE(editor.command("save", "saved 1"));
    ASSERT_TRUE(waitForLog("**" + document.path + " is still open; it waits for a later pass", 3, 20s));
    EXPECT_TRUE(checkInRequests("2002").isEmpty()) << checkInRequests("2002").join(", ").toStdString();

    editor.process().writeInput("close\n");
    ASSERT_TRUE(editor.process().waitForExit(10s));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), "saved by the test editor\n1\n");
}

// The retry's passes as the log shows them: "B" for each begin, "E" for each end.
QString retryPasses()
{
    QString passes;
    for (const QString& line : logText().split('\n')) {
        if (line.contains("Begin executePendingJobs"))
            passes += 'B';
        else if (line.contains("End executePendingJobs"))
            passes += 'E';
    }
    return passes;
}

TEST_F(WatcherRetry, APassOutlastingTheIntervalChecksTheDocumentInOnceAndNoPassStartsMeanwhile)
{
    const Document document = checkOut("LIB!2001.1");
    const qsizetype versionsBefore = serverState(document).value("versions").toArray().size();
    auto editor = trackedInEditor(document, "hold");
    // The poll's upload is refused; the retry's is taken, its reply held four intervals.
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 500}, {"times", 1}}));
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"delay_ms", 4000}}));
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(waitForLog("$$$Push document result : (false", 1, 30s));

    ASSERT_TRUE(waitForCheckIn(document));
    // Passes on after the check-in, which find nothing left to do.
    QThread::msleep(2500);
    EXPECT_EQ(logCount("$$$Push document result : (true"), 1);
    EXPECT_EQ(checkInRequests("2001").filter("versions").size(), 2);
    const QJsonArray versions = serverState(document).value("versions").toArray();
    EXPECT_EQ(versions.size(), versionsBefore + 1);
    EXPECT_EQ(latestAtServer(document), saved);
    const QString passes = retryPasses();
    EXPECT_GE(passes.size(), 4);
    EXPECT_FALSE(passes.contains("BB")) << passes.toStdString();
}

TEST_F(WatcherRetry, ARowOpenInAnEditorWaitsUncountedAndAMissingFileBecomesAPermanentFailure)
{
    const Document open = checkOut("LIB!2001.1");
    const Document missing = checkOut("LIB!2002.1");
    for (const Document& document : {open, missing})
        PersistentController::updatePersistent(document.id, {{"currentstatus", "Temporary failure"}});
    Editor editor("hold", open.path);
    ASSERT_TRUE(QFile::remove(missing.path));
    DistributedNotifications notices;
    int badgeNotices = 0;
    QObject::connect(&notices, &DistributedNotifications::received, [&](const QString& name, const QString& object) {
        badgeNotices += name == "UpdateBadgeCount" && object == "Update";
    });
    startTheWatcher();

    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return row(missing, PersistentAttribute::currentstatus).toString() == "Permanent failure"; }, 20s));
    EXPECT_EQ(row(missing, PersistentAttribute::currentstate).toString(), "RetryDocuments");
    EXPECT_EQ(row(missing, PersistentAttribute::failedmessage).toString(), "File doesn't exist in checkout folder.");
    ASSERT_TRUE(waitForLog(" is still open; it waits for a later pass", 2, 10s));
    EXPECT_EQ(row(open, PersistentAttribute::retrycount).toLongLong(), 0);
    EXPECT_TRUE(checkInRequests("2001").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(open.path));
    // Every pass tells the agent to update its badge.
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return badgeNotices >= 2; }, 10s));
}

class WatcherPollingToken : public WatcherPollingServerTest {
protected:
    // The sign-in the engine asks for when the session is gone is not waited for long.
    QVariantMap configuration() const override { return {{"Login Timeout Interval", 2.0}}; }
};

TEST_F(WatcherPollingToken, AnExpiredAccessTokenIsRenewedAndTheDocumentCheckedIn)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
    ASSERT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", Global::SAMLToken()}}).contains("data"));

    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(latestAtServer(document), saved);
    EXPECT_EQ(logCount("***RENEWED Access Token"), 1);
}

}  // namespace

namespace {

TEST_F(WatcherPollingToken, ARefusedRenewalChecksNothingInAndKeepsTheFileAndTheRow)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    ASSERT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", Global::SAMLToken()}}).contains("data"));
    ASSERT_TRUE(server.addFault({{"path", "/auth/oauth2/token$"}, {"method", "POST"}, {"status", 400}}));

    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(waitForLog("***End pushDocument", 1, 30s));
    EXPECT_EQ(logCount("$$$Push document result"), 0);
    EXPECT_TRUE(checkInRequests("2001").filter("versions").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(document.path));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(document.id));
}

}  // namespace
