/*
 * Runs PersistentController's queries against a real store and checks which rows they select, in
 * what order, and how values come back. Tests save rows through the fixture, ask through the
 * controller, and compare with expectations built from case tables in the same loop that saves the
 * rows. The signed-in server and user are shared state that filters the retry, failure-count and
 * attribute queries, so several tests sign in again with an empty user to widen the answer. Others
 * change rows from another thread or program and require the next answer to follow.
 */
#include "Engine/PersistentController.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentStore.h"
#include "Engine/StoreFixture.h"
#include "Session/BadgePorts.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace StoreFixture;
using namespace std::chrono_literals;

namespace {

// The case tables place retry counts around this value: a row with 4 attempts is still selected,
// while rows with 5 or 8 are not.
constexpr int kRetryLimit = 5;

// Keeps the order of the records, so comparing the result checks sorting as well as selection. A
// record without an id yields an empty text instead of shortening the list.
QStringList documentIDs(const QList<CacheRecord>& records)
{
    QStringList ids;
    for (const CacheRecord& record : records)
        ids << record.value("documentid").value_or(QVariant()).toString();
    return ids;
}

// Built from the enumeration, so an attribute added there enters the key expectations below
// without an edit here.
QStringList allAttributeNames()
{
    QStringList names;
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>())
        names << rawValue(attribute);
    return names;
}

class PersistentControllerQueries : public PersistentStoreTest {
protected:
    // The limit is written and the configuration loaded before the store fixture starts, so the
    // tests' first retry query already works with kRetryLimit.
    void SetUp() override
    {
        ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", kRetryLimit}});
        Global::Config();
        PersistentStoreTest::SetUp();
    }
};

// Who turns a checked-out document into a failure that waits for its retry.
struct Changer {
    const char* name;
    // Must have finished its change by the time it returns, because the test asks for the new
    // answers on the next line.
    std::function<void(const QString& documentID)> fail;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter by its name instead
// of as raw bytes.
void PrintTo(const Changer& changer, std::ostream* out)
{
    *out << changer.name;
}

// The assertion returns from this function only. The calling test goes on, but is still marked as
// failed.
void failHere(const QString& documentID)
{
    ASSERT_TRUE(PersistentController::updatePersistent(documentID, {{"currentstatus", "Temporary failure"}}));
}

// The same update is made three ways: on the asking thread, on a thread joined before returning,
// and by a separate process that is waited for.
const Changer kChangers[] = {
    {"ThisThread", failHere},
    {"AnotherThread", [](const QString& documentID) { std::thread(failHere, documentID).join(); }},
    {"AnotherProgram",
     [](const QString& documentID) {
         // The other program gets plain SQL and the store's path, so nothing in this process's
         // controller takes part in the change or could hear of it directly.
         CorvaneTest::TestProcess program(
             CorvaneTest::builtProgram("corvane-store-holder"),
             {"change", PersistentStore::path(),
              QStringLiteral("UPDATE CheckOutFiles SET currentstatus = 'Temporary failure' WHERE documentid = '%1'")
                  .arg(documentID)});
         // Waiting for the exit puts the change before the next query. The exit code is checked
         // too, since a failed statement would otherwise look like an outdated answer.
         ASSERT_TRUE(program.waitForExit(30s));
         EXPECT_EQ(program.exitCode(), 0) << program.standardError().toStdString();
     }},
};

// Joins the store fixture with the parameter, so each changer runs as a test of its own on a fresh
// set-up.
class PersistentControllerAnswersAfterAChange : public PersistentControllerQueries,
                                                public testing::WithParamInterface<Changer> {};

}  // namespace

