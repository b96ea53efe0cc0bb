#pragma once

#include "Engine/PersistentController.h"
#include "Engine/PersistentSchema.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace StoreFixture {

inline const QString Server = QStringLiteral("dms.example.com");
inline const QString User = QStringLiteral("jdoe");

// Counts the termination requests instead of ending the test.
class RecordingTerminator : public ApplicationTerminator {
public:
    void terminate() override { ++requests; }
    std::atomic<int> requests{0};
};

inline QString primaryStoreFile()
{
    return Folders::userApplicationSupport() + "/Corvane/Database/Persistent.sqlite";
}

// A file of the given content under the test's home; gives its path.
inline QString makeFile(const QString& relativePath, const QByteArray& content = "local edits")
{
    const QString path = CorvaneTest::currentHome().home() + '/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}

// The dictionary the engine saves for a checked-out document.
inline QVariantMap checkedOut(const QString& documentID, const QVariantMap& overrides = {})
{
    QVariantMap data{
        {"documentid", documentID},
        {"docid", documentID.section('!', 1).section('.', 0, 0)},
        {"database", documentID.section('!', 0, 0)},
        {"version", documentID.section('.', -1)},
        {"documentname", "Report " + documentID},
        {"server", Server},
        {"userid", User},
        {"currentstate", "checkout"},
        {"currentstatus", "Success"},
        {"accesspermission", "read_write"},
        {"processid", 0},
        {"retrycount", 0},
        {"filesize", quint64(1234)},
    };
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// A second look at the store file, beside the store's own connections.
class DirectReader {
public:
    explicit DirectReader(const QString& path = primaryStoreFile())
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", kName);
        database.setDatabaseName(path);
        database.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
        EXPECT_TRUE(database.open());
    }
    ~DirectReader() { QSqlDatabase::removeDatabase(kName); }
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    QVariant scalar(const QString& statement) const
    {
        QSqlQuery query(QSqlDatabase::database(kName));
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static inline const QString kName = QStringLiteral("StoreFixtureReader");
};

// A store file as the programs leave it, made beside the store's own
// connections: the current layout in WAL mode, every page in the main file,
// and `records` failed check-ins of the signed-in user ("LIB!<i>.1"), which the
// listing, the retry query and the failure count all read. A long name per
// record spreads them over many pages.
inline void writeStore(const QString& path, int records, const QString& fullFilePath = QStringLiteral("/none"))
{
    const QString name = QStringLiteral("StoreFixtureWriter");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        QStringList statements{"PRAGMA journal_mode=WAL", "BEGIN"};
        statements << PersistentSchema::migrationSteps(0) << PersistentSchema::addedIndexSteps()
                   << QString("PRAGMA user_version = %1").arg(PersistentSchema::SchemaVersion);
        for (const QString& statement : statements)
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << query.lastError().text().toStdString();
        ASSERT_TRUE(query.prepare("INSERT INTO \"CheckOutFiles\" (\"documentid\", \"documentname\", \"server\", "
                                  "\"userid\", \"currentstatus\", \"accesspermission\", \"fullfilepath\") "
                                  "VALUES (?, ?, ?, ?, 'Temporary failure', 'read_write', ?)"));
        for (int i = 0; i < records; ++i) {
            for (const QVariant& value : QVariantList{QString("LIB!%1.1").arg(i), QString("Report %1 ").arg(i).repeated(8),
                                                      Server, User, fullFilePath})
                query.addBindValue(value);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        ASSERT_TRUE(query.exec("COMMIT"));
        ASSERT_TRUE(query.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Overwrites `count` of the leaf pages of the record table (or of another of
// the file's trees), spread over its middle, as a failing disk or a torn copy leaves them.
inline void damageTablePages(const QString& path, int count, const QString& tree = QStringLiteral("CheckOutFiles"))
{
    const QString name = QStringLiteral("StoreFixtureDamage");
    QList<qint64> leaves;
    qint64 pageSize = 0;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", name);
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec("PRAGMA page_size") && query.next());
        pageSize = query.value(0).toLongLong();
        ASSERT_TRUE(query.prepare("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno"));
        query.addBindValue(tree);
        ASSERT_TRUE(query.exec());
        while (query.next())
            leaves << query.value(0).toLongLong();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    ASSERT_GT(leaves.size(), count * 2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    for (int k = 1; k <= count; ++k) {
        ASSERT_TRUE(file.seek((leaves[leaves.size() * k / (count + 1)] - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(pageSize, char(0xA5))), pageSize);
    }
}

// The store as a program uses it: no unit-test marker, a signed-in user, a
// recording presenter and terminator.
class PersistentStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("UnitTest");
        signIn(Server, User);
        presenter = CorvaneTest::RecordingAlertPresenter::install();
        terminator = std::make_shared<RecordingTerminator>();
        ApplicationTerminator::install(terminator);
    }

    void TearDown() override
    {
        AlertPresenter::install(nullptr);
        ApplicationTerminator::install(nullptr);
    }

    static void signIn(const QString& server, const QString& user)
    {
        Global::clear();
        Global::setServerURL(server);
        Global::setUserID(user);
    }

    static void save(const QVariantMap& data) { ASSERT_TRUE(PersistentController::Save(data)); }

    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> presenter;
    std::shared_ptr<RecordingTerminator> terminator;
};

}  // namespace StoreFixture
