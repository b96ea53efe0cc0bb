/*
 * Runs the real server program on certificate folders in the test home and checks which ones it
 * accepts. Each start is a process of its own, whose outcome comes back as a small record. A first
 * start lets the server make a good folder; a second one follows on the same folder, either
 * untouched or with one thing about it spoiled.
 */
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Serves as both user and group id in the chown cases, which run as root, so it has to differ from
// root's id.
constexpr uid_t kOtherUser = 65534;

// The exit code and the problem keep their defaults when the server came up, since it is then
// terminated rather than left to exit.
struct Start {
    bool listening = false;
    int exitCode = -1;
    QString problem;
};

// Starts the server on the folder and tells whether it came up.
Start startWithCaFolder(const QString& folder)
{
    CorvaneTest::TestProcess server(CorvaneTest::builtProgram("corvane-testserver"), {"--port", "0", "--ca-dir", folder});
    Start start;
    start.listening = !server.waitForLine("listening https://", 30s).isEmpty();
    if (start.listening) {
        server.terminate();
        return start;
    }
    server.waitForExit(10s);
    start.exitCode = server.exitCode();
    start.problem = QString::fromUtf8(server.standardError());
    return start;
}

TEST(CertificateFolder, APrivateFolderIsMadeAndReused)
{
    const QString folder = CorvaneTest::currentHome().root() + "/made/ca";
    ASSERT_TRUE(startWithCaFolder(folder).listening);
    struct stat info {};
    // lstat does not follow links, so the mode is that of the folder itself.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QByteArray authority = [&] {
        QFile ca(folder + "/ca.pem");
        return ca.open(QIODevice::ReadOnly) ? ca.readAll() : QByteArray();
    }();
    ASSERT_FALSE(authority.isEmpty());

    ASSERT_TRUE(startWithCaFolder(folder).listening);
    QFile again(folder + "/ca.pem");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Equal bytes show that the second start reused the authority instead of making a new one.
    EXPECT_EQ(again.readAll(), authority);
}

// A folder someone else could have filled is never used, whatever it holds.
TEST(CertificateFolder, AFolderOrKeyOthersCouldPlantIsRefusedAtStart)
{
    // Giving a file to another user takes root, so those cases are passed over for anyone else.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<bool(const QString& folder)> spoil;
        bool needsRoot;
        const char* named;
    } cases[] = {
        {"world-writable", [](const QString& f) { return ::chmod(QFile::encodeName(f).constData(), 0777) == 0; },
         false, "not private"},
        {"owned by another user",
         [](const QString& f) { return ::chown(QFile::encodeName(f).constData(), kOtherUser, kOtherUser) == 0; }, true,
         "not private"},
        {"a symbolic link",
         [](const QString& f) { return QFile::rename(f, f + "-real") && QFile::link(f + "-real", f); }, false,
         "not private"},
        {"a key of another user",
         [](const QString& f) {
             // The folder keeps its owner and mode here, so the refusal has to come from the look
             // at the key file.
             return ::chown(QFile::encodeName(f + "/server.key").constData(), kOtherUser, kOtherUser) == 0;
         },
         true, "server.key"},
        {"a key others may read",
         [](const QString& f) { return ::chmod(QFile::encodeName(f + "/ca.key").constData(), 0644) == 0; }, false,
         "ca.key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        // Each case gets a folder of its own: "a symbolic link" becomes "a-symbolic-link".
        const QString folder = CorvaneTest::currentHome().root() + "/" + QString(c.what).replace(' ', '-');
        ASSERT_TRUE(startWithCaFolder(folder).listening) << "a good folder first";
        ASSERT_TRUE(c.spoil(folder));

        const Start start = startWithCaFolder(folder);
        EXPECT_FALSE(start.listening);
        // 1 is what fail() in main returns, which tells a refusal from a crash.
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_TRUE(start.problem.contains(folder)) << start.problem.toStdString();
        EXPECT_TRUE(start.problem.contains(c.named)) << start.problem.toStdString();
    }
}

}  // namespace
