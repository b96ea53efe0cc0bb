/*
 * These tests check that values come back from the store as they went in, and that what does not
 * fit is refused. Values enter through save, Save or updatePersistent and are read back with
 * GetState, while DirectReader counts rows without going through the controller. Further tests
 * cover saving a known document id, a save that fails on a lock, equal answers with logging on and
 * off, and the switch that keeps unit test runs from storing anything.
 */
#include "Engine/PersistentController.h"

#include "Engine/StoreFixture.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>

using namespace StoreFixture;

namespace {

using PersistentControllerValues = PersistentStoreTest;

// toString also turns an invalid variant into an empty text, so an empty result does not tell a
// missing value from an empty one.
QString text(const QString& docid, PersistentAttribute attribute)
{
    return PersistentController::GetState(docid, attribute).toString();
}

}  // namespace

// The texts hold what has a meaning in SQL: quotes that end a literal, comment marks, a second
// statement and the wildcards of LIKE. Each has to work as an id, part of a path, a name and a
// search value, which holds only if it is treated as plain data.
TEST_F(PersistentControllerValues, OutsideTextsAreStoredFoundAndDeletedExactly)
{
    const QString awkward[] = {
        "it's", "say \"hi\"", "a; DROP TABLE \"CheckOutFiles\"", "x' OR '1'='1", "-- comment", "100%", "under_score",
        "back\\slash", "Grüße 日本語", "tab\tand\nnewline",
    };
    // A bystander that must outlive each deletion below: pasted into a DELETE, a text such as x'
    // OR '1'='1 would match this record too.
    save(checkedOut("LIB!1.1"));
    for (const QString& value : awkward) {
        const QString id = "LIB!" + value + ".1";
        const QString path = makeFile("Documents/Corvane/" + QString(value).replace('/', '_') + "/file.txt");
        save(checkedOut(id, {{"fullfilepath", path}, {"documentname", value}}));
        EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(id)) << value.toStdString();
        EXPECT_TRUE(PersistentController::doPathExistsInCache(path)) << value.toStdString();
        EXPECT_EQ(text(id, PersistentAttribute::documentname), value);
        EXPECT_EQ(text(id, PersistentAttribute::fullfilepath), path);

        PersistentController::updatePersistent(id, {{"failedmessage", value}});
        EXPECT_EQ(text(id, PersistentAttribute::failedmessage), value);
        EXPECT_EQ(PersistentController::getAllRecordsFor("failedmessage", {value}).data.size(), 1);

        ASSERT_TRUE(PersistentController::deleteRecord(id));
        EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(id)) << value.toStdString();
        EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!1.1")) << value.toStdString();
    }
    // Wildcards of LIKE match nothing but themselves.
    save(checkedOut("LIB!1%.1"));
    // This id would be found if the stored LIB!1%.1 were used as a pattern; the one below would be
    // found if the searched id were, with _ standing for the 1 of LIB!1.1.
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!1x.1"));
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!_.1"));
}

TEST_F(PersistentControllerValues, AnAttributeNameThatIsNoAttributeIsRefused)
{
    save(checkedOut("LIB!1.1", {{"currentstate", "checkout"}}));
    save(checkedOut("LIB!2.1", {{"currentstate", "opened"}}));
    // Pasted into an UPDATE as a column name, this would set currentstate to x and turn the rest,
    // with its WHERE, into a comment. That would change all records, so LIB!2.1 is checked as
    // well.
    const QString injected = "currentstate = 'x' --";

    PersistentController::updatePersistent("LIB!1.1", {{injected, "y"}});
    const PersistentRecords found = PersistentController::getAllRecordsFor(injected, {"checkout"});
    // A refused name gives a false status, which sets it apart from a search that finds nothing.
    // Names are matched by case, so CurrentState is refused too.
    EXPECT_FALSE(found.status);
    EXPECT_TRUE(found.data.isEmpty());
    EXPECT_FALSE(PersistentController::getAllRecordsFor("CurrentState", {"checkout"}).status);

    EXPECT_EQ(text("LIB!1.1", PersistentAttribute::currentstate), "checkout");
    EXPECT_EQ(text("LIB!2.1", PersistentAttribute::currentstate), "opened");
    EXPECT_EQ(text("LIB!1.1", PersistentAttribute::previousstate), "");
}

