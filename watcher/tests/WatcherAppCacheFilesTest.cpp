/*
 * Checks how the watcher's record of an open document is turned into JSON, stored as a .dat file
 * in the cache folder and read back. The first tests work on bytes in memory through
 * FileInfo::toJson and fromJson, where input that is not a complete, correctly typed record yields
 * a default FileInfo. The later ones go through PersistentManager, whose serialize returns a state
 * and the new file's name, which is then passed to deserialize. The folder tests install the ports
 * in SetUp before touching the folder, while the store test relies on its own fixture and a
 * document saved beforehand.
 */
#include "FileInfo.h"
#include "PersistentManager.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray kWhole =
    R"({"pid_t":42,"open":true,"documentID":"LIB!12.3","documentPath":"/home/u/Documents/a.docx",)"
    R"("readForPolling":false,"holding":false,"retryCount":7,"persistData":false,"server":"dms.example"})";

// Works on a copy because QByteArray::replace edits in place. A pattern that is not found leaves
// the record whole, so a case expecting rejection would then fail instead of passing unnoticed.
QByteArray replaced(const char* from, const char* to) { return QByteArray(kWhole).replace(from, to); }

struct ReadCase {
    const char* name;
    QByteArray json;
    bool whole;
};

class WatcherAppCacheFileReading : public testing::TestWithParam<ReadCase> {};

TEST_P(WatcherAppCacheFileReading, ReadsOnlyWholeRecordsOfTheRightTypes)
{
    const FileInfo record = FileInfo::fromJson(GetParam().json);
    if (GetParam().whole) {
        EXPECT_EQ(record.pid, 42);
        EXPECT_EQ(record.documentPath, QStringLiteral("/home/u/Documents/a.docx"));
        EXPECT_EQ(record.retryCount, 7);
    } else {
        // Comparing with a default record rules out a half-filled result: with a bad retryCount,
        // the valid pid 42 must not survive either.
        EXPECT_EQ(record, FileInfo());
    }
}

