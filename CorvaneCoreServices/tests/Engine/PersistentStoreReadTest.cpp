#include "Engine/PersistentStore.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace StoreFixture;

namespace {

using PersistentStoreReads = PersistentStoreTest;

const QString kIdsInOrder = QStringLiteral("SELECT \"documentid\" FROM \"CheckOutFiles\" ORDER BY \"rowid\"");

// The ids the statement gives, read through the store; `during` runs after the first row.
QStringList idsOf(const QString& statement, const std::function<void()>& during = {})
{
    QStringList ids;
    const PersistentStore::Outcome outcome = PersistentStore::read(statement, {}, [&](QSqlQuery& query) {
        while (query.next()) {
            ids << query.value(0).toString();
            if (ids.size() == 1 && during)
                during();
        }
        return PersistentStore::Outcome{true, {}};
    });
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    return ids;
}

void saveDocuments(const QStringList& ids, const QString& state = QStringLiteral("checkout"))
{
    for (const QString& id : ids)
        ASSERT_TRUE(PersistentController::Save(checkedOut(id, {{"currentstate", state}})));
}

// SQLite's answer to a checkpoint that must reset the log, from a connection that does not wait: whether a
// reader of the log held it up.
bool checkpointHeldUp()
{
    const QString name = QStringLiteral("PersistentStoreReadsCheckpoint");
    bool heldUp = true;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(PersistentStore::path());
        database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        EXPECT_TRUE(query.exec("PRAGMA wal_checkpoint(TRUNCATE)") && query.next());
        heldUp = query.value(0).toInt() != 0;
        query.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return heldUp;
}

}  // namespace

// A read that runs while another of the same text is under way on the thread (a caller's step between two
// rows) gets a query of its own; neither loses rows, and the text is read again afterwards.
TEST_F(PersistentStoreReads, AReadUnderWayAndAnotherOfTheSameTextEachGetEveryRow)
{
    const QStringList ids{"LIB!1.1", "LIB!2.1", "LIB!3.1"};
    saveDocuments(ids);
    // The first read leaves its query kept for the next one.
    EXPECT_EQ(idsOf(kIdsInOrder), ids);
    QStringList inner;
    EXPECT_EQ(idsOf(kIdsInOrder, [&] { inner = idsOf(kIdsInOrder); }), ids);
    EXPECT_EQ(inner, ids);
    saveDocuments({"LIB!4.1"});
    EXPECT_EQ(idsOf(kIdsInOrder), ids + QStringList{"LIB!4.1"});
}

// A look-up that reads only its first row holds no read of the file once it has answered: the log can be
// checkpointed and started again, by this program or another.
TEST_F(PersistentStoreReads, AReadKeptForTheNextCallLeavesTheLogFreeToCheckpoint)
{
    saveDocuments({"LIB!1.1", "LIB!2.1"});
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::currentstate), QVariant("checkout"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!2.1"));
    EXPECT_FALSE(checkpointHeldUp());
    // And again with the queries that the first calls kept.
    saveDocuments({"LIB!3.1"});
    EXPECT_EQ(PersistentController::GetState("LIB!3.1", PersistentAttribute::currentstate), QVariant("checkout"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!3.1"));
    EXPECT_FALSE(checkpointHeldUp());
}

// Once the set-up has moved to another file (another home here; after a removal or a new store in the field),
// a read answers from that file, not from the one its query was prepared on.
TEST_F(PersistentStoreReads, AReadAnswersFromTheStoreInUseAfterTheStoreIsReplaced)
{
    saveDocuments({"LIB!1.1"});
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::currentstate), QVariant("checkout"));
    EXPECT_EQ(idsOf(kIdsInOrder), QStringList{"LIB!1.1"});
    const QString first = PersistentStore::path();

    const QString otherHome = CorvaneTest::currentHome().root() + "/other-home";
    ASSERT_TRUE(QDir().mkpath(otherHome));
    qputenv("HOME", otherHome.toUtf8());
    PersistentStore::forgetSetUp();
    saveDocuments({"LIB!1.1", "LIB!2.1"}, "checkin");
    ASSERT_NE(PersistentStore::path(), first);

    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::currentstate), QVariant("checkin"));
    EXPECT_EQ(idsOf(kIdsInOrder), (QStringList{"LIB!1.1", "LIB!2.1"}));
}
