/*
 * Drives check-ins of one local copy against a scripted server and judges them by the server's
 * operation log, the document's row, the file and the Trash, and the notifications. Each test
 * checks a copy out, in many cases edits it or plants a server fault, and then calls the engine.
 * The check-in option is global state, so it has to be set before the engine runs, and it still
 * holds for a second engine created afterwards. Several tests break a check-in off by a fault or a
 * kill and run it again, which has to succeed from the row and the file alone.
 */
#include "EngineFixture.h"

#include "Foundation/Constants.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>

#include <csignal>

#include <functional>

using namespace EngineFixture;

namespace {

using Document = ScriptedDocumentServer::Document;
using Fault = ScriptedDocumentServer::Fault;

// Operation names as the scripted server logs them. The same strings select the operation in
// setFault(), so each has to match the server's spelling for both uses.
const QString kQuery = QStringLiteral("isDocumentCheckedOut");
const QString kPermission = QStringLiteral("isUnLockAllowed");
const QString kUnlock = QStringLiteral("unlockDocument");
const QString kReplace = QStringLiteral("replaceOriginal");
const QString kNewVersion = QStringLiteral("uploadDocumentAsNewVersion");
const QString kNewDocument = QStringLiteral("uploadAsNewDocument");
const QString kFolder = QStringLiteral("getFolderID");
// Before a conflict is declared: the latest version and its size, which differs from the edit's.
const QStringList kComparedWithLatest{kQuery, QStringLiteral("getLatestVersion"),
                                      QStringLiteral("getDocumentEditDateAndSize")};

// Reads outcomes back from the row and the server, so a test does not depend on the engine's
// return value alone, and gives the tables one common starting point for each case.
class EngineCheckIn : public EngineTest {
protected:
    // Status tells how the last step ended and state tells which step it was: a failed replace
    // leaves "Temporary failure" together with "replacingOriginalFile".
    QString status() const { return row(PersistentAttribute::currentstatus).toString(); }
    QString state() const { return row(PersistentAttribute::currentstate).toString(); }

    // What the server holds as the document's latest content.
    QByteArray latestOnServer() const { return server->document(DocumentID)->versions.last(); }
    // The document starts with one version, so 1 means no upload was stored, 2 means one was, and
    // 3 means a later edit was sent as well.
    qsizetype versionsOnServer() const { return server->document(DocumentID)->versions.size(); }

    // A fresh server holding the document, no row, an empty Trash.
    void startOver(const Document& document = {})
    {
        // A new server object starts with an empty log and no faults. The tables compare the whole
        // log, so requests left from the case before would break them.
        server = std::make_shared<ScriptedDocumentServer>();
        ScriptedDocumentServer::install(server);
        server->addDocument(DocumentID, document);
        PersistentController::deleteRecord(DocumentID);
        // inTrash() has to speak for the current case. A file discarded by an earlier case would
        // otherwise make a later one, which must keep its copy, look as if it had discarded it.
        QDir(Folders::trashFiles()).removeRecursively();
        QDir(Folders::trashInfo()).removeRecursively();
    }

    // An edited copy sent as a new version whose release fails once.
    void uploadWithAFailedRelease()
    {
        // The fault sits on the unlock alone, so the upload before it goes through: the server
        // holds the edit as a second version while the document is still checked out. The fault is
        // cleared at the end so that the caller's next run can release it.
        checkOutLocalCopy();
        editLocalCopy();
        server->setFault(kUnlock, Fault{ApiReturnState::Failure, "500", "Server error"});
        EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);
        server->clearFault(kUnlock);
    }

    // The engine takes no option argument but reads the global one, hence the order here. Tests
    // that go on with a second engine rely on the value set by this call.
    EngineStatus checkIn(CheckInOptions option)
    {
        Global::setCheckInOptionsType(option);
        return engine->checkInDocument(DocumentID, localCopy);
    }
};

}  // namespace

