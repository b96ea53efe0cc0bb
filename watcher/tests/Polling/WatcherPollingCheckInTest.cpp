/*
 * Takes three documents through one watcher at the same time, each open in a test editor of
 * another mode, from check-out to the end of the check-in. One table drives it: documents, editors
 * and saved are filled in its order, so one index means the same document in all of them. The
 * cache entries with the editors' process ids are written before the watcher starts. A quiet spell
 * after the saves must bring no request; then the editors close, and server, cache and trash are
 * compared with what was saved.
 */
#include "WatcherPollingSupport.h"

#include <QJsonDocument>
#include <QThread>

namespace {

using namespace WatcherPolling;

class WatcherPollingCheckIn : public WatcherPollingServerTest {};

// Three editors that show an open document in three ways: a kept descriptor,
// only their running process (saves by rename), LibreOffice's lock file.
TEST_F(WatcherPollingCheckIn, EachDocumentIsCheckedInOnceOnlyAfterItsEditorClosedIt)
{
    const struct {
        QString id;
        QString mode;
        QString number;
    } rows[] = {
        {"LIB!2001.1", "hold", "2001"},
        {"LIB!2002.1", "rename", "2002"},
        {"LIB!2003.1", "lockfile", "2003"},
    };
    std::vector<Document> documents;
    std::vector<std::unique_ptr<Editor>> editors;
    for (const auto& row : rows) {
        documents.push_back(checkOut(row.id));
        editors.push_back(std::make_unique<Editor>(row.mode, documents.back().path));
        writeCacheFile(documents.back(), editors.back()->pid());
    }
    startTheWatcher();

    std::vector<QByteArray> saved;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        ASSERT_TRUE(editors[i]->command("save", "saved"));
        // An unreadable file is kept as empty bytes, so the entries stay in step with the
        // documents.
        saved.push_back(fileBytes(documents[i].path).value_or(QByteArray()));
    }
    // More than three polls after the saves, and past the time a launcher would live.
    QThread::msleep(6000);
    for (const auto& row : rows)
        EXPECT_TRUE(checkInRequests(row.number).isEmpty()) << row.mode.toStdString();

    // Every editor is told to close before the first check-in is awaited, so the check-ins may
    // overlap.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(rows[i].mode.toStdString());
        if (rows[i].mode == "rename")
            editors[i]->process().writeInput("close\n");
        else
            ASSERT_TRUE(editors[i]->command("close", "closed"));
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(rows[i].mode.toStdString());
        const Document& document = documents[i];
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !QFileInfo::exists(document.path); }, 30s));
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return !PersistentController::isDocumentIDExistsInCache(document.id); }, 10s));
        EXPECT_TRUE(QFileInfo::exists(trashFolder() + QFileInfo(document.path).fileName()))
            << QDir(trashFolder()).entryList().join(", ").toStdString() << " | "
            << QJsonDocument(serverState(document)).toJson().toStdString() << " | "
            << checkInRequests(rows[i].number).join(", ").toStdString();
        const QJsonArray versions = serverState(document).value("versions").toArray();
        // The version checked out plus the one from this check-in; a repeated upload would make 3.
        ASSERT_EQ(versions.size(), 2);
        EXPECT_EQ(QByteArray::fromBase64(versions.last().toObject().value("content_base64").toString().toLatin1()),
                  saved[i]);
        EXPECT_TRUE(serverState(document).value("checked_out_by").toString().isEmpty());
    }
    // Leaves time for a surplus upload to show itself before the uploads are counted.
    QThread::msleep(2000);
    for (const auto& row : rows)
        EXPECT_EQ(checkInRequests(row.number).filter("versions").size(), 1)
            << checkInRequests(row.number).join(", ").toStdString();
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return PersistentManager().getDataFiles().isEmpty(); }, 5s));
}

}  // namespace
