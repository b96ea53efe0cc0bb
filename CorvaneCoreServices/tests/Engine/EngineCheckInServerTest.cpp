/*
 * Runs check-ins of one local copy against the test server and compares the requests sent, the
 * notifications shown, what the server then holds and what stays on the desktop. A test prepares
 * the server with seeded state or a fault, checks the copy out and calls checkInCopy, which clears
 * the request log so that the check-in's own requests can be compared in order. A check-in that
 * fails keeps the local file and a row telling where it stopped. The retry tests run a second
 * check-in on such a row and expect a finished upload not to be sent again.
 */
#include "EngineServerFixture.h"

#include "Automation/AutomationFiles.h"
#include "Support/LogCapture.h"

using namespace EngineServerFixture;

namespace {

const QString kConflictMessage = QStringLiteral("Unable to checkin the file due to conflict");
// The row keeps the bare message, while the notification puts a prefix before it, so the tests
// need both forms.
const QString kConflict = QStringLiteral("checkin failed-") + kConflictMessage;
const QString kUnlockRefusedMessage =
    QStringLiteral("The document could not be unlocked; its changes are already on the server");
// Compared letter for letter with the notification, so the spelling of the prefix is part of the
// expectation.
const QString kUnlockRefused = QStringLiteral("Souce document cannot be unlocked-") + kUnlockRefusedMessage;
const QString kChangedReadOnly = QStringLiteral("The read-only copy was changed and was not checked in");
// The number the test server gives the first document filed in a run.
const QString kFiledDocument = QStringLiteral("LIB!5002");

// Seeded on the document rather than added as a fault: the server still answers the operations
// request normally, and the answer says that unlocking is not allowed.
QJsonObject unlockRefused() { return {{"operations", QJsonObject{{"unlock", false}}}}; }

// The server unlocks, and its answer is cut before its first byte.
QJsonObject releaseAnswerLost()
{
    // The fault works once and matches only the DELETE, so the query that follows the lost answer
    // gets through and can show that the check-out has ended.
    return {{"method", "DELETE"}, {"path", "/lock$"}, {"truncate_after_bytes", 0}, {"times", 1}};
}

QJsonObject serverError(const char* method, const char* path)
{
    // Without a "times" entry the fault is not limited to one request; a test that wants the
    // server to recover deletes its faults first. "Down" is the text that comes back in the
    // result, the row and the notification.
    return {{"method", method}, {"path", path}, {"status", 500},
            {"body", R"({"error":{"code":"E500","message":"Down"}})"}};
}

class EngineCheckInServer : public EngineServerTest {
protected:
    // The check-in of a copy as the row describes it; the log then holds its requests only.
    EngineStatus checkInCopy(bool edited, CheckInOptions option)
    {
        if (edited)
            editLocalCopy();
        // Cleared as the last step before the check-in, because requests made while the copy was
        // checked out would otherwise join the compared sequence.
        clearRequests();
        return checkIn(option);
    }

    // A row kept for the next run: the local file untouched, the row as the failure left it.
    struct KeptRow {
        const char* status;
        // The step the check-in had reached: a failed query leaves checkinStarted, a failed PUT
        // replacingOriginalFile, a failed POST uploadingAsNewVersion.
        const char* state;
        // 3000 for the failures in the table below, 3001 when the option gives the check-in
        // nothing to do with a changed copy.
        qint64 mappingCode;
        // May say more than the returned status: after the empty 503 the result's message is
        // empty, while the row holds "HTTP 503 Service Unavailable".
        QString failedMessage;
    };
    void expectKept(const QByteArray& local, const KeptRow& kept) const
    {
        EXPECT_TRUE(rowExists());
        EXPECT_EQ(localContent(), local);
        EXPECT_FALSE(inTrash());
        EXPECT_EQ(rowText(PersistentAttribute::currentstatus), kept.status);
        EXPECT_EQ(rowText(PersistentAttribute::currentstate), kept.state);
        EXPECT_EQ(row(PersistentAttribute::mappingcode).toLongLong(), kept.mappingCode);
        EXPECT_EQ(rowText(PersistentAttribute::failedmessage), kept.failedMessage);
    }
};

}  // namespace