// Each row: the copy and the server as the test sets them up, what the
// check-in sends, and what it leaves behind.
TEST_F(EngineCheckIn, OutcomesFollowTheCopyTheServerAndTheOption)
{
    // One row of the table. The fields up to faults are set-up, the rest is what must be seen
    // after the check-in.
    struct Case {
        const char* name;
        bool edited;
        CheckInOptions option;
        // Changes the document before startOver() hands it to the server.
        std::function<void(Document&)> serverSide;
        QStringList faults;
        // The complete log in order, so a request too many, too few or out of turn fails the case.
        QStringList requests;
        EngineStatus result;
        // Also stands for the file: when the row goes, the copy must have left its folder and be
        // in the Trash; when the row stays, the copy stays.
        bool rowDeleted;
        const char* status;  // of the row when it stays
        const char* state;
        QStringList notifications;
        QByteArray latest;  // on the server afterwards
    };
    // Leaves the document at its defaults: checked out to the expected holder, unlocking allowed,
    // read-write access.
    const auto nothing = [](Document&) {};
    const auto released = [](Document& d) { d.checkedOut = false, d.holder.clear(); };
    const auto refused = [](Document& d) { d.unlockAllowed = false; };
    // An unchanged copy is never uploaded as a new version: it is unlocked, or, if that is
    // refused, sent through replaceOriginal with read-write access and simply dropped with read
    // access. A changed copy follows the option. Replacing needs no separate unlock request. A
    // refused unlock after the upload fails a new version and keeps the row, but a new document
    // still counts as success and its row goes. A conflict is a permanent failure, a failed query
    // or replace a temporary one.
    const Case cases[] = {
        {"unchanged, unlock allowed", false, CheckInOptions::NewVersion, nothing, {},
         {kQuery, kPermission, kUnlock}, {true, ""}, true, "", "", {}, Original},
        {"unchanged, unlock refused, read-write access", false, CheckInOptions::NewVersion, refused, {},
         {kQuery, kPermission, kReplace}, {true, ""}, true, "", "", {}, Original},
        {"unchanged, unlock refused, read access", false, CheckInOptions::NewVersion,
         [](Document& d) { d.unlockAllowed = false, d.access = Access_Level::readOnly; }, {}, {kQuery, kPermission},
         {true, ""}, true, "", "", {}, Original},
        {"server no longer holds it", true, CheckInOptions::NewVersion, released, {}, kComparedWithLatest,
         {false, "Unable to check in due to conflicts."}, false, "Permanent failure", "checkinStarted",
         {"checkin failed-Unable to checkin the file due to conflict"}, Original},
        {"checked out to another user", true, CheckInOptions::NewVersion,
         [](Document& d) { d.holder = QStringLiteral("RROE"); }, {}, kComparedWithLatest,
         {false, "Unable to check in due to conflicts."}, false, "Permanent failure", "checkinStarted",
         {"checkin failed-Unable to checkin the file due to conflict"}, Original},
        {"query fails", true, CheckInOptions::NewVersion, nothing, {kQuery}, {kQuery}, {false, "Server error"}, false,
         "Temporary failure", "checkinStarted", {keptForCheckIn("Checkin failed-Server error")}, Original},
        {"changed, replace original", true, CheckInOptions::ReplaceOriginal, nothing, {}, {kQuery, kReplace},
         {true, ""}, true, "", "", {}, Edited},
        {"changed, replace fails", true, CheckInOptions::ReplaceOriginal, nothing, {kReplace}, {kQuery, kReplace},
         {false, "Server error"}, false, "Temporary failure", "replacingOriginalFile", {keptForCheckIn("Checkin failed-Server error")},
         Original},
        {"changed, new version", true, CheckInOptions::NewVersion, nothing, {},
         {kQuery, kNewVersion, kPermission, kUnlock}, {true, ""}, true, "", "", {}, Edited},
        {"changed, new version, unlock refused", true, CheckInOptions::NewVersion, refused, {},
         {kQuery, kNewVersion, kPermission}, {false, ""}, false, "Permanent failure", "CheckingIsUnlockAllowed",
         {"Souce document cannot be unlocked-The document could not be unlocked; its changes are already on the "
          "server"},
         Edited},
        {"changed, new document", true, CheckInOptions::NewDocument, nothing, {},
         {kQuery, kFolder, kNewDocument, kPermission, kUnlock}, {true, ""}, true, "", "", {}, Original},
        {"changed, new document, unlock refused", true, CheckInOptions::NewDocument, refused, {},
         {kQuery, kFolder, kNewDocument, kPermission}, {true, "Success"}, true, "", "",
         {"Souce document cannot be unlocked-The document could not be unlocked; its changes are already on the "
          "server"},
         Original},
        {"changed, no check-in option", true, CheckInOptions::None, nothing, {}, {kQuery},
         {false, "CheckIn option is null."}, false, "SUCCESS", "checkinStarted", {}, Original},
        {"changed, changes ignored", true, CheckInOptions::IgnoreChanges, nothing, {}, {kQuery},
         {false, "CheckIn option is null."}, false, "SUCCESS", "checkinStarted", {}, Original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document;
        c.serverSide(document);
        // Has to come before the faults are set, since it replaces the server they are set on.
        startOver(document);
        for (const QString& operation : c.faults)
            server->setFault(operation, Fault{ApiReturnState::Failure, "500", "Server error"});
        // The log is compared from its start, so this set-up step must not send a request of its
        // own.
        checkOutLocalCopy();
        if (c.edited)
            editLocalCopy();
        // Taken before the check-in, to show later that a kept copy still has exactly the same
        // bytes.
        const QByteArray local = contentOf(localCopy);
        // startOver() does not reset the notifications, so each case looks only at those that came
        // after this count.
        const auto notifiedBefore = notificationTexts().size();

        const EngineStatus result = checkIn(c.option);

        EXPECT_EQ(result.status, c.result.status);
        EXPECT_EQ(result.message, c.result.message);
        EXPECT_EQ(server->operations(), c.requests);
        EXPECT_EQ(notificationTexts().mid(notifiedBefore), c.notifications);
        EXPECT_EQ(latestOnServer(), c.latest);
        EXPECT_EQ(rowExists(), !c.rowDeleted);
        EXPECT_EQ(QFileInfo::exists(localCopy), !c.rowDeleted);
        EXPECT_EQ(inTrash(), c.rowDeleted);
        // Without a row there is no status or state to read, and the copy is no longer at its
        // path.
        if (!c.rowDeleted) {
            EXPECT_EQ(contentOf(localCopy), local);
            EXPECT_EQ(status(), c.status);
            EXPECT_EQ(state(), c.state);
        }
    }
}

// The edits go into a document of their own, so the source keeps its single version. It is still
// released, because the user's check-out of it ends here.
TEST_F(EngineCheckIn, NewDocumentHoldsTheEditsAndLeavesTheSourceAlone)
{
    checkOutLocalCopy();
    editLocalCopy();
    ASSERT_TRUE(checkIn(CheckInOptions::NewDocument).status);
    EXPECT_EQ(server->newDocuments(), QList<QByteArray>{Edited});
    EXPECT_EQ(versionsOnServer(), 1);
    EXPECT_FALSE(server->document(DocumentID)->checkedOut);
}

// The file is looked for before anything else happens: no request is logged and the row still
// shows the state from the check-out.
TEST_F(EngineCheckIn, AMissingFileTouchesNeitherServerNorRow)
{
    checkOutLocalCopy();
    QFile::remove(localCopy);
    const EngineStatus result = checkIn(CheckInOptions::NewVersion);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.message, "Invalid input parameters.");
    EXPECT_TRUE(server->operations().isEmpty());
    EXPECT_EQ(state(), "DOWNLOAD");
}