TEST_F(PersistentControllerValues, AValueOfTheWrongKindIsNotWritten)
{
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    save(checkedOut("LIB!1.1", {{"lastModifiedDate", modified}, {"retrycount", 2}, {"failedmessage", "kept"}}));
    struct Case {
        const char* attribute;
        QVariant value;
        QVariant kept;
    };
    // The last column is what must still be stored after the attempt. A bool is refused for a
    // number although it could be converted, and so are an invalid date and the text "12" for a
    // real. The largest 64-bit signed integer is about 9.22e18, so 1e19 and the largest unsigned
    // value lie beyond it.
    const Case cases[] = {
        {"retrycount", QString("three"), qint64(2)},
        {"retrycount", true, qint64(2)},
        {"lastModifiedDate", QString("yesterday"), modified},
        {"lastModifiedDate", QDateTime(), modified},
        {"failedmessage", 5, QString("kept")},
        {"failedmessage", QVariant(), QString("kept")},
        {"filesize", QString("12"), 1234.0},
        // Beyond the 64-bit integers a number has no integer value.
        {"retrycount", 1e19, qint64(2)},
        {"retrycount", -1e19, qint64(2)},
        {"retrycount", std::numeric_limits<quint64>::max(), qint64(2)},
    };
    for (const Case& c : cases) {
        const PersistentAttribute attribute = *fromRawValue<PersistentAttribute>(QString(c.attribute));
        PersistentController::updatePersistent("LIB!1.1", {{c.attribute, c.value}, {"lastaction", "checkin"}});
        EXPECT_EQ(PersistentController::GetState("LIB!1.1", attribute), c.kept) << c.attribute;
        // The other pair of the call is written all the same.
        EXPECT_EQ(text("LIB!1.1", PersistentAttribute::lastaction), "checkin");
        // Puts the second attribute back, so that its check in the next round cannot pass on a
        // value left from this one.
        PersistentController::updatePersistent("LIB!1.1", {{"lastaction", "open"}});
    }

    // Numbers of any width fit the number attributes.
    PersistentController::updatePersistent(
        "LIB!1.1", {{"retrycount", quint64(7)}, {"processid", -1}, {"filesize", 10.5}, {"mappingcode", 3.0}});
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::retrycount), QVariant(qint64(7)));
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::processid), QVariant(qint64(-1)));
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::filesize), QVariant(10.5));
    // 3.0 has no fraction, so the whole-number attribute takes it and gives it back as the integer
    // 3.
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::mappingcode), QVariant(qint64(3)));
}

// At Info the look-up takes its value from the records it prints; without logging it reads the one column.
TEST_F(PersistentControllerValues, AtInfoGivesEveryAttributeAsWithLoggingOff)
{
    save(checkedOut("LIB!1.1", {{"createDate", QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 987), Qt::UTC)},
                                {"filesize", 10.5},
                                {"retrycount", 7}}));
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    // LIB!2.1 is never saved, so the second round compares the answers for a document without a
    // record.
    for (const QString& docid : {QString("LIB!1.1"), QString("LIB!2.1")}) {
        for (const PersistentAttribute attribute : allCases<PersistentAttribute>()) {
            // The call with logging off comes first and gives the value to compare with. It must
            // also print nothing, or the counts below would be too high.
            Global::setLoggingEnabled(false);
            const QVariant quiet = PersistentController::GetState(docid, attribute);
            Global::setLoggingEnabled(true);
            Global::setLogLevel(LogLevel::Info);
            EXPECT_EQ(PersistentController::GetState(docid, attribute), quiet)
                << docid.toStdString() << " " << rawValue(attribute).toStdString();
        }
    }
    const QByteArray logged = CorvaneTest::loggedContent(logs);
    const auto attributes = qsizetype(allCases<PersistentAttribute>().size());
    // There is one logged call per attribute for each id, so each of the three messages appears
    // once per attribute: the first for the stored record, the other two for the missing one.
    EXPECT_EQ(logged.count("GetState items: [{"), attributes) << "the one record, printed at each call for it";
    EXPECT_EQ(logged.count("GetState items: []"), attributes);
    EXPECT_EQ(logged.count("End GetState return null"), attributes);
}