// Each rejected case departs from kWhole in one respect. 2147483648 is one above the largest
// signed 32-bit value, and dropping the last 10 bytes ends the text inside the server string,
// after "dms. The names become test name suffixes, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Contents, WatcherAppCacheFileReading,
    testing::Values(ReadCase{"Whole", kWhole, true},
                    ReadCase{"KeysInAnotherOrder", R"({"server":"dms.example","pid_t":42,"open":true,"documentID":"LIB!12.3",)"
                                                   R"("documentPath":"/home/u/Documents/a.docx","readForPolling":false,)"
                                                   R"("holding":false,"retryCount":7,"persistData":false})",
                             true},
                    ReadCase{"MissingKey", replaced(R"("holding":false,)", ""), false},
                    ReadCase{"NullValue", replaced(R"("server":"dms.example")", R"("server":null)"), false},
                    ReadCase{"ReadyForPollingSpelledOut", replaced("readForPolling", "readyForPolling"), false},
                    ReadCase{"PidAsText", replaced(R"("pid_t":42)", R"("pid_t":"42")"), false},
                    ReadCase{"PidBeyond32Bits", replaced(R"("pid_t":42)", R"("pid_t":2147483648)"), false},
                    ReadCase{"FractionalRetryCount", replaced(R"("retryCount":7)", R"("retryCount":1.5)"), false},
                    ReadCase{"BooleanAsNumber", replaced(R"("open":true)", R"("open":1)"), false},
                    ReadCase{"TruncatedJson", kWhole.left(kWhole.size() - 10), false},
                    ReadCase{"ArrayAtTop", "[" + kWhole + "]", false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(WatcherAppCacheFile, ARecordReadsBackWithItsNineValues)
{
    FileInfo record(-5, true, QStringLiteral("LIB!1.1"), false, true, QStringLiteral("/tmp/ä b.txt"),
                    QStringLiteral("dms"), true);
    // The constructor takes eight values, so the ninth is set here. 2^40 is 1099511627776, which
    // would be lost if the count passed through 32 bits, yet a JSON double holds it exactly.
    record.retryCount = std::int64_t(1) << 40;
    EXPECT_EQ(FileInfo::fromJson(record.toJson()), record);
}

TEST(WatcherAppCacheFile, AnAbsentFieldIsWrittenAsNull)
{
    FileInfo record(1, true, QStringLiteral("LIB!1.1"), false, false, QStringLiteral("/tmp/a"), QStringLiteral("dms"),
                    false);
    record.server.reset();
    EXPECT_TRUE(record.toJson().contains(R"("server":null)"));
    // Writing and reading are deliberately not symmetric here: the null that toJson emits makes
    // fromJson reject the whole record.
    EXPECT_EQ(FileInfo::fromJson(record.toJson()), FileInfo());
}

class WatcherAppCacheFolder : public testing::Test {
protected:
    void SetUp() override
    {
        Global::installPorts();
        PersistentController::installPorts();
    }

    static QString folder() { return PersistentManager::cacheFolder(); }

    // The name is appended directly, so the folder path must end with a separator. The bytes are
    // flushed when the QFile is destroyed on return, which lets a test read them straight after
    // the call.
    static void writeFile(const QString& name, const QByteArray& bytes = kWhole)
    {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static FileInfo record(const QString& documentID)
    {
        return {7, true, documentID, false, false, QStringLiteral("/tmp/a.docx"), QStringLiteral("dms"), false};
    }
};

TEST_F(WatcherAppCacheFolder, WritesEachRecordWholeUnderANewUpperCaseNameForTheUserAlone)
{
    const PersistentManager manager;
    const PersistentManager::SerializeResult first = manager.serialize(record(QStringLiteral("LIB!1.1")));
    const PersistentManager::SerializeResult second = manager.serialize(record(QStringLiteral("LIB!1.1")));
    ASSERT_TRUE(first.state);
    ASSERT_TRUE(second.state);
    // Matches an upper-case version 4 UUID: the third group starts with 4 and the fourth with 8,
    // 9, A or B. The extension stays lower case.
    const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.dat$"));
    EXPECT_TRUE(name.match(first.dataaFileName).hasMatch()) << first.dataaFileName.toStdString();
    EXPECT_NE(first.dataaFileName, second.dataaFileName);
    EXPECT_EQ(manager.deserialize(first.dataaFileName), record(QStringLiteral("LIB!1.1")));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder() + first.dataaFileName).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries, leaving read and write for the
    // owner.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Nothing but the two records is left in the folder: no temporary file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

class WatcherAppCacheFileStore : public StoreFixture::PersistentStoreTest {};

TEST_F(WatcherAppCacheFileStore, TheStoreRowNamesTheLatestFileOfItsDocument)
{
    save(StoreFixture::checkedOut(QStringLiteral("LIB!9.1")));
    const FileInfo record(7, true, QStringLiteral("LIB!9.1"), false, false, QStringLiteral("/tmp/a.docx"),
                          StoreFixture::Server, false);
    const PersistentManager manager;
    const QString first = manager.serialize(record).dataaFileName;
    const QString latest = manager.serialize(record).dataaFileName;
    // Without two distinct names, the check below could not tell an updated row from one still
    // holding the first file.
    ASSERT_NE(first, latest);
    EXPECT_EQ(PersistentController::GetState(QStringLiteral("LIB!9.1"), PersistentAttribute::cachefilename).toString(),
              latest);
}

TEST_F(WatcherAppCacheFolder, ARecordWithoutDocumentIdIsWrittenWithoutTheStore)
{
    FileInfo withoutId = record(QStringLiteral("x"));
    // Clearing the ID leaves serialize no document whose row it could update; the file must still
    // be written and success reported.
    withoutId.documentID.reset();
    const PersistentManager::SerializeResult result = PersistentManager().serialize(withoutId);
    EXPECT_TRUE(result.state);
    EXPECT_TRUE(QFileInfo::exists(folder() + result.dataaFileName));
}

TEST_F(WatcherAppCacheFolder, ListsTheEntriesWhoseExtensionIsExactlyDat)
{
    for (const char* name : {"A.dat", ".hidden.dat", "B.DAT", "C.dat.bak", "D.txt", "plain"})
        writeFile(QString::fromLatin1(name));
    QStringList names = PersistentManager().getDataFiles();
    // Sorting makes the comparison independent of listing order; '.' comes before 'A'. B.DAT fails
    // on case, and C.dat.bak because its last extension is bak.
    names.sort();
    EXPECT_EQ(names, (QStringList{".hidden.dat", "A.dat"}));
}

TEST_F(WatcherAppCacheFolder, AnUnreadableFileGivesTheEmptyRecordAndStays)
{
    // The first 20 bytes stop after the t of true, so the JSON cannot be parsed. A file that is
    // absent gives the same empty record, and a failed read must not delete the file.
    writeFile(QStringLiteral("E.dat"), kWhole.left(20));
    EXPECT_EQ(PersistentManager().deserialize(QStringLiteral("E.dat")), FileInfo());
    EXPECT_EQ(PersistentManager().deserialize(QStringLiteral("missing.dat")), FileInfo());
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("E.dat")));
}

}  // namespace