// The retries and the failure count are asked for again and again while the store stays as it was; the answer
// they give must follow a change, whichever connection made it.
TEST_P(PersistentControllerAnswersAfterAChange, FollowsAChangeByAnyConnection)
{
    save(checkedOut("LIB!1.1", {{"currentstatus", "Temporary failure"}}));
    save(checkedOut("LIB!2.1"));
    save(checkedOut("LIB!3.1"));
    // The second round repeats both questions with nothing changed in between, so an answer kept
    // from the first round has to be as good as a fresh one.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(documentIDs(PersistentController::getRetryItems().data), QStringList{"LIB!1.1"});
        EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 1);
    }

    GetParam().fail("LIB!2.1");
    EXPECT_EQ(documentIDs(PersistentController::getRetryItems().data), (QStringList{"LIB!1.1", "LIB!2.1"}));
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 2);

    // A second change, once the changed answer has been given.
    GetParam().fail("LIB!3.1");
    // The count comes before the retries here, the reverse of the step above, so neither query can
    // lean on the other having noticed the change first.
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 3);
    EXPECT_EQ(documentIDs(PersistentController::getRetryItems().data),
              (QStringList{"LIB!1.1", "LIB!2.1", "LIB!3.1"}));
}

// The generated name becomes the last part of the test's name, as in
// FollowsAChangeByAnyConnection/AnotherThread, so names may hold only letters and digits here.
INSTANTIATE_TEST_SUITE_P(By, PersistentControllerAnswersAfterAChange, testing::ValuesIn(kChangers),
                         [](const testing::TestParamInfo<Changer>& info) { return std::string(info.param.name); });

// A row is selected when its status is "Queued" or "Temporary failure", its count is below the
// limit, its server is the current one, and its user matches or no user is set. Most cases break
// just one of these conditions.
TEST_F(PersistentControllerQueries, RetrySelectionKeepsToStatusLimitServerAndUser)
{
    struct Case {
        const char* status;
        int retrycount;
        const char* server;
        const char* user;
        bool withUser;     // selected while jdoe is signed in
        bool withoutUser;  // selected while no user id is set
    };
    // Store order interleaves the statuses, so the sort by status shows.
    const Case cases[] = {
        {"Temporary failure", 0, "dms.example.com", "jdoe", true, true},
        {"Queued", 0, "dms.example.com", "jdoe", true, true},
        {"Temporary failure", kRetryLimit - 1, "dms.example.com", "jdoe", true, true},
        {"Temporary failure", kRetryLimit, "dms.example.com", "jdoe", false, false},
        {"Queued", kRetryLimit + 3, "dms.example.com", "jdoe", false, false},
        {"Queued", 2, "dms.example.com", "jdoe", true, true},
        {"Permanent failure", 0, "dms.example.com", "jdoe", false, false},
        {"Success", 0, "dms.example.com", "jdoe", false, false},
        {"Discard", 0, "dms.example.com", "jdoe", false, false},
        {"Failed due To Unauthorization", 0, "dms.example.com", "jdoe", false, false},
        {"Queued", 0, "other.example.com", "jdoe", false, false},
        {"Queued", 0, "dms.example.com", "asmith", false, true},
        {"Temporary failure", 1, "dms.example.com", "asmith", false, true},
    };
    // Queued and temporary rows are collected apart because the answer is sorted by status:
    // joining the lists puts "Queued" before "Temporary failure" and keeps the order of saving
    // within each.
    QStringList queuedWithUser, temporaryWithUser, queuedWithout, temporaryWithout;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        // Ids count down while rows are saved, from LIB!100.1 to LIB!88.1, so an answer sorted by
        // id instead of by storage order would not match.
        const QString id = QStringLiteral("LIB!%1.1").arg(100 - i);
        save(checkedOut(id, {{"currentstatus", c.status}, {"retrycount", c.retrycount}, {"server", c.server},
                             {"userid", c.user}}));
        // Converted to QString because the field is a char pointer, and comparing it directly
        // would compare addresses instead of text.
        const bool queued = QString(c.status) == "Queued";
        if (c.withUser)
            (queued ? queuedWithUser : temporaryWithUser) << id;
        if (c.withoutUser)
            (queued ? queuedWithout : temporaryWithout) << id;
    }

    // With jdoe signed in the expected order is LIB!99.1, LIB!95.1 (queued), then LIB!100.1,
    // LIB!98.1 (temporary).
    const PersistentRecords withUser = PersistentController::getRetryItems();
    EXPECT_TRUE(withUser.status);
    EXPECT_EQ(documentIDs(withUser.data), queuedWithUser + temporaryWithUser);

    // An empty user lifts the user condition but not the server condition: asmith's LIB!89.1 and
    // LIB!88.1 join their status groups, while LIB!90.1 on the other server stays out.
    signIn(Server, QString());
    const PersistentRecords withoutUser = PersistentController::getRetryItems();
    EXPECT_TRUE(withoutUser.status);
    EXPECT_EQ(documentIDs(withoutUser.data), queuedWithout + temporaryWithout);
}