TEST_F(PersistentControllerValues, DatesReadBackAsTheSameMillisecond)
{
    // In Central European time the clocks skip this hour on that day. The test compares instants
    // and not clock times, so it holds in any zone.
    const QDateTime local = QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 987), Qt::LocalTime);
    // Five hours behind UTC, this is 04:59:59.001 on 1 January 2000 in UTC, so day, month and year
    // all change on the way into the store.
    const QDateTime offset = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 1), Qt::OffsetFromUTC, -5 * 3600);
    save(checkedOut("LIB!1.1", {{"createDate", local}, {"lastModifiedDate", offset}}));
    const QDateTime created = PersistentController::GetState("LIB!1.1", PersistentAttribute::createDate).toDateTime();
    const QDateTime modified =
        PersistentController::GetState("LIB!1.1", PersistentAttribute::lastModifiedDate).toDateTime();
    EXPECT_EQ(created.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_EQ(modified.toMSecsSinceEpoch(), offset.toMSecsSinceEpoch());
    // The zone a date was given in is not kept: a local time comes back in UTC.
    EXPECT_EQ(created.timeSpec(), Qt::UTC);
}

TEST_F(PersistentControllerValues, SaveInsertsOnlyANewDocumentID)
{
    save(checkedOut("LIB!1.1", {{"documentname", "first"}}));
    // Saving a known id reports success but changes nothing. The id alone decides, so another
    // server or user in the call below does not make a second record.
    EXPECT_TRUE(PersistentController::Save(checkedOut("LIB!1.1", {{"documentname", "second"}})));
    EXPECT_TRUE(PersistentController::Save(
        checkedOut("LIB!1.1", {{"documentname", "third"}, {"server", "other.example.com"}, {"userid", "x"}})));
    EXPECT_EQ(text("LIB!1.1", PersistentAttribute::documentname), "first");
    EXPECT_EQ(text("LIB!1.1", PersistentAttribute::server), Server);
    EXPECT_EQ(DirectReader().scalar("SELECT COUNT(*) FROM \"CheckOutFiles\"").toInt(), 1);

    // Fields left out read back as an empty text or as zero of the attribute's own kind, 0.0 for a
    // real and 0 for an integer. The application given here is expected to read back empty too.
    save({{"documentid", "LIB!2.1"}, {"application", "Word"}});
    EXPECT_EQ(text("LIB!2.1", PersistentAttribute::server), "");
    EXPECT_EQ(text("LIB!2.1", PersistentAttribute::application), "");
    EXPECT_EQ(PersistentController::GetState("LIB!2.1", PersistentAttribute::filesize), QVariant(0.0));
    EXPECT_EQ(PersistentController::GetState("LIB!2.1", PersistentAttribute::processid), QVariant(qint64(0)));

    // Without a documentid, or with one that is a number and not a text, Save fails and adds no
    // row.
    EXPECT_FALSE(PersistentController::Save({{"docid", "3"}}));
    EXPECT_FALSE(PersistentController::Save({{"documentid", 3}}));
    EXPECT_EQ(DirectReader().scalar("SELECT COUNT(*) FROM \"CheckOutFiles\"").toInt(), 2);
}

TEST_F(PersistentControllerValues, AFailedSaveLeavesNothingForALaterCall)
{
    save(checkedOut("LIB!1.1"));
    {
        // Another program holds the write lock longer than the busy timeout.
        QSqlDatabase blocker = QSqlDatabase::addDatabase("QSQLITE", "blocker");
        blocker.setDatabaseName(primaryStoreFile());
        ASSERT_TRUE(blocker.open());
        QSqlQuery lock(blocker);
        // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so the Save
        // below has to wait until its timeout runs out and then fails.
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        EXPECT_FALSE(PersistentController::Save(checkedOut("LIB!2.1")));
        ASSERT_TRUE(lock.exec("ROLLBACK"));
        blocker.close();
    }
    QSqlDatabase::removeDatabase("blocker");

    // This write succeeds only if the failed save left no transaction in its way. The look-up of
    // LIB!2.1 then has to come before it is saved again, to show that the failed insert was not
    // stored along with this update.
    PersistentController::updatePersistent("LIB!1.1", {{"lastaction", "checkin"}});
    EXPECT_EQ(text("LIB!1.1", PersistentAttribute::lastaction), "checkin");
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!2.1"));
    save(checkedOut("LIB!2.1"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!2.1"));
}

// A plain TEST without the store fixture, which requires the UnitTest variable to be set. Save
// then reports success although nothing is stored, as the look-up after it shows.
TEST(PersistentControllerUnitTestSwitch, SaveStoresNothingInAUnitTestRun)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("UnitTest"));
    EXPECT_TRUE(PersistentController::Save(checkedOut("LIB!1.1")));
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
}