// The access varied here is the one recorded with the local copy; the server's document keeps its
// defaults. With read-only or no access the engine decides without the server: an unchanged copy
// goes to the Trash, a changed one is kept and reported, so no edit is lost silently.
TEST_F(EngineCheckIn, OnlyAnUnchangedReadOnlyCopyIsDiscardedUnsent)
{
    struct Case {
        Access_Level access;
        bool edited;
        EngineStatus result;
        QStringList requests;
        // True when the row is gone and the copy is in the Trash, whether or not anything was sent
        // first.
        bool discarded;
        QStringList notifications;
    };
    // One text in three places: the returned message, the tail of the notification and the row's
    // failedmessage.
    const QString changedReadOnly = "The read-only copy was changed and was not checked in";
    const Case cases[] = {
        {Access_Level::readOnly, false, {true, "Success"}, {}, true, {}},
        {Access_Level::no_Access, false, {true, "Success"}, {}, true, {}},
        {Access_Level::readOnly, true, {false, changedReadOnly}, {}, false, {"Checkin failed-" + changedReadOnly}},
        {Access_Level::no_Access, true, {false, changedReadOnly}, {}, false, {"Checkin failed-" + changedReadOnly}},
        // An unknown access says nothing about the copy: the server is asked.
        {Access_Level::unknown, false, {true, ""}, {kQuery, kPermission, kUnlock}, true, {}},
        {Access_Level::unknown, true, {true, ""}, {kQuery, kNewVersion, kPermission, kUnlock}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.access).toStdString() + (c.edited ? " edited" : " unchanged"));
        startOver();
        checkOutLocalCopy(c.access);
        if (c.edited)
            editLocalCopy();
        const QByteArray local = contentOf(localCopy);
        const auto notifiedBefore = notificationTexts().size();

        const EngineStatus result = checkIn(CheckInOptions::NewVersion);

        EXPECT_EQ(result.status, c.result.status);
        EXPECT_EQ(result.message, c.result.message);
        EXPECT_EQ(server->operations(), c.requests);
        EXPECT_EQ(notificationTexts().mid(notifiedBefore), c.notifications);
        EXPECT_EQ(rowExists(), !c.discarded);
        EXPECT_EQ(inTrash(), c.discarded);
        if (!c.discarded) {
            EXPECT_EQ(contentOf(localCopy), local);
            EXPECT_EQ(status(), "Permanent failure");
            EXPECT_EQ(row(PersistentAttribute::failedmessage).toString(), changedReadOnly);
        }
    }
}

