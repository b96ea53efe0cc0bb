/*
 * Lays out fake accounts and homes under the test's temporary folder, runs the alias tool there as
 * a child process and checks the links it leaves. SetUp comes first: it makes the folders, then
 * writes the passwd and group files that run hands to the child through its environment, so the
 * test process itself keeps the real accounts. The link helpers build their paths from the same
 * home and target.
 */
#include "AliasToolFixture.h"

#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using CorvaneTest::currentHome;

namespace AliasToolTest {

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// Gives one passwd line, such as omar:x:600:100::HOME:/bin/sh. The home goes in last, so a percent
// sign in its path is not taken for a place marker.
QByteArray accountLine(const QString& name, uid_t uid, gid_t gid, const QString& home)
{
    return QStringLiteral("%1:x:%2:%3::%4:/bin/sh\n").arg(name).arg(uid).arg(gid).arg(home).toUtf8();
}

}  // namespace

const FakeUser& person(const QString& name)
{
    for (const FakeUser& user : kPeople) {
        if (name == QLatin1String(user.name))
            return user;
    }
    throw std::invalid_argument("no such person");
}

bool AliasTool::runsAsRoot()
{
    return ::geteuid() == 0;
}

void AliasTool::SetUp()
{
    ASSERT_FALSE(CorvaneTest::builtProgram("corvane-aliasinstaller").isEmpty());
    // No socket is made at this path, so a tool that asks the system bus fails to connect instead
    // of reaching the host's.
    m_systemBus = "unix:path=" + root() + "/no-system-bus";
    for (const QString& folder : {home("root"), root() + "/service", target(), outside()})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(target(), targetThroughLink()));
    for (const FakeUser& user : kPeople) {
        ASSERT_TRUE(QDir().mkpath(home(user.name)));
        // Only root may give a folder away; as root, kofi's home becomes 1001:100.
        if (runsAsRoot()) {
            ASSERT_EQ(::chown(QFile::encodeName(home(user.name)).constData(), user.uid, user.gid), 0);
        }
    }
    writeAccounts();
}

void AliasToolAsRoot::SetUp()
{
    // The skip returns from this method alone, before any folder is made, so a derived SetUp has
    // to check IsSkipped itself.
    if (!runsAsRoot())
        GTEST_SKIP() << "makes aliases in other users' homes and hands them over, which needs root";
    AliasTool::SetUp();
}

void AliasTool::writeAccounts() const
{
    QByteArray passwd = accountLine("root", 0, 0, home("root"));
    for (const FakeUser& user : kPeople)
        passwd += accountLine(user.name, user.uid, user.gid, home(user.name));
    passwd += accountLine("svc", 700, 700, root() + "/service");
    passwd += accountLine("gone", 1002, 100, home("gone"));
    writeFile(root() + "/passwd", passwd);
    writeFile(root() + "/group", "root:x:0:\nusers:x:100:\nlena:x:499:\nsvc:x:700:\nines:x:1000:\n");
}

QString AliasTool::root() const
{
    return currentHome().root();
}

QString AliasTool::home(const QString& name) const
{
    return root() + "/homes/" + name;
}

QString AliasTool::target() const
{
    return root() + "/Shared Reports";
}

QString AliasTool::targetThroughLink() const
{
    return root() + "/reports-link";
}

QString AliasTool::outside() const
{
    return root() + "/outside";
}

ToolRun AliasTool::run(const QStringList& arguments, const std::optional<QString>& consoleUser) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", "libnss_wrapper.so");
    environment.insert("NSS_WRAPPER_PASSWD", root() + "/passwd");
    environment.insert("NSS_WRAPPER_GROUP", root() + "/group");
    // A sanitized build of the tool accepts the wrapper loaded before its runtime.
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus);
    // A value inherited from the caller's environment must not name the console user when the test
    // names none.
    environment.remove("CORVANE_TEST_CONSOLE_USER");
    if (consoleUser)
        environment.insert("CORVANE_TEST_CONSOLE_USER", *consoleUser);

    CorvaneTest::TestProcess tool(CorvaneTest::builtProgram("corvane-aliasinstaller"), arguments, environment);
    ToolRun result;
    // On a timeout the result keeps its defaults, exit code -1 and empty output, beside the
    // recorded failure.
    if (!tool.waitForExit(20s)) {
        ADD_FAILURE() << "the tool did not end";
        return result;
    }
    result.exitCode = tool.exitCode();
    result.standardOutput = tool.standardOutput();
    result.standardError = tool.standardError();
    return result;
}

void AliasTool::plantLink(const QString& name, const QString& relative, const QString& pointsTo) const
{
    const QByteArray link = QFile::encodeName(home(name) + '/' + relative);
    ASSERT_EQ(::symlink(QFile::encodeName(pointsTo).constData(), link.constData()), 0);
    const FakeUser& owner = person(name);
    // lchown changes the link itself; chown would follow it and hand over what it points to.
    ASSERT_EQ(::lchown(link.constData(), owner.uid, owner.gid), 0);
}

std::optional<struct stat> AliasTool::entryAt(const QString& path)
{
    struct stat status {};
    // lstat does not follow a link, so a dangling one still counts as an entry. Any failure, not
    // just a missing name, gives an empty result.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

void AliasTool::expectAliasOf(const FakeUser& user, const QString& relative) const
{
    const QString alias = home(user.name) + '/' + relative;
    const auto entry = entryAt(alias);
    ASSERT_TRUE(entry) << "no alias at " << alias.toStdString();
    EXPECT_TRUE(S_ISLNK(entry->st_mode)) << alias.toStdString();
    EXPECT_EQ(entry->st_uid, user.uid) << alias.toStdString();
    EXPECT_EQ(entry->st_gid, user.gid) << alias.toStdString();
    char text[4096];
    // readlink adds no terminator and gives -1 on failure, so the text is cut by length, and -1
    // becomes an empty text that fails the comparison.
    const ssize_t length = ::readlink(QFile::encodeName(alias).constData(), text, sizeof text);
    EXPECT_EQ(QFile::decodeName(QByteArray(text, int(std::max<ssize_t>(length, 0)))),
              QFileInfo(target()).canonicalFilePath())
        << alias.toStdString();
}

}  // namespace AliasToolTest
