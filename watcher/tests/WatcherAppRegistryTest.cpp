/*
 * Runs the watcher's delegate inside the test process and checks that three things agree: the open
 * documents by path, the cache file names by path, and the files in the cache folder. Loading goes
 * from the files to the two maps, while adding a document goes from a record to the map and, where
 * allowed, to a file. Records are restored only for the configured server, so the fixture sets one
 * before each test.
 */
#include "WatcherTestSupport.h"

#include "PersistentManager.h"

namespace {

using namespace WatcherTest;

const QString kServer = QStringLiteral("dms.example");

// The process id 11 is the common starting value; tests change it to 22 or 99 to tell two records
// of one path apart.
FileInfo record(const QString& path, const QString& server = kServer, bool open = true)
{
    return {11, open, QStringLiteral("LIB!4.1"), false, false, path, server, false};
}

class WatcherAppRegistry : public WatcherAppInProcess {
protected:
    void SetUp() override
    {
        WatcherAppInProcess::SetUp();
        Global::setServerURL(kServer);
    }

    // Lists the folder itself and not the delegate's map, so a stray or leftover file is noticed
    // as well.
    static QStringList cacheFiles() { return QDir(PersistentManager::cacheFolder()).entryList(QDir::Files); }
};

TEST_F(WatcherAppRegistry, RestoresTheReadableRecordsOfTheConfiguredServerOnly)
{
    const PersistentManager manager;
    manager.serialize(record(QStringLiteral("/tmp/mine.docx")));
    manager.serialize(record(QStringLiteral("/tmp/theirs.docx"), QStringLiteral("other.example")));
    // The JSON breaks off after its first value, so this file cannot be read as a record and must
    // not keep the others from loading.
    QFile broken(PersistentManager::cacheFolder() + QStringLiteral("BROKEN.dat"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"pid_t\":1");
    broken.close();

    delegate.loadCacheData();

    const QMap<QString, FileInfo> open = delegate.userActionWatcher().openDocuments();
    ASSERT_EQ(open.keys(), QStringList{"/tmp/mine.docx"});
    // A restored document comes back ready for polling and holding.
    EXPECT_EQ(open.first().readyForPolling, true);
    EXPECT_EQ(open.first().holding, true);
    // Skipping a record does not delete its file: the foreign server's and the broken one are
    // still there beside the restored one.
    EXPECT_EQ(cacheFiles().size(), 3);
}

TEST_F(WatcherAppRegistry, OfTwoFilesForOnePathTheFirstListedIsRestored)
{
    const PersistentManager manager;
    FileInfo first = record(QStringLiteral("/tmp/same.docx"));
    FileInfo second = first;
    second.pid = 22;
    manager.serialize(first);
    manager.serialize(second);
    // The order of the listing need not be the order of writing, so the test asks which file comes
    // first and expects that one's process id.
    const QString firstListed = manager.getDataFiles().first();

    delegate.loadCacheData();

    EXPECT_EQ(delegate.dictSerializeList().value(QStringLiteral("/tmp/same.docx")), firstListed);
    EXPECT_EQ(delegate.userActionWatcher().openDocuments().value(QStringLiteral("/tmp/same.docx")).pid,
              manager.deserialize(firstListed).pid);
    EXPECT_EQ(cacheFiles().size(), 2);
}

TEST_F(WatcherAppRegistry, ARecordWithoutServerIsNotRestored)
{
    FileInfo withoutServer = record(QStringLiteral("/tmp/nowhere.docx"));
    withoutServer.server.reset();
    // Handed over directly, without a cache file, to test the check of the server alone.
    delegate.constructOpenDocumentDictionary({withoutServer});
    EXPECT_TRUE(delegate.userActionWatcher().openDocuments().isEmpty());
}

TEST_F(WatcherAppRegistry, ANewDocumentIsListedAndGetsItsCacheFile)
{
    delegate.updateOpenDocumentsDictionary(QStringLiteral("/tmp/new.docx"), record(QStringLiteral("/tmp/new.docx")));
    const QString name = delegate.dictSerializeList().value(QStringLiteral("/tmp/new.docx"));
    EXPECT_EQ(cacheFiles(), QStringList{name});
    // The name in the map must lead to a file that gives back the same record.
    EXPECT_EQ(PersistentManager().deserialize(name), record(QStringLiteral("/tmp/new.docx")));
}

// A closed record gives way to a new open; an open one only to another
// process, the editor of a new open, whose cache file then names it.
TEST_F(WatcherAppRegistry, AListedDocumentIsReplacedWhenItWasClosedOrAnotherProcessOpenedIt)
{
    const QString closedPath = QStringLiteral("/tmp/closed.docx");
    const QString openPath = QStringLiteral("/tmp/open.docx");
    const QString reopenedPath = QStringLiteral("/tmp/reopened.docx");
    // These records are set past the delegate's update, so no cache file exists for them yet. That
    // is what lets the test see below which update writes one.
    delegate.userActionWatcher().setOpenDocument(closedPath, record(closedPath, kServer, false));
    delegate.userActionWatcher().setOpenDocument(openPath, record(openPath));
    delegate.userActionWatcher().setOpenDocument(reopenedPath, record(reopenedPath));
    FileInfo replacement = record(closedPath, kServer, false);
    replacement.pid = 99;
    // Same process id as the listed record, with only the polling flag changed; the update must
    // leave the listed record as it was, flag included.
    FileInfo sameEditor = record(openPath);
    sameEditor.readyForPolling = true;
    FileInfo newEditor = record(reopenedPath);
    newEditor.pid = 99;

    delegate.updateOpenDocumentsDictionary(closedPath, replacement);
    delegate.updateOpenDocumentsDictionary(openPath, sameEditor);
    delegate.updateOpenDocumentsDictionary(reopenedPath, newEditor);

    const QMap<QString, FileInfo> open = delegate.userActionWatcher().openDocuments();
    EXPECT_EQ(open.value(closedPath).pid, 99);
    // The replacement was passed in as closed, yet it is listed as open.
    EXPECT_EQ(open.value(closedPath).open, true);
    EXPECT_EQ(open.value(openPath), record(openPath));
    EXPECT_EQ(open.value(reopenedPath), newEditor);
    const QString name = delegate.dictSerializeList().value(reopenedPath);
    // Just one file: the replaced closed record got none, only the one taken over by another
    // process.
    EXPECT_EQ(cacheFiles(), QStringList{name});
    EXPECT_EQ(PersistentManager().deserialize(name), newEditor);
}

struct CacheWriteCase {
    const char* name;
    bool componentTesting;
    QString request;  // an automation open request before the document is added
    bool written;
};

class WatcherAppCacheWriteUnderAutomation : public WatcherAppRegistry,
                                            public testing::WithParamInterface<CacheWriteCase> {};

TEST_P(WatcherAppCacheWriteUnderAutomation, WritesTheCacheFileOnlyOutsideAnAutomationRequest)
{
    switchAutomationOn(GetParam().componentTesting);
    // Without a request the switch alone is in effect, and it does not stop the cache file from
    // being written.
    if (!GetParam().request.isEmpty())
        delegate.open(kOpenBase + GetParam().request);
    delegate.updateOpenDocumentsDictionary(QStringLiteral("/tmp/a.docx"), record(QStringLiteral("/tmp/a.docx")));
    EXPECT_EQ(cacheFiles().size(), GetParam().written ? 1 : 0);
}

// Only a request with exactly "automation=true" holds back the file, with or without component
// testing; "TRUE" counts as an ordinary open, so the file is written.
INSTANTIATE_TEST_SUITE_P(
    Switches, WatcherAppCacheWriteUnderAutomation,
    testing::Values(CacheWriteCase{"NoRequest", false, {}, true},
                    CacheWriteCase{"AutomationRequest", false, "?automation=true", false},
                    CacheWriteCase{"AutomationRequestComponentTesting", true, "?automation=true", false},
                    CacheWriteCase{"RequestNotAutomation", false, "?automation=TRUE", true}),
    [](const testing::TestParamInfo<CacheWriteCase>& info) { return info.param.name; });

}  // namespace