TEST_F(EngineCheckIn, ChangeTestComparesMillisecondsAndExactSizes)
{
    struct Case {
        const char* name;
        // Fraction of the recorded second, at most 900 ms in these cases.
        long recordedNanoseconds;
        std::int64_t laterSeconds;  // after the recorded second
        // Fraction of the file's own second, not an amount added to the recorded one: 900'000'000
        // followed by one second and 100'000'000 is 200 ms later.
        long laterNanoseconds;
        QByteArray content;
        bool changed;
    };
    const Case cases[] = {
        {"the same millisecond, the same bytes", 200'000'000, 0, 200'400'000, Original, false},
        // An edit of the same size within the second of the check-out.
        {"10:00:00.2 against 10:00:00.9, other bytes", 200'000'000, 0, 900'000'000, "ORIGINAL", true},
        {"10:00:00.9 against 10:00:01.1", 900'000'000, 1, 100'000'000, Original, true},
        {"same millisecond, one byte more", 0, 0, 0, Original + "x", true},
    };
    // 10:00:00 UTC on a day.
    const std::int64_t tenOClock = 1'700'042'400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        checkOutLocalCopy(Access_Level::readWrite, tenOClock, c.recordedNanoseconds);
        QFile file(localCopy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // Has to follow the close, because writing stamps the file with the present time and would
        // overwrite the one under test.
        setModificationTime(localCopy, tenOClock + c.laterSeconds, c.laterNanoseconds);

        ASSERT_TRUE(checkIn(CheckInOptions::NewVersion).status);

        // The check-in succeeds either way, as an unchanged copy is just released. Whether an
        // upload was logged is what tells the two apart.
        EXPECT_EQ(server->operations().contains(kNewVersion), c.changed);
    }
}

