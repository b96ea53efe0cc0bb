#include "Engine/PersistentController.h"

#include "Engine/StoreFixture.h"
#include "Support/LogCapture.h"
#include "Support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

using namespace StoreFixture;

namespace {

using PersistentControllerRetrieve = PersistentStoreTest;

QStringList listedIDs(const QList<CacheRecord>& listing)
{
    QStringList ids;
    for (const CacheRecord& entry : listing)
        ids << entry.value("documentid").value_or(QVariant()).toString();
    return ids;
}

}  // namespace

TEST_F(PersistentControllerRetrieve, ListsTheCurrentOwnersRecordsAndClearsThoseWhoseFileIsGone)
{
    const QString kept = makeFile("Documents/Corvane/kept.docx");
    const QString folder = makeFile("Documents/Corvane/folder/inner.txt");
    const QString gone = CorvaneTest::currentHome().home() + "/Documents/Corvane/gone.docx";
    const QString underAFile = kept + "/child.txt";
    struct Row {
        const char* id;
        QVariantMap overrides;
        bool listed;
        bool stays;
    };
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
    EXPECT_LT(logged.count('\n'), 20) << logged.left(2000).toStdString();
    EXPECT_TRUE(logged.contains("retrieve-CacheData read 300 records: 300 listed, 0 to clear"));
    EXPECT_FALSE(logged.contains("LIB!7.1"));
}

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