// Each row: the copy and the server as the test sets them up, what the
// check-in sends over HTTPS, and what it leaves on the server and the desktop.
TEST_F(EngineCheckInServer, OutcomesFollowTheCopyTheServerAndTheOption)
{
    struct Case {
        const char* name;
        bool edited;
        CheckInOptions option;
        QJsonObject serverSide;  // seeded on the document
        QJsonObject fault;
        // The exact order, repeats included. A new version asks for the operations twice, once
        // before the upload and once before the unlock.
        QStringList requests;
        EngineStatus result;
        bool finished;
        // Left empty in the rows that finish, where expectFinished is called instead and these
        // values are not read.
        KeptRow kept;  // when the check-in did not finish
        QStringList notifications;
        QByteArray latest;  // on the server afterwards
        // The document starts with two versions, so 3 means one upload was stored. Replacing the
        // original changes the latest content but leaves the count at 2.
        int versions;
        bool checkedOut;  // on the server afterwards
        QByteArray filed;  // the content of the new document, if one was filed
    };
    // A refused unlock ends differently by case. An unchanged copy with full access is sent back
    // with Replace, which ends the check-out and adds no version; with read access nothing more is
    // sent, the desktop is finished and the server's check-out stays. After a new version the
    // refusal is a permanent failure that keeps the edited file. After a new document the check-in
    // still succeeds, with a notification, since the edit is already filed under another number.
    const Case cases[] = {
        {"unchanged, unlock allowed", false, CheckInOptions::NewVersion, {}, {}, {Query, Operations, Unlock},
         {true, ""}, true, {}, {}, Original, 2, false, {}},
        {"unchanged, unlock refused, full access", false, CheckInOptions::NewVersion, unlockRefused(), {},
         {Query, Operations, Replace}, {true, ""}, true, {}, {}, Original, 2, false, {}},
        {"unchanged, unlock refused, read access", false, CheckInOptions::NewVersion,
         {{"access", "read"}, {"operations", QJsonObject{{"unlock", false}}}}, {}, {Query, Operations}, {true, ""},
         true, {}, {}, Original, 2, true, {}},
        {"server no longer holds it", true, CheckInOptions::NewVersion, {{"checked_out_by", ""}}, {},
         {Query, Latest, LatestSize},
         {false, "Unable to check in due to conflicts."}, false,
         {"Permanent failure", "checkinStarted", 3000, kConflictMessage}, {kConflict},
         Original, 2, false, {}},
        // The server carried the release out and its answer was lost: the check-out has ended all the same.
        {"unchanged, the release's answer lost", false, CheckInOptions::NewVersion, {}, releaseAnswerLost(),
         {Query, Operations, Unlock, Query}, {true, ""}, true, {}, {}, Original, 2, false, {}},
        {"changed, new version, the release's answer lost", true, CheckInOptions::NewVersion, {}, releaseAnswerLost(),
         {Query, Operations, NewVersion, Operations, Unlock, Query}, {true, ""}, true, {}, {}, Edited, 3, false, {}},
        // A release whose answer was lost ended the check-out: an unchanged copy has nothing left to send.
        {"unchanged, the server no longer holds it", false, CheckInOptions::NewVersion, {{"checked_out_by", ""}}, {},
         {Query}, {true, "Success"}, true, {}, {}, Original, 2, false, {}},
        {"query fails", true, CheckInOptions::NewVersion, {}, serverError("GET", "/documents/LIB(!|%21)1234\\.2$"),
         {Query}, {false, "Down"}, false, {"Temporary failure", "checkinStarted", 3000, "Down"},
         {EngineFixture::keptForCheckIn("Checkin failed-Down")}, Original, 2, true, {}},
        {"changed, replace original", true, CheckInOptions::ReplaceOriginal, {}, {}, {Query, Replace}, {true, ""},
         true, {}, {}, Edited, 2, false, {}},
        {"changed, replace fails", true, CheckInOptions::ReplaceOriginal, {}, serverError("PUT", "/file$"),
         {Query, Replace}, {false, "Down"}, false, {"Temporary failure", "replacingOriginalFile", 3000, "Down"},
         {EngineFixture::keptForCheckIn("Checkin failed-Down")}, Original, 2, true, {}},
        // A reply that is not JSON says what the server answered, not what the JSON reader found.
        {"changed, new version, an empty 503", true, CheckInOptions::NewVersion, {},
         {{"method", "POST"}, {"path", "/versions$"}, {"status", 503}, {"body", ""}},
         {Query, Operations, NewVersion}, {false, ""}, false,
         {"Temporary failure", "uploadingAsNewVersion", 3000, "HTTP 503 Service Unavailable"},
         {EngineFixture::keptForCheckIn("Checkin failed-HTTP 503 Service Unavailable")}, Original, 2, true, {}},
        {"changed, new version", true, CheckInOptions::NewVersion, {}, {},
         {Query, Operations, NewVersion, Operations, Unlock}, {true, ""}, true, {}, {}, Edited, 3, false, {}},
        {"changed, new version, unlock refused", true, CheckInOptions::NewVersion, unlockRefused(), {},
         {Query, Operations, NewVersion, Operations}, {false, ""}, false,
         {"Permanent failure", "CheckingIsUnlockAllowed", 3000, kUnlockRefusedMessage},
         {kUnlockRefused}, Edited, 3, true, {}},
        {"changed, new document", true, CheckInOptions::NewDocument, {}, {},
         {Query, Folder, FolderOperations, NewDocument, Operations, Unlock}, {true, ""}, true, {}, {}, Original, 2,
         false, Edited},
        {"changed, new document, unlock refused", true, CheckInOptions::NewDocument, unlockRefused(), {},
         {Query, Folder, FolderOperations, NewDocument, Operations}, {true, "Success"}, true, {}, {kUnlockRefused},
         Original, 2, true, Edited},
        {"changed, no check-in option", true, CheckInOptions::None, {}, {}, {Query},
         {false, "CheckIn option is null."}, false, {"SUCCESS", "checkinStarted", 3001, ""}, {}, Original, 2, true, {}},
        {"changed, changes ignored", true, CheckInOptions::IgnoreChanges, {}, {}, {Query},
         {false, "CheckIn option is null."}, false, {"SUCCESS", "checkinStarted", 3001, ""}, {}, Original, 2, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop removes no seed or fault itself, so each case depends on this for a fresh
        // server. The number of the filed document must start again as well: two cases file one,
        // and both look for it under kFiledDocument.
        startOver();
        if (!c.serverSide.isEmpty())
            seed(c.serverSide);
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server.addFault(c.fault));
        }
        checkOutLocalCopy();
        // Only notifications after this point count, so earlier ones need not be cleared.
        const auto notifiedBefore = notificationTexts().size();

        const EngineStatus result = checkInCopy(c.edited, c.option);

        EXPECT_EQ(result.status, c.result.status);
        EXPECT_EQ(result.message, c.result.message);
        EXPECT_EQ(documentRequests(), sequence(c.requests));
        EXPECT_EQ(notificationsSince(notifiedBefore), sequence(c.notifications));
        EXPECT_EQ(versionsOnServer().size(), c.versions);
        EXPECT_EQ(latestOnServer(), c.latest);
        EXPECT_EQ(checkedOutOnServer(), c.checkedOut);
        const QJsonArray filed = serverState(kFiledDocument).value("versions").toArray();
        // Cases that file nothing find no versions under this number; the empty content then
        // equals the empty `filed` of the row.
        EXPECT_EQ(filed.isEmpty() ? QByteArray() : contentOf(filed.first()), c.filed);
        if (c.finished) {
            expectFinished();
        } else {
            expectKept(c.edited ? Edited : Original, c.kept);
        }
    }
}