// Whatever stops the upload, nothing is stored, the edit stays on disk and the row stays open for
// a retry. The second half proves the retry is enough: one more run stores the edit once and
// cleans up.
TEST_F(EngineCheckIn, EveryFaultKeepsTheEditForTheNextRun)
{
    struct Case {
        const char* name;
        Fault fault;
        // An expired sign-in opens the sign-in window in place of a notification; the other faults
        // do the reverse.
        int signInWindows;
        int notifications;
    };
    const Case cases[] = {
        {"server error", {ApiReturnState::Failure, "503", "Service Unavailable"}, 0, 1},
        {"time-out", {ApiReturnState::Error, "", "The request timed out."}, 0, 1},
        {"connection dropped", {ApiReturnState::Error, "", "The network connection was lost."}, 0, 1},
        {"sign-in expired", {ApiReturnState::UnAuthorized, "401", "Unauthorized"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        checkOutLocalCopy();
        editLocalCopy();
        server->setFault(kNewVersion, c.fault);
        const auto notifiedBefore = notificationTexts().size();
        // The window's counter runs on through all cases, so only the difference belongs to this
        // one.
        const int windowsBefore = window->calls;

        EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);

        EXPECT_EQ(contentOf(localCopy), Edited);
        EXPECT_EQ(status(), "Temporary failure");
        EXPECT_TRUE(isRetryCandidate());
        EXPECT_EQ(window->calls - windowsBefore, c.signInWindows);
        EXPECT_EQ(notificationTexts().size() - notifiedBefore, c.notifications);
        EXPECT_EQ(versionsOnServer(), 1);

        server->clearFault(kNewVersion);
        // A new engine object carries nothing over from the failed run, so what it needs has to
        // come from the row, the file and the global option.
        CheckInAndCheckOutManager nextRun;
        EXPECT_TRUE(nextRun.checkInDocument(DocumentID, localCopy).status);

        EXPECT_EQ(versionsOnServer(), 2);
        EXPECT_EQ(latestOnServer(), Edited);
        EXPECT_FALSE(rowExists());
        EXPECT_TRUE(inTrash());
    }
}

// The row's subStateStatus records that the upload is done. The next run finds the copy unchanged
// since then and goes straight to permission and unlock, so the server ends with two versions and
// not three.
TEST_F(EngineCheckIn, ARerunAfterAFailedReleaseOnlyReleases)
{
    uploadWithAFailedRelease();
    EXPECT_EQ(row(PersistentAttribute::subStateStatus).toString(), "uploadedAsNewVersion");
    EXPECT_EQ(contentOf(localCopy), Edited);
    EXPECT_TRUE(isRetryCandidate());

    // Both runs write to the same log; the part after this point is the second run's.
    const qsizetype sentBefore = server->operations().size();
    CheckInAndCheckOutManager nextRun;
    EXPECT_TRUE(nextRun.checkInDocument(DocumentID, localCopy).status);

    EXPECT_EQ(server->operations().mid(sentBefore), (QStringList{kQuery, kPermission, kUnlock}));
    EXPECT_EQ(versionsOnServer(), 2);
    EXPECT_FALSE(rowExists());
    EXPECT_TRUE(inTrash());
}

// The mark of a finished upload covers only the content that was sent. Here version 2 holds the
// first edit, and the appended text has to arrive as version 3 before the copy may go.
TEST_F(EngineCheckIn, EditsAfterAnUploadAreSentAgain)
{
    uploadWithAFailedRelease();
    QFile file(localCopy);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" and more");
    file.close();

    EXPECT_TRUE(checkIn(CheckInOptions::NewVersion).status);
    EXPECT_EQ(versionsOnServer(), 3);
    EXPECT_EQ(latestOnServer(), Edited + " and more");
}

// An unchanged copy whose unlock is refused is normally sent through replaceOriginal. The second
// run here has nothing new to upload either, yet must not take that path, since the edit is
// already stored as a version. It also must not upload again, so the count stays at one.
TEST_F(EngineCheckIn, UnlockRefusedAfterAnUploadNeverReplacesTheSource)
{
    Document document;
    document.unlockAllowed = false;
    server->addDocument(DocumentID, document);
    checkOutLocalCopy();
    editLocalCopy();

    EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);
    EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);

    EXPECT_FALSE(server->operations().contains(kReplace));
    EXPECT_EQ(server->operations().count(kNewVersion), 1);
    EXPECT_TRUE(server->document(DocumentID)->checkedOut);
    EXPECT_EQ(status(), "Permanent failure");
    EXPECT_EQ(row(PersistentAttribute::failedmessage).toString(),
              "The document could not be unlocked; its changes are already on the server");
    EXPECT_EQ(contentOf(localCopy), Edited);
}

