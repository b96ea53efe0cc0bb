#include "Platform/Folders.h"
#include "Platform/GuardedRemoval.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using CorvaneTest::homePath;
using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;
using namespace std::chrono_literals;

namespace {

// A file as the caller knew it: content written, then an old date, so any later write shows.
FileIdentity knownFile(const QString& path, const QByteArray& content)
{
    writeBytes(path, content);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    return FileIdentity::of(path).value_or(FileIdentity{});
}

}  // namespace

// Each row: what happens to the file after the caller looked, and what the removal does then.
TEST(GuardedRemoval, RemovesOnlyTheFileTheCallerKnows)
{
    const QByteArray known = "the content the server has\n";
    const QByteArray later = "a later save of the same size\n";
    const struct {
        const char* name;
        std::function<void(const QString& path)> meanwhile;
        bool permanently;
        GuardedRemoval::Outcome outcome;
        QByteArray left;     // at the path afterwards; empty: nothing
        QByteArray trashed;  // in the Trash under the file's own name; empty: nothing
    } cases[] = {
        {"unchanged, to the Trash", [](const QString&) {}, false, GuardedRemoval::Outcome::Removed, {}, known},
        {"unchanged, for good", [](const QString&) {}, true, GuardedRemoval::Outcome::Removed, {}, {}},
        {"saved by a rename over it",
         [&](const QString& path) {
             const QString fresh = path + ".new";
             writeBytes(fresh, later);
             ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
         },
         false, GuardedRemoval::Outcome::Changed, later, {}},
        {"written in place",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(later.left(known.size()));
         },
         true, GuardedRemoval::Outcome::Changed, later.left(known.size()), {}},
        {"gone", [](const QString& path) { QFile::remove(path); }, false, GuardedRemoval::Outcome::Changed, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Folders::trashFiles()).removeRecursively();
        QDir(Folders::trashInfo()).removeRecursively();
        const QString path = homePath("Documents/Corvane/Report (1234.v2).docx");
        QDir().mkpath(QFileInfo(path).path());
        const FileIdentity expected = knownFile(path, known);
        c.meanwhile(path);

        EXPECT_EQ(GuardedRemoval::remove(path, expected, c.permanently).outcome, c.outcome);

        EXPECT_EQ(QFileInfo::exists(path) ? readBytes(path) : QByteArray(), c.left);
        const QString trashed = Folders::trashFiles() + "/Report (1234.v2).docx";
        EXPECT_EQ(QFileInfo::exists(trashed) ? readBytes(trashed) : QByteArray(), c.trashed);
        // Nothing is left aside in the folder.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), c.left.isEmpty() ? 0 : 1);
        QFile::remove(path);
    }
}

// The Trash names and records the file by its own path, not by the name it was moved aside under.
TEST(GuardedRemoval, TheTrashRecordsWhereTheFileCameFrom)
{
    const QString path = homePath("Documents/Corvane/Budget.xlsx");
    QDir().mkpath(QFileInfo(path).path());
    const FileIdentity expected = knownFile(path, "budget");

    ASSERT_EQ(GuardedRemoval::remove(path, expected, false).outcome, GuardedRemoval::Outcome::Removed);

    const QStringList info =
        QString::fromUtf8(readBytes(Folders::trashInfo() + "/Budget.xlsx.trashinfo")).split('\n');
    EXPECT_EQ(info.value(1), "Path=" + QUrl::toPercentEncoding(path, "/"));
}

// A file set aside by a removal is a leftover only once the process that set it aside is gone: a removal under
// way in this program or another one that runs is not another's to finish.
TEST(GuardedRemoval, OnlyARemovalWhoseProgramEndedLeavesALeftover)
{
    const QString folder = homePath("Documents/Corvane");
    QDir().mkpath(folder);
    CorvaneTest::TestProcess running("/bin/sleep", {"30"});
    const struct {
        const char* name;
        qint64 pid;
        bool leftover;
    } cases[] = {
        {"this program's own", ::getpid(), false},
        {"a program that runs", running.processId(), false},
        {"a program that ended", CorvaneTest::idOfNoProcess(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString aside = folder + "/.Report.docx.removing-" + QString::number(c.pid);
        writeBytes(aside, "set aside");

        const QList<GuardedRemoval::Leftover> found = GuardedRemoval::leftovers(folder);

        ASSERT_EQ(found.size(), c.leftover ? 1 : 0);
        if (c.leftover) {
            EXPECT_EQ(found.first().aside, aside);
            EXPECT_EQ(found.first().path, folder + "/Report.docx");
        }
        QFile::remove(aside);
    }
}

// Finished, a leftover goes where its bytes tell: to the Trash under its own name where they are safe
// elsewhere, else back to its path, or where a later save took the path, nowhere.
TEST(GuardedRemoval, ALeftoverIsTrashedPutBackOrKept)
{
    const struct {
        const char* name;
        bool held;
        bool pathTaken;
        GuardedRemoval::PutAway outcome;
    } cases[] = {
        {"held elsewhere", true, false, GuardedRemoval::PutAway::Trashed},
        {"held elsewhere, the path taken", true, true, GuardedRemoval::PutAway::Trashed},
        {"not held", false, false, GuardedRemoval::PutAway::PutBack},
        {"not held, the path taken", false, true, GuardedRemoval::PutAway::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Folders::trashFiles()).removeRecursively();
        QDir(Folders::trashInfo()).removeRecursively();
        const QString path = homePath("Documents/Corvane/Report.docx");
        QDir().mkpath(QFileInfo(path).path());
        const GuardedRemoval::Leftover leftover{QFileInfo(path).path() + "/.Report.docx.removing-1", path};
        writeBytes(leftover.aside, "set aside");
        if (c.pathTaken)
            writeBytes(path, "a later save");

        EXPECT_EQ(GuardedRemoval::putAway(leftover, c.held, false).outcome, c.outcome);

        EXPECT_EQ(QFileInfo::exists(leftover.aside), c.outcome == GuardedRemoval::PutAway::Kept);
        EXPECT_EQ(QFileInfo::exists(path) ? readBytes(path) : QByteArray(),
                  c.pathTaken ? QByteArray("a later save") : c.held ? QByteArray() : QByteArray("set aside"));
        const QString trashed = Folders::trashFiles() + "/Report.docx";
        EXPECT_EQ(QFileInfo::exists(trashed) ? readBytes(trashed) : QByteArray(),
                  c.held ? QByteArray("set aside") : QByteArray());
        QFile::remove(leftover.aside);
        QFile::remove(path);
    }
}