// A check-in cut off between two server calls is retried whatever status its last call left, once, in the
// same order as the others: by status (none first), then as stored.
TEST_F(PersistentControllerQueries, RetrySelectionTakesUnfinishedCheckInsOnceInStatusOrder)
{
    struct Case {
        const char* status;  // none: the row has no status
        // Whether the row also gets a journal entry, which marks its check-in as unfinished.
        bool journaled;
        int retrycount;
        const char* user;
        bool selected;
    };
    // A journal entry lets in rows whose status alone would keep them out, such as "Success",
    // "Discard" or none. It does not override "Permanent failure", the retry limit or the user.
    // Journaled rows that are also queued or temporary failures meet both conditions and must
    // still appear once.
    const Case cases[] = {
        {"Temporary failure", true, 0, "jdoe", true},
        {"Success", true, 0, "jdoe", true},
        {"Queued", false, 0, "jdoe", true},
        {"Discard", true, 0, "jdoe", true},
        {"Permanent failure", true, 0, "jdoe", false},
        {"Success", true, kRetryLimit, "jdoe", false},
        {"Success", true, 0, "asmith", false},
        {"Success", false, 0, "jdoe", false},
        {nullptr, true, 0, "jdoe", true},
        {"Queued", true, 1, "jdoe", true},
        {"Success", true, 2, "jdoe", true},
        {"Failed due To Unauthorization", true, 0, "jdoe", true},
        {"Temporary failure", false, 1, "jdoe", true},
        {"Discard", true, 3, "jdoe", true},
    };
    QList<std::pair<QString, QString>> expected;  // status, id, in the order of saving
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const QString id = QStringLiteral("LIB!%1.1").arg(100 - i);
        // For the case without a status the key is removed below instead of being set to an empty
        // text, so the row is saved with no value at all.
        QVariantMap data = checkedOut(id, {{"retrycount", c.retrycount}, {"userid", c.user}});
        if (c.status)
            data.insert("currentstatus", c.status);
        else
            data.remove("currentstatus");
        save(data);
        if (c.journaled) {
            // An entry with no values in it is enough for the row to count as unfinished.
            ASSERT_TRUE(CheckInJournal::record(id, {}));
        }
        // A missing status is entered as an empty text, which sorts before the others and so
        // matches the store's order of rows without a status first.
        if (c.selected)
            expected << std::pair{QString(c.status ? c.status : ""), id};
    }
    // A stable sort keeps the order of saving among equal statuses.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first.toUtf8() < b.first.toUtf8(); });
    // The cases give LIB!92.1 (none), 97 and 87 (Discard), 89 (Failed due To Unauthorization), 98
    // and 91 (Queued), 99 and 90 (Success), 100 and 88 (Temporary failure).
    QStringList expectedIDs;
    for (const auto& [status, id] : expected)
        expectedIDs << id;

    const PersistentRecords selected = PersistentController::getRetryItems();
    EXPECT_TRUE(selected.status);
    EXPECT_EQ(documentIDs(selected.data), expectedIDs);
}

