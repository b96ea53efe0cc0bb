/*
 * These tests run PersistentController::retrieve against an SQLite store and check which records
 * it lists, which it clears, what it logs, and whether a listing after changes equals one made
 * afresh. Records go in through the fixture or through plain SQL on a second connection; listings
 * come back as PersistentRecords and are compared by document id or value by value. The last test
 * turns on what retrieve keeps from one call to the next, which forgetLastListing drops.
 */
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"

#include "Engine/StoreFixture.h"
#include "Support/LogCapture.h"
#include "Support/Unprivileged.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>

#include <sys/stat.h>

using namespace StoreFixture;

namespace {

using PersistentControllerRetrieve = PersistentStoreTest;

// A record without a document id gives an empty text instead of being left out, so the result has
// one entry per record, in the order of the listing.
QStringList listedIDs(const QList<CacheRecord>& listing)
{
    QStringList ids;
    for (const CacheRecord& entry : listing)
        ids << entry.value("documentid").value_or(QVariant()).toString();
    return ids;
}

// The same keys with values of the same kinds and the same values, a real to its last bit.
bool identical(const CacheRecord& a, const CacheRecord& b)
{
    // The key sets have to match first: value() of an absent key gives an empty optional, which
    // the loop could not tell from a key that is there without a value.
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const std::optional<QVariant>& other = b.value(it.key());
        // Two absent values are equal and one absent value is a difference; either way the code
        // below never dereferences an empty optional.
        if (!it.value() || !other) {
            if (it.value().has_value() != other.has_value())
                return false;
            continue;
        }
        // QVariant's == converts between number types, so a whole 2 and a real 2.0 would pass as
        // equal without this test of the type.
        if (it.value()->metaType() != other->metaType())
            return false;
        // Under ==, 0.0 equals -0.0 and a NaN differs from itself; comparing the bits tells the
        // first two apart and lets the same NaN match.
        const bool same = it.value()->metaType().id() == QMetaType::Double
            ? std::bit_cast<quint64>(it.value()->toDouble()) == std::bit_cast<quint64>(other->toDouble())
            : *it.value() == *other;
        if (!same)
            return false;
    }
    return true;
}

// Writes beside the store's own connections, as another program does.
void changeDirectly(const QString& statement)
{
    // The inner block ends the lives of the query and the database handle before removeDatabase,
    // which must not be called while either still uses the connection.
    const QString name = QStringLiteral("RetrieveTestWriter");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(PersistentStore::path());
        // If another connection holds the lock, the statement waits up to five seconds for it
        // instead of failing at once.
        database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

TEST_F(PersistentControllerRetrieve, ListsTheCurrentOwnersRecordsAndClearsThoseWhoseFileIsGone)
{
    const QString kept = makeFile("Documents/Corvane/kept.docx");
    const QString folder = makeFile("Documents/Corvane/folder/inner.txt");
    const QString gone = CorvaneTest::currentHome().home() + "/Documents/Corvane/gone.docx";
    // The system reports a path below a plain file with another error (ENOTDIR) than a missing
    // name (ENOENT); the record has to go in both cases.
    const QString underAFile = kept + "/child.txt";
    // The two flags differ for records of another owner: they are not listed, yet they stay in the
    // store.
    struct Row {
        const char* id;
        QVariantMap overrides;
        bool listed;
        bool stays;
    };
    // LIB!10.1 names a folder, which counts as present just as a file does. The last three differ
    // in server or user, or have no user, and must stay even where the file is gone. LIB!30.1 is
    // saved before LIB!10.1 but expected after it, so the listing does not follow the order of
    // saving.
    const Row rows[] = {
        {"LIB!30.1", {{"fullfilepath", kept}}, true, true},
        {"LIB!10.1", {{"fullfilepath", QFileInfo(folder).absolutePath()}}, true, true},
        {"LIB!20.1", {{"fullfilepath", gone}}, false, false},
        {"LIB!25.1", {{"fullfilepath", underAFile}}, false, false},
        {"LIB!26.1", {}, false, false},
        {"LIB!40.1", {{"fullfilepath", gone}, {"server", "other.example.com"}}, false, true},
        {"LIB!41.1", {{"fullfilepath", gone}, {"userid", "asmith"}}, false, true},
        {"LIB!42.1", {{"fullfilepath", kept}, {"userid", QVariant()}}, false, true},
    };
    for (const Row& row : rows)
        save(checkedOut(row.id, row.overrides));

    // Clearing is a side effect of this call, so the checks of what is still stored have to come
    // after it.
    const PersistentRecords listing = PersistentController::retrieve();
    EXPECT_TRUE(listing.status);
    EXPECT_EQ(listedIDs(listing.data), (QStringList{"LIB!10.1", "LIB!30.1"}));
    EXPECT_EQ(PersistentController::checkOutfilesTableData(), listing.data);
    for (const Row& row : rows)
        EXPECT_EQ(PersistentController::isDocumentIDExistsInCache(row.id), row.stays) << row.id;
}

// The agent lists at every refresh of its window, with logging at Info in the
// field: the log gets the count, not a printed record per record.
TEST_F(PersistentControllerRetrieve, AtInfoLogsACountInPlaceOfEachRecord)
{
    writeStore(primaryStoreFile(), 300, CorvaneTest::currentHome().home());
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);
    Global::setLogLevel(LogLevel::Info);

    const PersistentRecords listing = PersistentController::retrieve();

    EXPECT_TRUE(listing.status);
    EXPECT_EQ(listing.data.size(), 300);
    const QByteArray logged = CorvaneTest::loggedContent(logs);
    // One line for each of the 300 records would already pass this limit.
    EXPECT_LT(logged.count('\n'), 20) << logged.left(2000).toStdString();
    EXPECT_TRUE(logged.contains("retrieve-CacheData read 300 records: 300 listed, 0 to clear"));
    EXPECT_FALSE(logged.contains("LIB!7.1"));
}