// A read-only copy is settled on the desktop when it is unchanged; whatever
// else the check-in finds goes by the server's answer.
TEST_F(EngineCheckInServer, TheRecordedAccessAndTheHolderDecideWhatIsSent)
{
    struct Case {
        const char* name;
        // The access recorded with the local copy at check-out. It is set apart from the server's
        // own answer, which `serverSide` seeds.
        Access_Level access;
        bool edited;
        QJsonObject serverSide;
        QStringList requests;
        EngineStatus result;
        bool finished;
        QStringList notifications;
    };
    // Recorded read or no access settles an unchanged copy without a request, but unknown access
    // does not: the server is asked and the copy released as usual. A changed read-only copy fails
    // on the desktop, before anything is sent. When another user holds the document, the query
    // alone finishes an unchanged copy, while a changed one is a conflict.
    const Case cases[] = {
        {"read, unchanged", Access_Level::readOnly, false, {}, {}, {true, "Success"}, true, {}},
        {"no access, unchanged", Access_Level::no_Access, false, {}, {}, {true, "Success"}, true, {}},
        {"unknown, unchanged", Access_Level::unknown, false, {}, {Query, Operations, Unlock}, {true, ""}, true, {}},
        {"read, changed", Access_Level::readOnly, true, {}, {}, {false, kChangedReadOnly}, false,
         {"Checkin failed-" + kChangedReadOnly}},
        {"unchanged, checked out to another user", Access_Level::fullAccess, false, {{"checked_out_by", "RROE"}},
         {Query}, {true, "Success"}, true, {}},
        {"checked out to another user", Access_Level::fullAccess, true, {{"checked_out_by", "RROE"}},
         {Query, Latest, LatestSize},
         {false, "Unable to check in due to conflicts."}, false, {kConflict}},
    };
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    // Started once, before the loop, because the count at the end adds up the lines of all cases.
    CorvaneTest::logEverythingTo(logs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (!c.serverSide.isEmpty())
            seed(c.serverSide);
        checkOutLocalCopy(c.access);
        const auto notifiedBefore = notificationTexts().size();

        const EngineStatus result = checkInCopy(c.edited, CheckInOptions::NewVersion);

        EXPECT_EQ(result.status, c.result.status);
        EXPECT_EQ(result.message, c.result.message);
        EXPECT_EQ(documentRequests(), sequence(c.requests));
        if (c.requests.isEmpty()) {
            // The whole log must be empty here, not only the document requests compared above.
            EXPECT_TRUE(requests().isEmpty());
        }
        EXPECT_EQ(notificationsSince(notifiedBefore), sequence(c.notifications));
        EXPECT_EQ(versionsOnServer().size(), 2);
        if (c.finished) {
            expectFinished();
            continue;
        }
        EXPECT_TRUE(rowExists());
        EXPECT_EQ(localContent(), c.edited ? Edited : Original);
        // Both unfinished cases, the changed read-only copy and the conflict, are permanent
        // failures, so one status serves for them.
        EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Permanent failure");
    }
    // The other user's check-out is left as it was.
    EXPECT_EQ(serverState().value("checked_out_by").toString(), "RROE");
    // Once for each copy that the recorded access settles on the desktop.
    EXPECT_EQ(CorvaneTest::loggedContent(logs).count(R"(: "Access: Readonly|Unknown|NoAccess")"), 3);
}

