#include "HelperRun.h"

#include "InstalledSuite.h"
#include "Support/TestFiles.h"
#include "UninstallerConstants.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace CorvaneTest;

namespace HelperTest {

namespace {

constexpr auto kAnswerWait = std::chrono::seconds(60);

void handTreeTo(const QString& folder, uid_t uid)
{
    ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), uid, uid), 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), uid, uid), 0);
}

void copyProgram(const QString& from, const QString& to, uid_t owner, gid_t group, mode_t mode)
{
    QFile::remove(to);
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " to " << to.toStdString();
    const QByteArray path = QFile::encodeName(to);
    ASSERT_EQ(::chown(path.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

}  // namespace

Client::Client(const QString& program, uid_t uid, const QStringList& arguments, const QProcessEnvironment& environment)
    : m_process(runAsUser(uid, program, arguments, environment))
{
}

QJsonObject Client::request(const QString& line)
{
    m_process->writeInput(line.toUtf8() + '\n');
    const QString printed = m_process->waitForLine(QStringLiteral("\"n\":%1,").arg(++m_sent), kAnswerWait);
    if (printed.isEmpty()) {
        ADD_FAILURE() << "no answer to " << line.toStdString() << "; the client said: "
                      << m_process->standardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(printed.toUtf8()).object();
}

bool Client::waitForExit()
{
    m_process->writeInput("end\n");
    return m_process->waitForExit(kAnswerWait);
}

void HelperRun::SetUp()
{
    const TestHome& home = currentHome();
    struct statvfs mount;
    ASSERT_EQ(::statvfs(QFile::encodeName(home.root()).constData(), &mount), 0);
    ASSERT_FALSE(mount.f_flag & ST_NOSUID) << "the stand-in pkexec cannot run from " << home.root().toStdString()
                                           << ": its file system ignores set-user-id bits";
    // The test user must pass through the test's folder to its home and to the programs.
    ASSERT_EQ(::chmod(QFile::encodeName(home.root()).constData(), 0755), 0);
    const Finished install = runInstall({});
    ASSERT_EQ(install.exitCode, 0) << install.standardError.toStdString();
    copyProgram(builtProgram("corvane-test-uninstall-client"), installedUninstaller(), 0, 0, 0755);
    // Only the test user may run it: a set-user-id root program is a door for anyone who can.
    copyProgram(builtProgram("corvane-test-pkexec"), pkexec(), 0, kUser, 04750);
    writeUserDatabase();
    handTreeTo(home.home(), kUser);
}

QString HelperRun::systemPath(const QString& relative) const { return currentHome().systemRoot() + '/' + relative; }

QString HelperRun::homePath(const QString& relative) const { return currentHome().home() + '/' + relative; }

QString HelperRun::pkexec() const { return currentHome().root() + "/bin/pkexec"; }

std::unique_ptr<Client> HelperRun::startClient(uid_t uid, const QString& program, const QProcessEnvironment& additions)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NSS_WRAPPER_PASSWD", currentHome().root() + "/nss/passwd");
    environment.insert("NSS_WRAPPER_GROUP", currentHome().root() + "/nss/group");
    environment.insert(additions);
    return std::make_unique<Client>(program.isEmpty() ? installedUninstaller() : program, uid,
                                    QStringList{pkexec(), installedHelper()}, environment);
}

std::unique_ptr<Client> HelperRun::startClientForUser()
{
    std::unique_ptr<Client> client = startClient();
    EXPECT_EQ(client->answer("setUserLibraryPath " + homePath("Library")), true);
    return client;
}

QString HelperRun::logText() const
{
    return QString::fromUtf8(readBytes(systemPath("var/log/corvane/Corvane Uninstall XPC.log")));
}

QStringList HelperRun::runFolders() const
{
    const QDir parent(systemPath("var/lib/corvane/uninstall"));
    QStringList folders;
    for (const QString& name : parent.entryList({"run-*"}, QDir::Dirs | QDir::Hidden))
        folders << parent.filePath(name);
    return folders;
}

bool HelperRun::isBackedUp(const QString& owner, const QString& relative) const
{
    for (const QString& run : runFolders()) {
        const QDir side(run + '/' + owner);
        for (const QString& slot : side.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            struct stat st;
            if (::lstat(QFile::encodeName(side.filePath(slot) + '/' + relative).constData(), &st) == 0)
                return true;
        }
    }
    return false;
}

std::unique_ptr<TestProcess> HelperRun::startWatcherStandIn(uid_t uid)
{
    const QString watcher = systemPath("opt/corvane/bin/corvane-watcher");
    if (!QFileInfo(watcher).isSymLink() && readBytes(watcher) != readBytes("/usr/bin/sleep"))
        copyProgram("/usr/bin/sleep", watcher, 0, 0, 0755);
    std::unique_ptr<TestProcess> standIn = runAsUser(uid, watcher, {"600"});
    EXPECT_TRUE(waitUntilRunning(*standIn, watcher));
    return standIn;
}

void HelperRun::runTasks(Client& client, qint64 first, qint64 last, bool rollBack)
{
    const qint64 step = first <= last ? 1 : -1;
    for (qint64 number = first; number != last + step; number += step) {
        const QJsonObject reply =
            client.answer("runTaskNumber " + QString::number(number) + (rollBack ? " true" : " false")).toObject();
        SCOPED_TRACE("task " + std::to_string(number) + ": " + reply.value("message").toString().toStdString());
        EXPECT_EQ(reply.value("status"), true);
        EXPECT_EQ(reply.value("description"), UninstallerConstants::task(number)->value("description"));
    }
}

void HelperRun::writeUserFile(const QString& relative, const QByteArray& bytes, mode_t mode)
{
    const QString path = homePath(relative);
    writeBytes(path, bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    handTreeTo(currentHome().home(), kUser);
}

Tree HelperRun::installedTrees() const
{
    Tree trees;
    const Tree system = snapshot(currentHome().systemRoot(), {"var"});
    for (auto it = system.begin(); it != system.end(); ++it)
        trees.insert("system/" + it.key(), it.value());
    const Tree home = snapshot(currentHome().home());
    for (auto it = home.begin(); it != home.end(); ++it)
        trees.insert("home/" + it.key(), it.value());
    return trees;
}

void HelperRun::writeUserDatabase() const
{
    const QString root = currentHome().root();
    writeBytes(root + "/nss/passwd",
               QStringLiteral("root:x:0:0:root:/root:/bin/sh\n"
                              "corvtest:x:%1:%1:Test User:%2:/bin/sh\n"
                              "corvother:x:%3:%3:Other User:%4:/bin/sh\n")
                   .arg(kUser)
                   .arg(currentHome().home())
                   .arg(kOtherUser)
                   .arg(root + "/other")
                   .toUtf8());
    writeBytes(root + "/nss/group",
               QStringLiteral("root:x:0:\ncorvtest:x:%1:\ncorvother:x:%2:\n").arg(kUser).arg(kOtherUser).toUtf8());
}

}  // namespace HelperTest
