#include "Platform/Folders.h"
#include "Platform/GuardedRemoval.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using CorvaneTest::homePath;
using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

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