// Tries each status with each access on a store holding just that row, then checks that the count
// also keeps to the server and user.
TEST_F(PersistentControllerQueries, FailedCountTakesFailuresOfWritableDocumentsOnly)
{
    const QStringList statuses{"Permanent failure", "Temporary failure", "Queued", "Success", "Discard",
                               "Failed due To Unauthorization"};
    // The empty text stands for a row without a permission: the loop removes the key for it, and
    // such a row must not count.
    const QStringList accesses{"full_access", "read_write", "read", "no_access", "change_security", ""};
    // Done before the loop, which compares the count held by FailedFilesCounter as well as the one
    // the query returns.
    PersistentController::installPorts();
    int row = 0;
    for (const QString& status : statuses) {
        for (const QString& access : accesses) {
            const QString id = QStringLiteral("LIB!%1.1").arg(++row);
            QVariantMap data = checkedOut(id, {{"currentstatus", status}});
            if (access.isEmpty())
                data.remove("accesspermission");
            else
                data.insert("accesspermission", access);
            save(data);
            // The leading space matters little to the two failure statuses, but "Failed due To
            // Unauthorization" does not end this way and stays out. Two statuses with two writable
            // accesses make 4 counting pairs out of 36.
            const bool counts = status.endsWith(" failure") && (access == "full_access" || access == "read_write");
            EXPECT_EQ(PersistentController::fetchFailedFilesCount(), counts ? 1 : 0) << status.toStdString() << " / "
                                                                                     << access.toStdString();
            EXPECT_EQ(FailedFilesCounter::currentCount(), counts ? 1 : 0);
            // The row goes before the next pair is saved, so each count can only be 0 or 1 and
            // speaks for one pair alone.
            ASSERT_TRUE(PersistentController::deleteRecord(id));
        }
    }

    save(checkedOut("LIB!900.1", {{"currentstatus", "Permanent failure"}, {"server", "other.example.com"}}));
    save(checkedOut("LIB!901.1", {{"currentstatus", "Permanent failure"}, {"userid", "asmith"}}));
    save(checkedOut("LIB!902.1", {{"currentstatus", "Temporary failure"}}));
    // Only LIB!902.1 has both the current server and the current user. Without a user below,
    // LIB!901.1 joins it, and LIB!900.1 is still left out for its server.
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 1);
    signIn(Server, QString());
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 2);
}

// When an update changes the state or the status, the old value moves to the matching previous
// field. The two pairs move independently of each other.
TEST_F(PersistentControllerQueries, StateAndStatusWalkKeepTheirPreviousValues)
{
    struct Step {
        QVariantMap update;
        const char* currentstate;
        const char* previousstate;  // nullptr: no value
        const char* currentstatus;
        const char* previousstatus;
    };
    // The steps build on one another. The third sets neither state nor status, so both previous
    // values must stay, and the fourth moves only the status, leaving "replacingOriginalFile" as
    // the previous state.
    const Step steps[] = {
        {{{"currentstate", "replacingOriginalFile"}}, "replacingOriginalFile", "checkinStarted", "Queued", nullptr},
        {{{"currentstate", "replacedOriginal"}, {"currentstatus", "Success"}},
         "replacedOriginal", "replacingOriginalFile", "Success", "Queued"},
        {{{"retrycount", 3}, {"failedmessage", "later"}}, "replacedOriginal", "replacingOriginalFile", "Success", "Queued"},
        {{{"currentstatus", "Temporary failure"}}, "replacedOriginal", "replacingOriginalFile", "Temporary failure",
         "Success"},
    };
    save(checkedOut("LIB!1.1", {{"currentstate", "checkinStarted"}, {"currentstatus", "Queued"}}));
    const auto text = [](PersistentAttribute attribute) {
        return PersistentController::GetState("LIB!1.1", attribute).toString();
    };
    for (const Step& step : steps) {
        PersistentController::updatePersistent("LIB!1.1", step.update);
        EXPECT_EQ(text(PersistentAttribute::currentstate), step.currentstate);
        // A null pointer in the table is compared as an empty text, because that is what the
        // look-up gives for an attribute without a value.
        EXPECT_EQ(text(PersistentAttribute::previousstate), QString(step.previousstate ? step.previousstate : ""));
        EXPECT_EQ(text(PersistentAttribute::currentstatus), step.currentstatus);
        EXPECT_EQ(text(PersistentAttribute::previousstatus), QString(step.previousstatus ? step.previousstatus : ""));
    }
    // Set in the third step and left alone by the fourth, so an update must keep the fields it
    // does not name.
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::retrycount), QVariant(qint64(3)));

    // A record without a state gets one; there is nothing to move.
    QVariantMap stateless = checkedOut("LIB!2.1");
    // Removed so that the row is saved with no state, leaving the first update without an old
    // value to move.
    stateless.remove("currentstate");
    save(stateless);
    PersistentController::updatePersistent("LIB!2.1", {{"currentstate", "checkinStarted"}});
    EXPECT_EQ(PersistentController::GetState("LIB!2.1", PersistentAttribute::currentstate), QVariant("checkinStarted"));
    EXPECT_EQ(PersistentController::GetState("LIB!2.1", PersistentAttribute::previousstate), QVariant(QString()));

    // No record: nothing happens.
    PersistentController::updatePersistent("LIB!404.1", {{"currentstate", "checkin"}});
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!404.1"));
}