// Under an automation run each upload of a check-in writes its own result.
TEST_F(EngineCheckInServer, UnderAnAutomationRunEachUploadWritesItsResult)
{
    const struct {
        CheckInOptions option;
        const char* line;
    } cases[] = {
        {CheckInOptions::ReplaceOriginal, "ReplaceOriginal Automation is running"},
        {CheckInOptions::NewVersion, "uploadDocumentAsNewVersion Automation is running"},
        {CheckInOptions::NewDocument, "uploadAsNewDocument Automation is running"},
    };
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        startOver();
        AutomationFiles::writeXml(AutomationFiles::inputPath(), QVariantMap{{"isAutomation", "YES"}});
        // Removed so that the "YES" read at the end can only come from this case's upload.
        QFile::remove(AutomationFiles::resultPath());
        // The old logs go before logging starts again; otherwise lines of an earlier case could be
        // counted in this one.
        QDir(logs).removeRecursively();
        CorvaneTest::logEverythingTo(logs);
        checkOutLocalCopy();

        // The copy must be edited, since an unchanged one would just be released and reach none of
        // the three uploads.
        ASSERT_TRUE(checkInCopy(true, c.option).status);

        const QByteArray logged = CorvaneTest::loggedContent(logs);
        // The closing quote makes the whole message match, not just its beginning. The full log is
        // printed if the count is wrong.
        EXPECT_EQ(logged.count(QByteArray(": \"") + c.line + '"'), 1) << logged.toStdString();
        EXPECT_EQ(AutomationFiles::resultDictionary().value("Status"), "YES");
    }
}

