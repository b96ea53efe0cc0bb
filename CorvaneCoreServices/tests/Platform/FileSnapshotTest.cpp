/*
 * Checks that FileSnapshot::take copies a file into a folder of its own under the private folder,
 * that the copy lives as long as the snapshot object, and that a new snapshot clears what ended
 * processes left. Where others may enter the private folder, the snapshot points at the file
 * itself. The last test checks ProcessProbe::isOpenForWriting against a shell that holds a file
 * open in different ways.
 */
#include "Platform/FileSnapshot.h"
#include "Platform/PrivateFolder.h"
#include "Platform/ProcessProbe.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using CorvaneTest::homePath;
using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

namespace {

QString snapshots() { return PrivateFolder::path() + "/snapshots"; }

}  // namespace

TEST(FileSnapshot, APrivateCopyKeepsTheBytesNameAndDateAndGoesWithIt)
{
    const QString path = homePath("Documents/Report (1234.v2).docx");
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray content(300000, 'r');
    writeBytes(path, content);
    QString copy;
    {
        const std::optional<FileSnapshot> snapshot = FileSnapshot::take(path);
        ASSERT_TRUE(snapshot);
        ASSERT_TRUE(snapshot->isPrivateCopy());
        // Kept outside the block, so that the path is still known once the snapshot is destroyed.
        copy = snapshot->path();
        EXPECT_TRUE(copy.startsWith(snapshots() + '/'));
        EXPECT_EQ(QFileInfo(copy).fileName(), QFileInfo(path).fileName());
        EXPECT_EQ(readBytes(copy), content);
        EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(path).lastModified());
        EXPECT_EQ(snapshot->source(), FileIdentity::of(path));
        EXPECT_TRUE(PrivateFolder::isTrusted(QFileInfo(copy).path()));
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path()));
}

// A process killed while it sent a copy leaves its folder; the next snapshot
// clears it, and leaves the folders of processes that still run.
TEST(FileSnapshot, CopiesOfProcessesThatAreGoneAreCleared)
{
    const QString path = homePath("notes.txt");
    writeBytes(path, "notes");
    // This first snapshot lets FileSnapshot create the private folder itself. The mkpath below
    // would create it with default permissions, and a folder that others may enter gets no copies.
    ASSERT_TRUE(FileSnapshot::take(path));
    // The folder name starts with the owner's process id. INT32_MAX is above any id Linux hands
    // out, so its owner counts as gone, while the parent process on the next line is still
    // running.
    const QString gone = snapshots() + "/" + QString::number(INT32_MAX) + "-left";
    const QString running = snapshots() + "/" + QString::number(::getppid()) + "-sending";
    for (const QString& folder : {gone, running}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(folder + "/notes.txt", "an old copy");
    }

    ASSERT_TRUE(FileSnapshot::take(path));

    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(running + "/notes.txt"));
}

TEST(FileSnapshot, WithoutATrustedPrivateFolderTheFileItselfStandsForItsContent)
{
    const QString path = homePath("notes.txt");
    writeBytes(path, "notes");
    QDir().mkpath(PrivateFolder::path());
    // Others may enter it: no copy goes there.
    ASSERT_TRUE(QFile::setPermissions(PrivateFolder::path(), QFile::permissions(PrivateFolder::path()) |
                                                                  QFile::ReadOther | QFile::ExeOther));

    const std::optional<FileSnapshot> snapshot = FileSnapshot::take(path);

    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->isPrivateCopy());
    EXPECT_EQ(snapshot->path(), path);
    EXPECT_EQ(snapshot->source(), FileIdentity::of(path));
}

TEST(FileSnapshot, AMissingFileHasNone)
{
    EXPECT_FALSE(FileSnapshot::take(homePath("missing.txt")));
}

// A snapshot waits for a writer to let go of the file: only a process that
// holds it open for writing counts, not one that reads it.
TEST(ProcessProbeWriters, OnlyADescriptorOpenForWritingCounts)
{
    const QString path = homePath("held.txt");
    writeBytes(path, "held");
    // 3< opens for reading only, 3>> for appending and 3<> for both. The last counts as writing
    // although nothing is written.
    for (const auto& [redirect, writes] : {std::pair{"3<", false}, std::pair{"3>>", true}, std::pair{"3<>", true}}) {
        SCOPED_TRACE(redirect);
        // The path arrives as $0, so the script needs no quoting for it. The final exec keeps the
        // process id and descriptor 3, so terminate() ends the very process that holds the file.
        CorvaneTest::TestProcess holder(
            "/bin/sh", {"-c", QStringLiteral("exec %1\"$0\"; echo holding; exec sleep 30").arg(redirect), path});
        // The line is printed after the redirection, so the probe cannot run before the file is
        // open.
        ASSERT_FALSE(holder.waitForLine("holding", 10s).isEmpty());
        EXPECT_EQ(ProcessProbe::isOpenForWriting(path), writes);
        holder.terminate();
        ASSERT_TRUE(holder.waitForExit(10s));
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return !ProcessProbe::isOpenForWriting(path); }, 10s));
    }
    EXPECT_FALSE(ProcessProbe::isOpenForWriting(homePath("missing.txt")));
}
