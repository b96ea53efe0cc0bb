/*
 * Puts the user's logs on a tmpfs of their own, so that a plain rename cannot carry them to the
 * run's backup, and checks that a rollback restores what copying the contents alone would lose.
 * The setup mounts the tmpfs and fills it with a hard link, an extended attribute, an access list,
 * a sparse file, a pipe and a socket. The test records a Shape and the installed trees, runs the
 * tasks forwards and then back, and compares both again.
 */
#include "HelperRun.h"

#include "Support/TestFiles.h"

#include <QDir>

#include <array>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace HelperTest;

namespace {

// The file is 64 MiB long with its only data at 32 MiB, so there is a hole on either side.
constexpr off_t kSparseSize = 64 << 20;
constexpr off_t kSparseData = 32 << 20;

QByteArray path(const QString& file) { return QFile::encodeName(file); }

struct stat statusOf(const QString& file)
{
    // The zeroed struct is the answer for a file that is not there: its kind is then 0, which
    // matches neither a pipe nor a socket.
    struct stat st {};
    ::lstat(path(file).constData(), &st);
    return st;
}

QByteArray attribute(const QString& file, const char* name)
{
    std::array<char, 256> value{};
    const ssize_t length = ::lgetxattr(path(file).constData(), name, value.data(), value.size());
    // A missing attribute and one longer than the 256 bytes both read as empty. The access list
    // made below takes 44.
    return length < 0 ? QByteArray() : QByteArray(value.data(), length);
}

// An access list that lets one more user read and enter, in the kernel's form.
QByteArray accessListFor(uid_t reader)
{
    QByteArray list;
    // Copies the value's first bytes in memory, which are its low ones on a little-endian machine;
    // the two-byte fields rely on that.
    const auto add = [&list](quint32 value, int bytes) { list.append(reinterpret_cast<const char*>(&value), bytes); };
    add(2, 4);
    // Each entry is a tag, its permissions and an id, with ~0u where the tag names nobody. The
    // kernel wants the tags in this order, and the mask (0x10) once a single user is named. With
    // the header that makes 4 + 5 * 8 = 44 bytes.
    const std::array<std::array<quint32, 3>, 5> entries{{{0x01, 7, ~0u}, {0x02, 5, reader}, {0x04, 5, ~0u},
                                                         {0x10, 5, ~0u}, {0x20, 5, ~0u}}};
    for (const auto& entry : entries) {
        add(entry[0], 2);
        add(entry[1], 2);
        add(entry[2], 4);
    }
    return list;
}

// What a byte-for-byte comparison of the trees does not see.
struct Shape {
    ino_t logInode = 0;
    nlink_t logLinks = 0;
    bool secondNameIsTheSameFile = false;
    // Counted in units of 512 bytes, whatever the file system's own block size.
    blkcnt_t sparseBlocks = 0;
    QByteArray sparseData;
    QByteArray note;
    QByteArray accessList;
    mode_t pipeKind = 0;
    mode_t socketKind = 0;
};

class HelperAcrossFileSystems : public HelperRun {
protected:
    void SetUp() override
    {
        HelperRun::SetUp();
        // A failed ASSERT in the base only leaves the base's function, so without this check the
        // mounts would go on.
        ASSERT_FALSE(HasFatalFailure());
        // The logs lie on a file system of their own, in a mount namespace of this case's thread alone.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        // Where mounts are shared, the tmpfs would otherwise spread to the namespace this one was
        // copied from.
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        m_logs = homePath("Library/Logs");
        QDir().mkpath(m_logs);
        ASSERT_EQ(::mount("tmpfs", path(m_logs).constData(), "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
        // Set only once the mount worked, so that TearDown detaches nothing that was not mounted
        // here.
        m_mounted = true;
        makeTheLogs(m_logs + "/Corvane");
        handTreeTo(m_logs, kUser);
    }

    void TearDown() override
    {
        if (m_mounted)
            ::umount2(path(m_logs).constData(), MNT_DETACH);
        HelperRun::TearDown();
    }

    void makeTheLogs(const QString& folder)
    {
        CorvaneTest::writeBytes(folder + "/Corvane Agent-0.log", "the agent's log");
        // Two names for one inode: a copy that took each name by itself would leave two files with
        // one link each.
        ASSERT_EQ(::link(path(folder + "/Corvane Agent-0.log").constData(), path(folder + "/latest.log").constData()), 0);
        ASSERT_EQ(::setxattr(path(folder + "/Corvane Agent-0.log").constData(), "user.corvane.note", "kept", 4, 0), 0)
            << std::strerror(errno);
        const QByteArray access = accessListFor(kOtherUser);
        ASSERT_EQ(::setxattr(path(folder).constData(), "system.posix_acl_access", access.constData(), size_t(access.size()), 0),
                  0) << std::strerror(errno);
        const int sparse = ::open(path(folder + "/FSEventsLogs.log").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(sparse, 0);
        // Writing past the end leaves the first hole, and the ftruncate after it adds the second
        // without storing anything.
        ASSERT_EQ(::pwrite(sparse, "event", 5, kSparseData), 5);
        ASSERT_EQ(::ftruncate(sparse, kSparseSize), 0);
        ::close(sparse);
        ASSERT_EQ(::mkfifo(path(folder + "/events.pipe").constData(), 0600), 0);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = path(folder + "/agent.socket");
        // Strictly less, so that a zero byte from the cleared address still ends the path.
        ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        // The bind makes the socket's file, which stays in the folder after the listener is
        // closed.
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        ::close(listener);
    }

    Shape shapeOf(const QString& folder) const
    {
        Shape shape;
        const struct stat log = statusOf(folder + "/Corvane Agent-0.log");
        shape.logInode = log.st_ino;
        shape.logLinks = log.st_nlink;
        shape.secondNameIsTheSameFile = statusOf(folder + "/latest.log").st_ino == log.st_ino;
        shape.sparseBlocks = statusOf(folder + "/FSEventsLogs.log").st_blocks;
        shape.sparseData = CorvaneTest::readBytes(folder + "/FSEventsLogs.log").mid(kSparseData, 5);
        shape.note = attribute(folder + "/Corvane Agent-0.log", "user.corvane.note");
        shape.accessList = attribute(folder, "system.posix_acl_access");
        shape.pipeKind = statusOf(folder + "/events.pipe").st_mode & S_IFMT;
        shape.socketKind = statusOf(folder + "/agent.socket").st_mode & S_IFMT;
        return shape;
    }

    QString m_logs;
    bool m_mounted = false;
};

}  // namespace

// The user's logs lie on another file system than the run's backup: they are
// copied there and back, and come back as they were.
TEST_F(HelperAcrossFileSystems, ARollbackPutsBackLinksHolesAttributesAndSpecialFiles)
{
    const QString logs = m_logs + "/Corvane";
    const Shape before = shapeOf(logs);
    const Tree tree = installedTrees();

    const std::unique_ptr<Client> client = startClientForUser();
    runTasks(*client, 0, 11, false);
    EXPECT_FALSE(QFileInfo::exists(logs));
    EXPECT_TRUE(isBackedUp("user", "Library/Logs/Corvane/events.pipe"));
    runTasks(*client, 11, 0, true);
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);

    const Shape after = shapeOf(logs);
    EXPECT_EQ(after.logLinks, 2u);
    EXPECT_TRUE(after.secondNameIsTheSameFile);
    EXPECT_LE(after.sparseBlocks, before.sparseBlocks);
    // The limit is 64 MiB / 16 = 4 MiB; holes written out as zeros would take the full 64 MiB, or
    // 131072 blocks.
    EXPECT_LT(after.sparseBlocks * 512, kSparseSize / 16);
    EXPECT_EQ(after.sparseData, "event");
    EXPECT_EQ(after.note, "kept");
    EXPECT_EQ(after.accessList, before.accessList);
    // Two lists that could not be read would be equal as well, so the comparison above needs this.
    EXPECT_FALSE(after.accessList.isEmpty());
    EXPECT_EQ(after.pipeKind, mode_t(S_IFIFO));
    EXPECT_EQ(after.socketKind, mode_t(S_IFSOCK));
    EXPECT_EQ(differences(tree, installedTrees()).join('\n').toStdString(), "");
    EXPECT_TRUE(runFolders().isEmpty());
}
