/*
 * Exercises moving, copying, removing and reading entries named relative to an open folder
 * descriptor, on real files. The tests build small trees through ordinary paths, act on them
 * through the descriptor, then look at the result through ordinary paths again. They cover a move
 * between two file systems, symbolic links at the end of a name and on the way to it, existing or
 * missing destinations, and entries that are not regular files. Giving files to other owners needs
 * root.
 */
#include "NoFollowFiles.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CorvaneTest;
using NoFollowFiles::Outcome;

namespace {

// A folder of the test and its descriptor, where the work happens beneath.
struct Base {
    QString path;
    NoFollowFiles::Descriptor fd;

    explicit Base(const QString& folder) : path(folder)
    {
        // The folder has to exist before it can be opened, so the descriptor is filled here and
        // not in the initializer list.
        QDir().mkpath(folder);
        fd = NoFollowFiles::openBase(QFile::encodeName(folder));
    }
    // Gives the full path for setting up and checking with ordinary calls; the operations under
    // test get the descriptor and the relative name instead.
    QString at(const QString& relative) const { return path + '/' + relative; }
};

void setOwner(const QString& path, uid_t uid, gid_t gid)
{
    // lchown changes a link itself. With chown, the call for tree/link would change the owner of
    // the machine's /etc/hostname. A failed assertion leaves only this function, and the test goes
    // on.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid), 0);
}

void setTime(const QString& path, time_t seconds)
{
    // The first element is the access time, the second the modification time; both get the same
    // whole second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A small tree of several owners, modes, times and a link, as the product's folders hold them.
void makeTree(const Base& base)
{
    writeBytes(base.at("tree/settings.plist"), "settings");
    writeBytes(base.at("tree/private/key"), "a key");
    writeBytes(base.at("tree/run"), "#!/bin/sh\n");
    ASSERT_TRUE(QFile::link("/etc/hostname", base.at("tree/link")));
    ::chmod(QFile::encodeName(base.at("tree/private/key")).constData(), 0600);
    ::chmod(QFile::encodeName(base.at("tree/private")).constData(), 0700);
    ::chmod(QFile::encodeName(base.at("tree/run")).constData(), 04755);
    ::chmod(QFile::encodeName(base.at("tree")).constData(), 0750);
    setOwner(base.at("tree/settings.plist"), 4242, 4243);
    setOwner(base.at("tree/link"), 4242, 4242);
    // The time is set last, since writing the file again would replace it with the current one.
    setTime(base.at("tree/settings.plist"), 1000000000);
}


}  // namespace

TEST(NoFollowFiles, AMoveAcrossFileSystemsKeepsBytesModesOwnersTimesAndLinks)
{
    // /dev/shm is held in memory on Linux and so is normally a file system of its own, apart from
    // the test home.
    QTemporaryDir memory(QStringLiteral("/dev/shm/corvane-test-XXXXXX"));
    const Base from(memory.path());
    const Base to(currentHome().root() + "/backup");
    struct stat a, b;
    ::stat(QFile::encodeName(from.path).constData(), &a);
    ::stat(QFile::encodeName(to.path).constData(), &b);
    // Equal device numbers mean one file system, where a plain rename could do the move and the
    // copying of bytes, modes, owners and times would go untested.
    if (!memory.isValid() || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    makeTree(from);
    // Taken before the move, because afterwards the source tree is gone and there is nothing left
    // to compare with.
    const HelperTest::Tree original = HelperTest::snapshot(from.at("tree"));

    // The destination's folders 0001 and kept do not exist yet; the last argument lets the move
    // make them.
    const Outcome moved = NoFollowFiles::move(from.fd.get(), "tree", to.fd.get(), "0001/kept/tree", true);

    ASSERT_TRUE(moved.isDone()) << moved.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(from.at("tree")));
    EXPECT_EQ(HelperTest::differences(original, HelperTest::snapshot(to.at("0001/kept/tree"))), QStringList());
    EXPECT_EQ(modeOf(to.at("0001/kept/tree")), 0750u);
}

TEST(NoFollowFiles, NoSymbolicLinkIsFollowed)
{
    const Base base(currentHome().root() + "/base");
    const QString outside = currentHome().root() + "/outside";
    // This file stands outside the base and is read again at the end, to show that none of the
    // operations reached it.
    writeBytes(outside + "/precious", "not to be touched");
    ASSERT_TRUE(QFile::link(outside + "/precious", base.at("entry-link")));
    QDir().mkpath(base.at("folder"));
    ASSERT_TRUE(QFile::link(outside, base.at("folder/linked-folder")));
    QDir().mkpath(base.at("tree"));
    ASSERT_TRUE(QFile::link(outside, base.at("tree/inner-link")));

    // An entry that is a link moves as the link.
    EXPECT_TRUE(NoFollowFiles::move(base.fd.get(), "entry-link", base.fd.get(), "kept/entry-link", true).isDone());
    EXPECT_TRUE(QFileInfo(base.at("kept/entry-link")).isSymLink());
    // A link on the way makes the entry unreachable, for every operation.
    const QByteArray behindLink = "folder/linked-folder/precious";
    EXPECT_EQ(NoFollowFiles::move(base.fd.get(), behindLink, base.fd.get(), "kept/p", true).result, Outcome::Result::failed);
    EXPECT_EQ(NoFollowFiles::remove(base.fd.get(), behindLink).result, Outcome::Result::failed);
    // The source kept/p2 was never made, so the result is missing and not failed.
    EXPECT_EQ(NoFollowFiles::move(base.fd.get(), "kept/p2", base.fd.get(), behindLink, false).result, Outcome::Result::missing);
    EXPECT_FALSE(NoFollowFiles::status(base.fd.get(), behindLink));
    EXPECT_FALSE(NoFollowFiles::read(base.fd.get(), behindLink, 1024));
    // Here the link is the last part of the name and points to a readable regular file, yet the
    // read still gives nothing.
    EXPECT_FALSE(NoFollowFiles::read(base.fd.get(), "kept/entry-link", 1024));
    // Nor does ".." lead out.
    EXPECT_EQ(NoFollowFiles::remove(base.fd.get(), "../outside/precious").result, Outcome::Result::failed);
    // Removing a tree removes the links in it, not what they point to.
    EXPECT_TRUE(NoFollowFiles::remove(base.fd.get(), "tree").isDone());

    EXPECT_EQ(readBytes(outside + "/precious"), "not to be touched");
}

TEST(NoFollowFiles, AMoveNeverReplacesAndACopyReplacesInOneStep)
{
    const Base base(currentHome().root() + "/base");
    writeBytes(base.at("live/list"), "live");
    writeBytes(base.at("backup/list"), "backup");

    const Outcome refused = NoFollowFiles::move(base.fd.get(), "backup/list", base.fd.get(), "live/list", false);
    EXPECT_EQ(refused.result, Outcome::Result::failed);
    EXPECT_EQ(readBytes(base.at("live/list")), "live");
    EXPECT_EQ(readBytes(base.at("backup/list")), "backup");
    // Moving back needs the folder to be there: it is not made on the way back.
    EXPECT_EQ(NoFollowFiles::move(base.fd.get(), "backup/list", base.fd.get(), "gone/list", false).result,
              Outcome::Result::failed);

    EXPECT_TRUE(NoFollowFiles::copy(base.fd.get(), "backup/list", base.fd.get(), "live/list", false, true).isDone());
    EXPECT_EQ(readBytes(base.at("live/list")), "backup");
    // Hidden entries are listed too, so a temporary file left behind by the copy would show up
    // beside list.
    EXPECT_EQ(QDir(base.at("live")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"list"});
    EXPECT_EQ(NoFollowFiles::move(base.fd.get(), "nothing", base.fd.get(), "kept/nothing", true).result,
              Outcome::Result::missing);
    // Even with leave to make folders, a move whose source is missing leaves no empty kept folder
    // behind.
    EXPECT_FALSE(QFileInfo::exists(base.at("kept")));
}

TEST(NoFollowFiles, AReadTakesOnlyARegularFileAndNeverWaitsOnAPipe)
{
    const Base base(currentHome().root() + "/base");
    writeBytes(base.at("record"), "a\nb\n");
    // No one ever opens this pipe for writing, so an ordinary blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(base.at("pipe")).constData(), 0600), 0);
    EXPECT_EQ(NoFollowFiles::read(base.fd.get(), "record", 1024), QByteArray("a\nb\n"));
    // The record holds 4 bytes. With a limit of 2 the read gives nothing at all, not the first 2
    // bytes.
    EXPECT_FALSE(NoFollowFiles::read(base.fd.get(), "record", 2));
    EXPECT_FALSE(NoFollowFiles::read(base.fd.get(), "pipe", 1024));
}
