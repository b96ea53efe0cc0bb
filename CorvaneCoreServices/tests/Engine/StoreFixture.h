#pragma once

#include "Engine/PersistentController.h"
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
