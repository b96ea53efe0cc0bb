// The journal's entry before an upload must survive a power cut: a later run
// that finds no entry cannot tell a stored upload from a lost one. Under WAL
// with synchronous NORMAL a commit reaches only the system's cache; so the
// store's own SQLite is watched through a file-system layer of its own that
// counts the syncs of the write-ahead log.
#include "Engine/CheckInJournal.h"
#include "Engine/CheckInStateMachine.h"
#include "Engine/PersistentStore.h"
#include "StoreFixture.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_walSyncs{0};
sqlite3_vfs* g_underlying = nullptr;

// An open file of the layer: the underlying file lives right behind it.
struct CountedFile {
    sqlite3_file base;
    bool wal;
    sqlite3_file* underlying() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CountedFile* counted(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file); }
sqlite3_file* under(sqlite3_file* file) { return counted(file)->underlying(); }

int closeFile(sqlite3_file* file) { return under(file)->pMethods->xClose(under(file)); }
int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return under(file)->pMethods->xRead(under(file), buffer, amount, offset);
}
int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return under(file)->pMethods->xWrite(under(file), buffer, amount, offset);
}
int truncateFile(sqlite3_file* file, sqlite3_int64 size) { return under(file)->pMethods->xTruncate(under(file), size); }
int syncFile(sqlite3_file* file, int flags)
{
    if (counted(file)->wal)
        ++g_walSyncs;
    return under(file)->pMethods->xSync(under(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) { return under(file)->pMethods->xFileSize(under(file), size); }
int lockFile(sqlite3_file* file, int level) { return under(file)->pMethods->xLock(under(file), level); }
int unlockFile(sqlite3_file* file, int level) { return under(file)->pMethods->xUnlock(under(file), level); }
int checkReserved(sqlite3_file* file, int* out) { return under(file)->pMethods->xCheckReservedLock(under(file), out); }
int fileControl(sqlite3_file* file, int op, void* argument)
{
    return under(file)->pMethods->xFileControl(under(file), op, argument);
}
int sectorSize(sqlite3_file* file) { return under(file)->pMethods->xSectorSize(under(file)); }
int deviceCharacteristics(sqlite3_file* file) { return under(file)->pMethods->xDeviceCharacteristics(under(file)); }
int shmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return under(file)->pMethods->xShmMap(under(file), page, size, extend, out);
}
int shmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return under(file)->pMethods->xShmLock(under(file), offset, n, flags);
}
void shmBarrier(sqlite3_file* file) { under(file)->pMethods->xShmBarrier(under(file)); }
int shmUnmap(sqlite3_file* file, int remove) { return under(file)->pMethods->xShmUnmap(under(file), remove); }

// In the order of sqlite3_io_methods, version 2: no memory-mapped reads.
const sqlite3_io_methods kMethods = {2,          closeFile,    readFile,    writeFile,  truncateFile, syncFile,
                                     fileSize,   lockFile,     unlockFile,  checkReserved, fileControl,  sectorSize,
                                     deviceCharacteristics,   shmMap,      shmLock,    shmBarrier,   shmUnmap,
                                     nullptr,    nullptr};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    CountedFile* own = counted(file);
    own->base.pMethods = nullptr;
    own->wal = (flags & SQLITE_OPEN_WAL) != 0;
    const int result = g_underlying->xOpen(g_underlying, name, own->underlying(), flags, outFlags);
    if (own->underlying()->pMethods)
        own->base.pMethods = &kMethods;
    return result;
}

// The default layer of the process, counting, before the store's first connection opens.
void countWalSyncs()
{
    static sqlite3_vfs layer = [] {
        g_underlying = sqlite3_vfs_find(nullptr);
        sqlite3_vfs copy = *g_underlying;
        copy.szOsFile = int(sizeof(CountedFile)) + g_underlying->szOsFile;
        copy.zName = "corvane-counting";
        copy.xOpen = openFile;
        return copy;
    }();
    static const int registered = sqlite3_vfs_register(&layer, 1);
    ASSERT_EQ(registered, SQLITE_OK);
}

class EngineCheckInJournalDisk : public StoreFixture::PersistentStoreTest {};

TEST_F(EngineCheckInJournalDisk, TheEntryBeforeAnUploadReachesTheDiskAndNoOtherWriteWaitsForIt)
{
    using CheckInStateMachine::State;
    ASSERT_NO_FATAL_FAILURE(countWalSyncs());
    PersistentStore::forgetSetUp();
    ASSERT_EQ(PersistentStore::state(), PersistentStore::State::Ready);
    const QString sent = CorvaneTest::homePath("sent.docx");
    CorvaneTest::writeBytes(sent, "the bytes that go out\n");
    const FileIdentity copy = FileIdentity::of(sent).value_or(FileIdentity{});

    // A log that SQLite starts afresh is synced whatever the level: the count starts on a log in use.
    ASSERT_TRUE(CheckInStateMachine::move("LIB!8.1", State::Uploading, {.sent = copy, .uploadPath = sent}).ok);
    ASSERT_TRUE(CheckInStateMachine::move("LIB!8.1", State::Uploaded).ok);
    const int before = g_walSyncs;
    ASSERT_TRUE(CheckInStateMachine::move("LIB!9.1", State::Uploading, {.sent = copy, .uploadPath = sent}).ok);
    EXPECT_GE(g_walSyncs - before, 1) << "the commit waits for the disk";

    // The later steps keep the store's usual pace: a lost one is asked of the server again.
    const int afterUpload = g_walSyncs;
    ASSERT_TRUE(CheckInStateMachine::move("LIB!9.1", State::Uploaded).ok);
    ASSERT_TRUE(CheckInStateMachine::move("LIB!9.1", State::Released).ok);
    EXPECT_EQ(g_walSyncs - afterUpload, 0);
    std::optional<QSqlDatabase> connection = PersistentStore::connection();
    ASSERT_TRUE(connection);
    QSqlQuery level(*connection);
    ASSERT_TRUE(level.exec("PRAGMA synchronous") && level.next());
    EXPECT_EQ(level.value(0).toInt(), 1) << "the connection is back at NORMAL";
    EXPECT_EQ(CheckInJournal::read("LIB!9.1").entry.state, State::Released);
}

}  // namespace