// Without search permission on the folder, looking up the file fails with a permission error,
// which does not say that the file is gone, so its record must stay. A missing name in a readable
// folder does say so. The superuser passes over mode bits, hence the run as an ordinary user.
TEST_F(PersistentControllerRetrieve, AsAnOrdinaryUserKeepsARecordWhoseFolderItMayNotSearch)
{
    const QString hidden = makeFile("Documents/Corvane/locked/report.docx");
    const QString lockedFolder = QFileInfo(hidden).absolutePath();
    const QString gone = CorvaneTest::currentHome().home() + "/Documents/Corvane/gone.docx";
    ASSERT_EQ(::chmod(QFile::encodeName(lockedFolder).constData(), 0), 0);

    const bool ok = CorvaneTest::runAsUnprivilegedUser([&] {
        PersistentController::Save(checkedOut("LIB!1.1", {{"fullfilepath", hidden}}));
        PersistentController::Save(checkedOut("LIB!2.1", {{"fullfilepath", gone}}));
        const PersistentRecords listing = PersistentController::retrieve();
        const bool listed = listedIDs(listing.data) == QStringList{"LIB!1.1"};
        const bool kept = PersistentController::isDocumentIDExistsInCache("LIB!1.1");
        const bool cleared = !PersistentController::isDocumentIDExistsInCache("LIB!2.1");
        std::fprintf(stderr, "listed %d kept %d cleared %d\n", listed, kept, cleared);
        return listing.status && listed && kept && cleared;
    });
    ::chmod(QFile::encodeName(lockedFolder).constData(), 0700);
    EXPECT_TRUE(ok);
}

// The agent lists again at every refresh, mostly over records that stayed as they were: whatever changed since
// the last listing, by this program or another, the next one gives each record as a first listing would.
TEST_F(PersistentControllerRetrieve, AListingAfterChangesGivesEveryRecordAsAFirstListingDoes)
{
    // All the records share one existing file, so none is cleared and a difference can only come
    // from the changes.
    const QString file = makeFile("Documents/Corvane/report.docx");
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    for (int i = 10; i < 20; ++i)
        save(checkedOut(QString("LIB!%1.1").arg(i),
                        {{"fullfilepath", file}, {"failedmessage", "failed"}, {"lastModifiedDate", modified}}));
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // Nothing is written until the returned function is called. It captures by value because it
    // outlives the two reference parameters.
    const auto set = [](const QString& assignment, const QString& id) {
        return [=] { changeDirectly(QString("UPDATE CheckOutFiles SET %1 WHERE documentid = '%2'").arg(assignment, id)); };
    };
    // The changes add up from round to round: LIB!12.1 first gets a date one millisecond later,
    // then none. In text order LIB!105.1 falls between LIB!10.1 and LIB!11.1, and LIB!0.1 comes
    // before them. SQLite keeps a text or bytes in a column declared for another kind when it
    // cannot convert them, so such values can turn up in a listing.
    const Change changes[] = {
        {"a text", set("documentname = 'Renamed'", "LIB!10.1")},
        {"a text to none", set("failedmessage = NULL", "LIB!11.1")},
        {"a date", set("lastModifiedDate = 1700000000001", "LIB!12.1")},
        {"a date to none", set("lastModifiedDate = NULL", "LIB!12.1")},
        {"a real", set("filesize = 2.5", "LIB!13.1")},
        {"a whole number", set("retrycount = 3", "LIB!14.1")},
        {"a text where a number belongs", set("retrycount = 'many'", "LIB!14.1")},
        {"bytes where a text belongs", set("documentname = x'00ff'", "LIB!15.1")},
        {"no bytes where a text belongs", set("documentname = x''", "LIB!15.1")},
        {"the document id", set("documentid = 'LIB!155.1'", "LIB!15.1")},
        {"a record before the others",
         [&] { save(checkedOut("LIB!0.1", {{"fullfilepath", file}})); }},
        {"a record in between", [&] { save(checkedOut("LIB!105.1", {{"fullfilepath", file}})); }},
        {"a record gone", [] { ASSERT_TRUE(PersistentController::deleteRecord("LIB!16.1")); }},
        {"by this program", [] { PersistentController::updatePersistent("LIB!17.1", {{"currentstatus", "Queued"}}); }},
        {"nothing", [] {}},
    };
    // This call gives the first change an earlier listing to follow; without it, the first round
    // would compare two first listings.
    ASSERT_EQ(PersistentController::retrieve().data.size(), 10);
    for (const Change& change : changes) {
        change.make();
        const PersistentRecords listing = PersistentController::retrieve();
        // The order matters: the listing above may build on the one before the change, while the
        // one below starts from nothing. The latter is also what the next round builds on.
        PersistentController::forgetLastListing();
        const PersistentRecords first = PersistentController::retrieve();
        ASSERT_TRUE(listing.status && first.status) << change.name;
        // Equal id lists also mean equal lengths, so the index below is in range for both
        // listings.
        ASSERT_EQ(listedIDs(listing.data), listedIDs(first.data)) << change.name;
        for (qsizetype i = 0; i < first.data.size(); ++i)
            EXPECT_TRUE(identical(listing.data[i], first.data[i])) << change.name << ": " << i;
    }
}
