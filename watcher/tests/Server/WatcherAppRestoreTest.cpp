/*
 * Starts the real watcher over a folder of saved open-document records and checks through its log
 * which ones it takes back. The records are written by a PersistentManager in the test process, so
 * the session, the configuration and the files must be in place before the watcher starts. The
 * same manager then lists the folder again to show that neither the restore nor the shutdown
 * removed a file.
 */
#include "../WatcherTestSupport.h"

#include "PersistentManager.h"

#include <QElapsedTimer>

namespace {

using namespace WatcherTest;

const QString kServer = QStringLiteral("dms.example");

FileInfo record(const QString& path, const QString& server, std::int32_t pid = 1)
{
    return {pid, true, QStringLiteral("LIB!1.1"), false, false, path, server, false};
}

TEST(WatcherAppRestore, AStartedWatcherRestoresTheConfiguredServersRecordsAndKeepsEveryFile)
{
    Global::installPorts();
    NotificationController::installPorts();
    writeUserConfiguration();
    ASSERT_TRUE(NotificationController::NotifyUserCredentials(kServer, "JDOE", QString(), "1", "token", "0", "false",
                                                              "0", QString(), true));
    const PersistentManager manager;
    manager.serialize(record("/tmp/mine.docx", kServer, 1));
    manager.serialize(record("/tmp/mine.docx", kServer, 2));
    manager.serialize(record("/tmp/theirs.docx", "other.example"));
    QFile broken(PersistentManager::cacheFolder() + "TRUNCATED.dat");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Without its last three bytes the JSON is incomplete, yet the file still counts among the
    // data files.
    broken.write(record("/tmp/broken.docx", kServer).toJson().chopped(3));
    broken.close();
    QStringList files = manager.getDataFiles();
    files.sort();

    auto watcher = startWatcher();
    ASSERT_TRUE(waitForLog("End loadCacheData"));
    // Four files: mine.docx under pids 1 and 2, theirs.docx and the truncated one.
    EXPECT_EQ(logCount("Data files count - 4"), 1);
    EXPECT_EQ(logCount("Populating open documents list - "), 2);
    EXPECT_EQ(logCount("**Document from currently configured server -  [dms.example == dms.example]"), 1);
    EXPECT_EQ(logCount("**Document from different server - [other.example != dms.example] "), 1);
    EXPECT_EQ(logCount("**/tmp/mine.docx already exists in the list"), 1);

    QElapsedTimer clock;
    clock.start();
    watcher->terminate();
    ASSERT_TRUE(watcher->waitForExit(1s));
    EXPECT_LT(clock.elapsed(), 1000);
    QStringList after = manager.getDataFiles();
    after.sort();
    EXPECT_EQ(after, files);
}

}  // namespace
