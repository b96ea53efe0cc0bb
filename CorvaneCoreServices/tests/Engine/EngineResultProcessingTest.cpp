/*
 * Checks how the engine turns the outcome of a server call into a mapping code, a failure status,
 * a message, the document's database row and a notification. The fixture writes a small error map.
 * The first tests query its lookups directly, and the later ones go through apiResultProccessing
 * and ResultProccessor, which combine those lookups and write the row. The loops over engine
 * outcomes share one document, so each round deletes its row and compares only the notifications
 * added since the round began.
 */
#include "EngineFixture.h"

#include "Foundation/Constants.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QRegularExpression>

using namespace EngineFixture;

namespace {

using ConfigurationFixtures::writePlist;

// The code is a QVariant so that a test can put text where a number belongs. The HTTP error code
// is 423 in every entry, even in the one stored under "500", so a lookup that finds "Internal
// error" must have gone by the key of the map and not by this field.
QVariantMap entry(const QVariant& mappingCode, const QString& message)
{
    return {{"Mapping code", mappingCode}, {"Notification message", message}, {"HTTP error code", 423}};
}

class EngineResult : public EngineTest {
protected:
    void writeErrorCodes() override
    {
        // The codes lie on both sides of the permanent range: 3010 under "423" makes a permanent
        // failure and 3002 under "500" a temporary one, so the tests below can reach either status
        // through the map alone.
        writePlist(CorvaneConfiguration::getErrorCodeMapPlistPath(),
                   QVariantMap{
                       {"423", entry(3010, "Document is locked")},
                       {"500", entry(3002, "Internal error")},
                       // A code written as text is no code.
                       {"409", entry("3011", "Held elsewhere")},
                       // Two entries with one description that differs in letter case.
                       {"410", entry(3012, "Version gone")},
                       {"411", entry(3013, "version GONE")},
                       {"412", QString("no dictionary")},
                   });
    }

    QString status() const { return row(PersistentAttribute::currentstatus).toString(); }
    // A value that cannot be read as a number gives 0, which is what the case of a document
    // without a row expects.
    qint64 mappingCode() const { return row(PersistentAttribute::mappingcode).toLongLong(); }
    QString failedMessage() const { return row(PersistentAttribute::failedmessage).toString(); }
};

}  // namespace