TEST_F(PersistentControllerQueries, GetStateGivesEachAttributeWithItsType)
{
    // The 123 milliseconds at the end would be lost if the date were stored in whole seconds.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1734567890123, Qt::UTC);
    save(checkedOut("LIB!7.2", {{"lastModifiedDate", modified}, {"filesize", quint64(4096)}, {"mappingcode", -42}}));

    struct Case {
        const char* docid;
        PersistentAttribute attribute;
        QVariant expected;
    };
    // Types follow the attribute, not the value saved: a file size written as an unsigned integer
    // comes back as a double, and counts come back as 64-bit integers. An attribute without a
    // value gives an empty text, even createDate, and so does retrycount for LIB!8.1, which was
    // not saved.
    const Case cases[] = {
        {"LIB!7.2", PersistentAttribute::documentname, QString("Report LIB!7.2")},
        {"LIB!7.2", PersistentAttribute::failedmessage, QString()},
        {"LIB!7.2", PersistentAttribute::createDate, QString()},
        {"LIB!7.2", PersistentAttribute::lastModifiedDate, modified},
        {"LIB!7.2", PersistentAttribute::filesize, 4096.0},
        {"LIB!7.2", PersistentAttribute::mappingcode, qint64(-42)},
        {"LIB!7.2", PersistentAttribute::retrycount, qint64(0)},
        {"LIB!7.2", PersistentAttribute::application, QString()},
        {"LIB!8.1", PersistentAttribute::documentname, QString()},
        {"LIB!8.1", PersistentAttribute::retrycount, QString()},
    };
    // Logging starts after the row is saved, so the captured lines come from the look-ups below.
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    for (const Case& c : cases) {
        const QVariant value = PersistentController::GetState(c.docid, c.attribute);
        // Checked apart from the value because QVariant treats numbers of different types as
        // equal: 4096.0 would pass as an integer 4096.
        EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.docid << " " << rawValue(c.attribute).toStdString();
        EXPECT_EQ(value, c.expected) << c.docid << " " << rawValue(c.attribute).toStdString();
    }
    // The records found are printed, with an empty tag; none for an id that names none.
    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    // The pattern excludes line breaks, so the level, the empty tag, the message and the id must
    // stand on one log line.
    EXPECT_TRUE(logged.contains(QRegularExpression(R"(<INFO> <> [^\n]*: "GetState items: \[\{[^\n]*LIB!7\.2)")))
        << logged.toStdString();
    // The empty list comes from the look-ups of LIB!8.1, which find no record.
    EXPECT_TRUE(logged.contains(QRegularExpression(R"(<INFO> <> [^\n]*: "GetState items: \[\]")")));
}

// Whole records and single values are read by different roads; both give every kind as it was written.
TEST_F(PersistentControllerQueries, WholeRecordsGiveEveryAttributeAsItsLookUpDoes)
{
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1734567890123, Qt::UTC);
    // Holds two-byte, three-byte and four-byte UTF-8 characters and quotation marks, so a
    // conversion or quoting error on either road would change it.
    const QString name = QString::fromUtf8("Bericht über € 📄 \"1\"");
    // The queued status with 3 attempts, below the limit of 5, is what makes the retry query
    // return this row as a whole record. The size has a fraction, so reading it as an integer
    // would show.
    save(checkedOut("LIB!12.1", {{"currentstatus", "Queued"},
                                 {"documentname", name},
                                 {"lastModifiedDate", modified},
                                 {"filesize", 1536.25},
                                 {"mappingcode", -42},
                                 {"retrycount", 3}}));

    const PersistentRecords retry = PersistentController::getRetryItems();
    ASSERT_EQ(retry.data.size(), 1);
    const CacheRecord record = retry.data.first();
    EXPECT_EQ(record.value("documentname"), QVariant(name));
    EXPECT_EQ(record.value("lastModifiedDate"), QVariant(modified));
    EXPECT_EQ(record.value("filesize"), QVariant(1536.25));
    // Covers every attribute, including those the row has no value for, so the two ways of reading
    // cannot drift apart in type or value.
    for (const PersistentAttribute attribute : allCases<PersistentAttribute>()) {
        const std::optional<QVariant> whole = record.value(rawValue(attribute));
        const QVariant single = PersistentController::GetState("LIB!12.1", attribute);
        // A look-up gives an empty text for an attribute without a value.
        const QVariant expected = whole.value_or(QVariant(QString()));
        EXPECT_EQ(expected.metaType(), single.metaType()) << rawValue(attribute).toStdString();
        EXPECT_EQ(expected, single) << rawValue(attribute).toStdString();
    }
}

TEST_F(PersistentControllerQueries, RecordAndListingDictionariesHaveTheirKeys)
{
    const QString path = makeFile("Documents/Corvane/Report.docx");
    save(checkedOut("LIB!9.3", {{"currentstatus", "Queued"}, {"fullfilepath", path}, {"application", "Word"}}));

    const PersistentRecords retry = PersistentController::getRetryItems();
    ASSERT_EQ(retry.data.size(), 1);
    const CacheRecord record = retry.data.first();
    // Attributes without a value still have their key in a whole record. The keys come back
    // sorted, so the expected names are sorted as well.
    EXPECT_EQ(record.keys(), [] { QStringList names = allAttributeNames(); names.sort(); return names; }());
    // The fallback tells two cases apart: a key that is present without a value gives nullopt,
    // while an absent key would give "missing".
    EXPECT_EQ(record.value("failedmessage", QVariant("missing")), std::nullopt);
    EXPECT_EQ(record.value("application", QVariant("missing")), std::nullopt);
    EXPECT_EQ(record.value("docid"), QVariant("9"));

    const PersistentRecords listing = PersistentController::retrieve();
    ASSERT_EQ(listing.data.size(), 1);
    const CacheRecord entry = listing.data.first();
    // The listing differs from a whole record in four keys: application is left out, and docid,
    // database and documentname appear as id, db and document. Sorting comes after the renaming
    // because the new names take other places.
    QStringList expected = allAttributeNames();
    expected.removeAll("application");
    expected.replace(expected.indexOf("docid"), "id");
    expected.replace(expected.indexOf("database"), "db");
    expected.replace(expected.indexOf("documentname"), "document");
    expected.sort();
    EXPECT_EQ(entry.keys(), expected);
    EXPECT_EQ(entry.value("id"), QVariant("9"));
    EXPECT_EQ(entry.value("db"), QVariant("LIB"));
    EXPECT_EQ(entry.value("document"), QVariant("Report LIB!9.3"));
    EXPECT_EQ(entry.value("failedmessage", QVariant("missing")), std::nullopt);
    EXPECT_EQ(entry.value("retrycount"), QVariant(qint64(0)));
}

// The wanted values are matched as a set, and the rows are further limited to the current server
// and user, as for the retries.
TEST_F(PersistentControllerQueries, RecordsForAnAttributeKeepToTheCurrentOwner)
{
    save(checkedOut("LIB!1.1", {{"currentstatus", "Permanent failure"}}));
    save(checkedOut("LIB!2.1", {{"currentstatus", "Success"}}));
    save(checkedOut("LIB!3.1", {{"currentstatus", "Temporary failure"}}));
    save(checkedOut("LIB!4.1", {{"currentstatus", "Temporary failure"}, {"server", "other.example.com"}}));
    save(checkedOut("LIB!5.1", {{"currentstatus", "Permanent failure"}, {"userid", "asmith"}}));

    const PersistentRecords failed =
        PersistentController::getAllRecordsFor("currentstatus", {"Permanent failure", "Temporary failure"});
    EXPECT_TRUE(failed.status);
    EXPECT_EQ(documentIDs(failed.data), (QStringList{"LIB!1.1", "LIB!3.1"}));

    // An empty set of values matches no row, yet the query succeeds: status tells a failed read
    // from an answer with nothing in it.
    const PersistentRecords none = PersistentController::getAllRecordsFor("currentstatus", {});
    EXPECT_TRUE(none.status);
    EXPECT_TRUE(none.data.isEmpty());

    // Without a user asmith's LIB!5.1 is found too. LIB!3.1 is missing only because its status is
    // not asked for this time.
    signIn(Server, QString());
    EXPECT_EQ(documentIDs(PersistentController::getAllRecordsFor("currentstatus", {"Permanent failure"}).data),
              (QStringList{"LIB!1.1", "LIB!5.1"}));
}

TEST_F(PersistentControllerQueries, LookupsByIdAndPathAreExact)
{
    const QString path = makeFile("Documents/Corvane/Plan.docx");
    // The row belongs to another server and user and is still found below, so these look-ups do
    // not filter by owner.
    save(checkedOut("LIB!1.1", {{"fullfilepath", path}, {"server", "other.example.com"}, {"userid", "asmith"}}));

    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("lib!1.1"));
    // LIB!1.1 is the beginning of this id, so a match by prefix would wrongly find it.
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!1.10"));
    EXPECT_TRUE(PersistentController::doPathExistsInCache(path));
    EXPECT_FALSE(PersistentController::doPathExistsInCache(path.toUpper()));
    EXPECT_FALSE(PersistentController::doPathExistsInCache(path + "/"));
    // The folder holding the file is no match either, only the full path as it was saved.
    EXPECT_FALSE(PersistentController::doPathExistsInCache(QFileInfo(path).absolutePath()));
}

TEST_F(PersistentControllerQueries, DeletingAllRecordsEmptiesTheStore)
{
    // Called first with no rows saved, so clearing an empty store must leave it usable for the
    // saves that follow.
    PersistentController::deleteAllRecords();
    save(checkedOut("LIB!1.1"));
    save(checkedOut("LIB!2.1"));
    PersistentController::deleteAllRecords();
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!2.1"));
    // Deleting an id that is already gone counts as success.
    EXPECT_TRUE(PersistentController::deleteRecord("LIB!1.1"));
    EXPECT_EQ(PersistentController::undoManager(), nullptr);
}

// The watcher's retry pass changes the rows it tries, and the agent counts its badge after every change: after
// each change, by this thread or another connection, of a row in the answers or outside them, both answers are
// the ones a thread that never asked before reads.
TEST_F(PersistentControllerQueries, RetriesAndFailureCountAfterEachChangeAreThoseOfAFreshRead)
{
    // Gives LIB!1.1, 4.1 and 7.1 "Queued", 2.1, 5.1 and 8.1 "Permanent failure", and 3.1 and 6.1
    // "Temporary failure". At the start five rows are due for a retry and five count as failures,
    // with 3.1 and 6.1 in both answers.
    for (int i = 1; i <= 8; ++i) {
        const char* status = i % 3 == 0 ? "Temporary failure" : i % 3 == 1 ? "Queued" : "Permanent failure";
        save(checkedOut(QString("LIB!%1.1").arg(i), {{"currentstatus", status}}));
    }
    // Returns the change to be made later. It captures by copy, since the arguments are gone by
    // the time the loop below runs it.
    const auto update = [](const char* id, const QVariantMap& values) {
        return [=] { ASSERT_TRUE(PersistentController::updatePersistent(id, values)); };
    };
    // Writes through PersistentStore on a thread of its own, past the controller's update method,
    // and joins so that the change is complete before the next question.
    const auto elsewhere = [](const char* id, const char* assignment) {
        return [=] {
            std::thread([=] { ASSERT_TRUE(PersistentStore::write([&](QSqlDatabase& database) {
                QSqlQuery query(database);
                return PersistentStore::run(
                    query, QString("UPDATE CheckOutFiles SET %1 WHERE documentid = ?").arg(assignment), {id});
            }).ok); }).join();
        };
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // Applied in this order to one store, so each change starts from the rows the earlier ones
    // left. For example, LIB!1.1 moves from the queued group to the temporary one after its file
    // size was changed.
    const Change changes[] = {
        {"a retried row's other value", update("LIB!1.1", {{"filesize", 99.0}})},
        {"a retried row's count", update("LIB!3.1", {{"retrycount", 1}})},
        {"a row outside both", update("LIB!2.1", {{"filesize", 7.0}})},
        {"a retried row past the limit", update("LIB!4.1", {{"retrycount", kRetryLimit}})},
        {"a retried row to another status", update("LIB!1.1", {{"currentstatus", "Temporary failure"}})},
        {"a failure to none", update("LIB!5.1", {{"currentstatus", "Success"}})},
        {"a row to a failure", update("LIB!2.1", {{"currentstatus", "Temporary failure"}})},
        {"a failure the user may only read", update("LIB!3.1", {{"accesspermission", "read"}})},
        {"a new row", [this] { save(checkedOut("LIB!9.1", {{"currentstatus", "Queued"}})); }},
        {"a row gone", [] { ASSERT_TRUE(PersistentController::deleteRecord("LIB!6.1")); }},
        {"a journal's entry", [] { ASSERT_TRUE(CheckInJournal::record("LIB!2.1", {})); }},
        {"a row by another connection", elsewhere("LIB!7.1", "retrycount = 2, currentstatus = 'Queued'")},
        {"many rows", [] {
             // The count alternates between 0 and 1 and ends at 1 after round 299, so the row
             // finally differs from how it was saved.
             for (int round = 0; round < 300; ++round)
                 PersistentController::updatePersistent("LIB!8.1", {{"retrycount", round % 2}});
         }},
        {"every row at once", [] { PersistentController::deleteAllRecords(); }},
    };
    for (const Change& change : changes) {
        // Asked once before the change, so that there is an answer to keep.
        PersistentController::getRetryItems();
        PersistentController::fetchFailedFilesCount();
        change.make();
        // Asked on this thread before the fresh read runs, so the fresh read cannot be what brings
        // these answers up to date.
        const PersistentRecords retries = PersistentController::getRetryItems();
        const std::int64_t count = PersistentController::fetchFailedFilesCount();
        PersistentRecords freshRetries;
        // A value no count can have, so a fresh read that did not happen would not pass as a count
        // of zero.
        std::int64_t freshCount = -1;
        // A new thread has no earlier answer to fall back on. Joining it makes its results ready
        // for the comparison.
        std::thread([&] {
            freshRetries = PersistentController::getRetryItems();
            freshCount = PersistentController::fetchFailedFilesCount();
        }).join();
        EXPECT_TRUE(retries.status) << change.name;
        // Compares whole records, since a change such as a new file size leaves the list of ids as
        // it was.
        EXPECT_EQ(retries.data, freshRetries.data) << change.name << ": " << documentIDs(retries.data).join(' ').toStdString()
                                                   << " / " << documentIDs(freshRetries.data).join(' ').toStdString();
        EXPECT_EQ(count, freshCount) << change.name;
    }
}