TEST_F(EngineCheckInServer, ARetryAfterAFailedReleaseSendsOnlyTheRelease)
{
    // Only the release fails; the upload before it succeeds. The fault stays until it is deleted
    // below, before the second run.
    ASSERT_TRUE(server.addFault(serverError("DELETE", "/lock$")));
    checkOutLocalCopy();

    EXPECT_FALSE(checkInCopy(true, CheckInOptions::NewVersion).status);
    // After the failed release, the server is asked whether it still holds the check-out: it does.
    EXPECT_EQ(documentRequests(), sequence({Query, Operations, NewVersion, Operations, Unlock, Query}));
    // Records that the upload is done. The second run sends no new version because of what the
    // first one left behind, though the local file still holds the edit.
    EXPECT_EQ(rowText(PersistentAttribute::subStateStatus), "uploadedAsNewVersion");
    EXPECT_TRUE(isRetryCandidate());
    EXPECT_EQ(localContent(), Edited);

    server.control("DELETE", "/_test/faults");
    clearRequests();
    // A new manager carries nothing over in memory from the first run, as after a restart of the
    // program.
    CheckInAndCheckOutManager nextRun;
    EXPECT_TRUE(checkIn(CheckInOptions::NewVersion, &nextRun).status);

    EXPECT_EQ(documentRequests(), sequence({Query, Operations, Unlock}));
    // The two versions from the start and the one from the first run; a repeated upload would make
    // four.
    ASSERT_EQ(versionsOnServer().size(), 3);
    EXPECT_EQ(latestOnServer(), Edited);
    EXPECT_FALSE(checkedOutOnServer());
    expectFinished();
}

// An unchanged copy whose unlock is refused may be sent back with Replace, as the table above
// shows. After an upload, the second run must stop at the operations answer instead.
TEST_F(EngineCheckInServer, UnlockRefusedAfterAnUploadNeverReplacesTheSource)
{
    seed(unlockRefused());
    checkOutLocalCopy();

    EXPECT_FALSE(checkInCopy(true, CheckInOptions::NewVersion).status);
    // Kept before the log is cleared, so that each run can be compared on its own.
    const std::string firstRun = documentRequests();
    clearRequests();
    EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);

    EXPECT_EQ(firstRun, sequence({Query, Operations, NewVersion, Operations}));
    EXPECT_EQ(documentRequests(), sequence({Query, Operations}));
    EXPECT_EQ(versionsOnServer().size(), 3);
    EXPECT_TRUE(checkedOutOnServer());
    EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Permanent failure");
    EXPECT_EQ(rowText(PersistentAttribute::failedmessage), kUnlockRefusedMessage);
    // Unlike the temporary failure after a failed release, a permanent one is not picked up for
    // another try, although the edited file stays.
    EXPECT_FALSE(isRetryCandidate());
    EXPECT_EQ(localContent(), Edited);
}

namespace {

const QString kMaintenance = QStringLiteral("The server is closed for maintenance");

class EngineCheckInServerErrorCodes : public EngineCheckInServer {
protected:
    void writeErrorCodes() override
    {
        // The key is the code that the server puts in the body of its error reply. The entry gives
        // the failure its own mapping code and the text shown to the user.
        ConfigurationFixtures::writePlist(
            CorvaneConfiguration::getErrorCodeMapPlistPath(),
            QVariantMap{{"E503", QVariantMap{{"Mapping code", 3010}, {"Notification message", kMaintenance},
                                             {"HTTP error code", 503}}}});
    }
};

}  // namespace

// The code in the server's refusal, not its text, names the failure through the administrator's map.
TEST_F(EngineCheckInServerErrorCodes, TheServersErrorCodeNamesTheFailure)
{
    // The reply's own text, "Busy", must appear nowhere in the outcome: the row and the
    // notification carry the mapped message.
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "/versions$"}, {"status", 503},
                                 {"body", R"({"error":{"code":"E503","message":"Busy"}})"}}));
    checkOutLocalCopy();
    const auto notifiedBefore = notificationTexts().size();

    EXPECT_FALSE(checkInCopy(true, CheckInOptions::NewVersion).status);

    EXPECT_EQ(notificationsSince(notifiedBefore), sequence({"Checkin failed-" + kMaintenance}));
    // The same reply without this map entry is a temporary failure that the next run tries again;
    // with the entry it becomes permanent.
    EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Permanent failure");
    EXPECT_EQ(row(PersistentAttribute::mappingcode).toLongLong(), 3010);
    EXPECT_EQ(rowText(PersistentAttribute::failedmessage), kMaintenance);
    EXPECT_FALSE(isRetryCandidate());
    EXPECT_EQ(localContent(), Edited);
    EXPECT_EQ(versionsOnServer().size(), 2);
}