TEST_F(EngineResult, FailTypeIsPermanentOnlyFrom3004To3025)
{
    // Both ends of the range are tested with their outer neighbours: 3003 and 3026 are temporary,
    // 3004 and 3025 permanent. The negative -3010 shows that the sign counts, since 3010 itself
    // would be permanent.
    const std::pair<long long, const char*> cases[] = {
        {3003, "Temporary failure"}, {3004, "Permanent failure"}, {3025, "Permanent failure"},
        {3026, "Temporary failure"}, {3000, "Temporary failure"}, {3001, "Temporary failure"},
        {-3010, "Temporary failure"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(engine->checkFailType(code), expected) << code;
}

TEST_F(EngineResult, MappingCodeComesFromTheCodeElseFromTheDescription)
{
    struct Case {
        const char* code;
        const char* description;
        long long expected;
    };
    // 3000 is the answer when nothing usable is found. An empty code sends the lookup to the
    // description, which ignores letter case but not spaces: "DOCUMENT IS LOCKED" gives 3010,
    // while "Document is locked " with its trailing space gives 3000. "409" is found but holds its
    // code as text, and "412" holds no dictionary, so both end at 3000 too.
    const Case cases[] = {
        {"423", "anything", 3010},
        // A given code decides alone, even when the description is in the map.
        {"999", "Document is locked", 3000},
        {"", "DOCUMENT IS LOCKED", 3010},
        {"", "", 3000},
        {"409", "", 3000},
        {"412", "", 3000},
        // The lower code's entry wins, run after run.
        {"", "VERSION gone", 3012},
        {"", "Document is locked ", 3000},
        {"", "no such text", 3000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->getMappingCodeFromErrorMap(c.code, c.description), c.expected)
            << c.code << " / " << c.description;
}

TEST_F(EngineResult, MessageComesOnlyFromAnEntryOfTheExactCode)
{
    EXPECT_EQ(engine->getMessageFromErrorMap("423"), "Document is locked");
    EXPECT_EQ(engine->getMessageFromErrorMap("999"), "");
    // The value under "412" is a plain string, so there is no message to read from it, and the
    // result is empty, just as for an unknown code.
    EXPECT_EQ(engine->getMessageFromErrorMap("412"), "");
    EXPECT_EQ(engine->getMessageFromErrorMap(""), "");
}

TEST_F(EngineResult, EveryStateSetsTheRowAsItsOutcomeSays)
{
    struct Case {
        const char* name;
        ApiReturnState state;
        bool substate;
        const char* status;
        qint64 mappingCode;
        const char* failedMessage;
        QStringList notifications;
        int signInWindows;
    };
    // The text is the action, " failed-" and the message. The message comes from the map entry for
    // "423", which takes precedence over the "Token expired" that the call passes as its
    // description.
    const QStringList locked{"Checkin failed-Document is locked"};
    // Failure, Error, None and Cancelled all end alike: 423 maps to 3010, which lies within 3004
    // to 3025 and so is permanent. UnAuthorized skips the map: the row keeps 3001 and the server's
    // own description, and the user gets one sign-in window instead of a notification.
    const Case cases[] = {
        {"success", ApiReturnState::Success, false, "Success", 3001, "", {}, 0},
        {"sub-step success", ApiReturnState::Success, true, "SUCCESS", 3001, "", {}, 0},
        {"failure", ApiReturnState::Failure, false, "Permanent failure", 3010, "Document is locked", locked, 0},
        {"error", ApiReturnState::Error, true, "Permanent failure", 3010, "Document is locked", locked, 0},
        {"none", ApiReturnState::None, false, "Permanent failure", 3010, "Document is locked", locked, 0},
        {"cancelled", ApiReturnState::Cancelled, false, "Permanent failure", 3010, "Document is locked", locked, 0},
        {"unauthorized", ApiReturnState::UnAuthorized, false, "Temporary failure", 3001, "Token expired", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row for each case, so that a status left by the case before cannot satisfy this
        // one.
        PersistentController::deleteRecord(DocumentID);
        checkOutLocalCopy();
        // Notifications and window calls add up over the loop, so only what this round adds is
        // compared.
        const auto notifiedBefore = notificationTexts().size();
        const int windowsBefore = window->calls;

        engine->apiResultProccessing(DocumentID, c.state, "Checkin", "Token expired", "423", true, "", c.substate);

        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(mappingCode(), c.mappingCode);
        EXPECT_EQ(failedMessage(), c.failedMessage);
        EXPECT_EQ(notificationTexts().mid(notifiedBefore), c.notifications);
        EXPECT_EQ(window->calls - windowsBefore, c.signInWindows);
    }
}

TEST_F(EngineResult, FailureNotificationNamesTheDocumentAndTheFailure)
{
    struct Case {
        const char* name;
        bool recorded;
        const char* action;
        bool conflict;
        const char* code;
        const char* description;
        const char* filename;
        const char* subtitle;
        QString text;
        const char* status;
        qint64 mappingCode;
        const char* failedMessage;
    };
    // The message is the map's text, else the description, else "Unknown Error". A temporary
    // check-in failure gets the wording of keptForCheckIn, a permanent one does not. A conflict is
    // permanent although its code is 3000, which checkFailType alone would call temporary. The
    // subtitle is the given file name, else the name from the row, else "#123.v1" made from the
    // document's id.
    const Case cases[] = {
        {"message from the map", true, "Checkin", false, "423", "Locked by server", "", "Report (123.v1).docx",
         "Checkin failed-Document is locked", "Permanent failure", 3010, "Document is locked"},
        {"description when the map has no message", true, "Checkin", false, "999", "Server busy", "",
         "Report (123.v1).docx", keptForCheckIn("Checkin failed-Server busy"), "Temporary failure", 3000,
         "Server busy"},
        {"unknown error as the last resort", true, "Checkin", false, "", "", "Given name", "Given name",
         keptForCheckIn("Checkin failed-Unknown Error"), "Temporary failure", 3000, "Unknown Error"},
        {"release failure without \"failed\"", true, "Souce document cannot be unlocked", false, "500", "", "",
         "Report (123.v1).docx", "Souce document cannot be unlocked-Internal error", "Temporary failure", 3002,
         "Internal error"},
        {"conflict whatever the map says", true, "checkin", true, "423", "Unable to checkin the file due to conflict",
         "", "Report (123.v1).docx", "checkin failed-Unable to checkin the file due to conflict",
         "Permanent failure", 3000, "Unable to checkin the file due to conflict"},
        {"document without a row", false, "Checkin", false, "423", "", "", "#123.v1",
         "Checkin failed-Document is locked", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistentController::deleteRecord(DocumentID);
        if (c.recorded)
            checkOutLocalCopy();
        const auto before = notifications->delivered().size();

        engine->ResultProccessor(DocumentID, c.action, c.conflict, c.description, c.code, true, c.filename);

        const QList<UserNotification> delivered = notifications->delivered().mid(before);
        // Stops here when the count is wrong, because the lines below read the first element and
        // an empty list has none.
        ASSERT_EQ(delivered.size(), 1);
        EXPECT_EQ(delivered[0].subtitle, c.subtitle);
        EXPECT_EQ(delivered[0].informativeText, c.text);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(mappingCode(), c.mappingCode);
        EXPECT_EQ(failedMessage(), c.failedMessage);
    }
}

// Whoever keeps only the warnings and errors of a log (the program's standard
// error, a "Log Level" that adds the warnings to the steps) still finds that a
// check-in failed and why: the failure and its reason are warnings.
TEST_F(EngineResult, AFailureAndItsReasonAreLoggedAsWarnings)
{
    // The level that adds the warnings to the steps, which the session reads again as the engine goes.
    ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", 5}, {"Permanently Delete", false}, {"Log Level", "1"}});
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    checkOutLocalCopy();

    // With an empty code and a description that is not in the map, the server's own words are the
    // reason that must reach the log.
    engine->apiResultProccessing(DocumentID, ApiReturnState::Error, "Checkin", "Failed to connect to 127.0.0.1", "",
                                 true, "", false);

    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    // The pattern keeps the level and the message on one log line, since [^\n]* cannot cross a
    // line break. The messages are escaped because the dots in the address would otherwise match
    // any character.
    for (const char* message : {"apiResultProccessing Failure", "ResultProccessor error message:Failed to connect to 127.0.0.1",
                                "action not unlockFail :Checkin failed-Failed to connect to 127.0.0.1"})
        EXPECT_TRUE(logged.contains(QRegularExpression(R"(<WARNING> <CICOM> [^\n]*: ")" +
                                                       QRegularExpression::escape(message))))
            << message << "\n" << logged.toStdString();
}

// With retries on, the retry service takes the kept copy up by itself.
TEST_F(EngineResult, WithRetriesATemporaryCheckInFailureIsToldAsItIs)
{
    ConfigurationFixtures::writeUser({{"Enable Retry", true}});
    // Reads the settings again, so that the retry switch just written counts before the failure is
    // processed.
    Global::Config().reInitialize();
    checkOutLocalCopy();
    // The same code and description as in the "Server busy" case above, where retries are not
    // switched on and the text goes through keptForCheckIn. Here it stays plain.
    engine->ResultProccessor(DocumentID, "Checkin", false, "Server busy", "999", true, "");
    ASSERT_EQ(notifications->delivered().size(), 1);
    EXPECT_EQ(notifications->delivered().first().informativeText, "Checkin failed-Server busy");
}

TEST_F(EngineResult, NoNotificationWhenNoneIsAskedFor)
{
    checkOutLocalCopy();
    // The false before the file name turns off the notification only: the row must still get its
    // failure status.
    engine->ResultProccessor(DocumentID, "Checkin", false, "Server busy", "", false, "");
    EXPECT_TRUE(notifications->delivered().isEmpty());
    EXPECT_EQ(status(), "Temporary failure");
}