// Unlike checkInDocument(), which ends a successful check-in without a notification, this entry
// point reports it.
TEST_F(EngineCheckIn, RetryCheckinNotifiesTheFinishedCheckIn)
{
    checkOutLocalCopy();
    EXPECT_TRUE(engine->retryCheckin(DocumentID, localCopy));
    const QList<UserNotification> delivered = notifications->delivered();
    // An assertion that stops the test, because the first element is read next.
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].subtitle, "Report (123.v1).docx");
    EXPECT_EQ(delivered[0].informativeText, Constants::CheckInSuccess());
    EXPECT_FALSE(rowExists());
}

// A successful query only marks the subState and leaves the status alone; a failed one sets the
// status and notifies, with the caller's word "Checkout" at the front of the title.
TEST_F(EngineCheckIn, CheckedOutQueryMarksTheRowAndRecordsOnlyFailures)
{
    checkOutLocalCopy();
    const CheckedOutRecord found = engine->checkIfDocumentIsAlreadyCheckedOut(DocumentID, "Checkout");
    EXPECT_EQ(found.state, ApiReturnState::Success);
    EXPECT_TRUE(found.status);
    EXPECT_EQ(found.InUseBy, ServerHolder);
    EXPECT_EQ(found.access, Access_Level::readWrite);
    EXPECT_EQ(row(PersistentAttribute::subState).toString(), "isDocChekedOut");
    EXPECT_EQ(status(), "SUCCESS");

    server->setFault(kQuery, Fault{ApiReturnState::Failure, "500", "Server error"});
    const CheckedOutRecord failed = engine->checkIfDocumentIsAlreadyCheckedOut(DocumentID, "Checkout");
    EXPECT_EQ(failed.state, ApiReturnState::Failure);
    EXPECT_EQ(failed.errorDescription, "Server error");
    EXPECT_EQ(status(), "Temporary failure");
    EXPECT_EQ(notificationTexts(), QStringList{"Checkout failed-Server error"});

    // The fault is still set, so this query fails too. Recording that failure must not create a
    // row for a document that is not tracked.
    PersistentController::deleteRecord(DocumentID);
    engine->checkIfDocumentIsAlreadyCheckedOut(DocumentID, "Checkout");
    EXPECT_FALSE(rowExists());
}

// Checks in an edited copy while the upload's reply is held back.
CORVANE_TEST_CHILD_MODE(EngineCheckInHeldUpload)
{
    qunsetenv("UnitTest");
    // The child has its own scripted server, so the upload held here never reaches the parent's.
    EngineSession ports;
    Fault held;
    held.holdsTheReply = true;
    ports.server->setFault(kNewVersion, held);
    CheckInAndCheckOutManager engine;
    // Global state is not shared between processes, so the option has to be set again here.
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    engine.checkInDocument(DocumentID, qEnvironmentVariable("CORVANE_LOCAL_COPY"));
    // Reached only if the check-in returns, which the held reply is meant to prevent; the parent
    // kills the process before that.
    return 1;
}

// The parent makes the file and the row, the child starts the upload on them and dies in the
// middle, and the parent then checks in again as the next process would.
TEST_F(EngineCheckIn, AProcessKilledDuringTheUploadLeavesFileAndRowForTheNextProcess)
{
    checkOutLocalCopy();
    editLocalCopy();
    QProcessEnvironment environment = CorvaneTest::childEnvironment("EngineCheckInHeldUpload");
    environment.insert("CORVANE_LOCAL_COPY", localCopy);
    CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(), {}, environment);
    // Waits until the child reports that the reply is being held, so that the kill falls inside
    // the upload and not before it.
    ASSERT_FALSE(child.waitForLine(ScriptedDocumentServer::HeldReplyLine, std::chrono::seconds(30)).isEmpty());
    // SIGKILL cannot be caught, so the child gets no chance to tidy up the row or the file.
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    child.waitForExit(std::chrono::seconds(10));

    EXPECT_EQ(contentOf(localCopy), Edited);
    // Written by the child before it sent the upload; the parent sees it because both use the same
    // stored row.
    EXPECT_EQ(state(), "uploadingAsNewVersion");

    EXPECT_TRUE(checkIn(CheckInOptions::NewVersion).status);
    // Two and not three: the child's upload went to its own server.
    EXPECT_EQ(versionsOnServer(), 2);
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_FALSE(rowExists());
    EXPECT_TRUE(inTrash());
}
