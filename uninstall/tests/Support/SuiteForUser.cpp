#include "SuiteForUser.h"

#include "InstalledSuite.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "UserProcesses.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace CorvaneTest;

namespace HelperTest {

bool isThere(const QString& path)
{
    // lstat does not follow a link, so a link whose target is gone still counts as there.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList linesOf(const QString& path)
{
    return QString::fromUtf8(readBytes(path)).split('\n', Qt::SkipEmptyParts);
}

void SuiteForUser::handTreeTo(const QString& folder, uid_t uid)
{
    // The iterator lists only what is below the folder, so the folder itself is handed over here.
    // lchown changes a link and not its target, which may lie outside the tree.
    ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), uid, uid), 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), uid, uid), 0);
}

void SuiteForUser::copyProgram(const QString& from, const QString& to, uid_t owner, gid_t group, mode_t mode)
{
    // QFile::copy does not overwrite, so an earlier file must go first. A process that still runs
    // the old file keeps it, and helperProcesses() allows for that.
    QFile::remove(to);
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString() << " to " << to.toStdString();
    const QByteArray path = QFile::encodeName(to);
    // The owner is set before the mode because Linux clears the set-user-id bit of a program whose
    // owner changes: 04750 would end as 0750.
    ASSERT_EQ(::chown(path.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

void SuiteForUser::installProgram(const QString& program, const QString& installed)
{
    copyProgram(program, installed, 0, 0, 0755);
}

void SuiteForUser::SetUp()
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
    // Only the test user may run it: a set-user-id root program is a door for anyone who can.
    copyProgram(builtProgram("corvane-test-pkexec"), pkexec(), 0, kUser, 04750);
    // usersEnvironment() names the files written here. The home is handed over after them, so that
    // what the install made in it belongs to the test user as well.
    writeUserDatabase();
    handTreeTo(home.home(), kUser);
}

SuiteForUser::ScriptRun SuiteForUser::runInstallScript(const QStringList& arguments)
{
    const Finished run = runInstall(arguments);
    // ScriptRun does not carry whether the script ended, so a run that did not is reported here.
    EXPECT_TRUE(run.ended);
    return {run.exitCode, QString::fromUtf8(run.standardOutput), QString::fromUtf8(run.standardError)};
}

QString SuiteForUser::systemPath(const QString& relative) const { return currentHome().systemRoot() + '/' + relative; }

QString SuiteForUser::homePath(const QString& relative) const { return currentHome().home() + '/' + relative; }

QString SuiteForUser::pkexec() const { return currentHome().root() + "/bin/pkexec"; }

QProcessEnvironment SuiteForUser::usersEnvironment() const
{
    // The test's own environment is kept and only the two database paths are set; the files exist
    // once SetUp has run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NSS_WRAPPER_PASSWD", currentHome().root() + "/nss/passwd");
    environment.insert("NSS_WRAPPER_GROUP", currentHome().root() + "/nss/group");
    return environment;
}

QString SuiteForUser::logText() const
{
    return QString::fromUtf8(readBytes(systemPath("var/log/corvane/Corvane Uninstall XPC.log")));
}

QStringList SuiteForUser::runFolders() const
{
    const QDir parent(systemPath("var/lib/corvane/uninstall"));
    QStringList folders;
    // Folders named ended-* count too, so a test that expects no run folder also fails on one of
    // these.
    for (const QString& name : parent.entryList({"run-*", "ended-*"}, QDir::Dirs | QDir::Hidden))
        folders << parent.filePath(name);
    return folders;
}

bool SuiteForUser::isBackedUp(const QString& owner, const QString& relative) const
{
    for (const QString& run : runFolders()) {
        // A backup lies at run folder, owner, slot, then the relative path. The slot is not known
        // here, so each one is tried; an owner's folder that does not exist has no slots.
        const QDir side(run + '/' + owner);
        for (const QString& slot : side.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            struct stat st;
            if (::lstat(QFile::encodeName(side.filePath(slot) + '/' + relative).constData(), &st) == 0)
                return true;
        }
    }
    return false;
}

void SuiteForUser::installFaultyHelper(const QString& fault) const
{
    // The fault lies beside the program, in a file with ".fault" added to its name. A test that
    // puts back the helper without a fault removes that file as well.
    installProgram(builtProgram("corvane-test-faulty-helper"), installedHelper());
    writeBytes(installedHelper() + ".fault", fault.toUtf8());
}

QList<pid_t> SuiteForUser::helperProcesses() const
{
    QList<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // Entries such as "self" are no process numbers; they fail the conversion and are left out
        // below, even if their link matches.
        const pid_t pid = entry.toInt(&number);
        const QString running = QFile::symLinkTarget("/proc/" + entry + "/exe");
        // Linux adds " (deleted)" to the link once the program's file is removed, as copyProgram
        // does. Without the second comparison, a helper that outlives its replacement would be
        // missed.
        if (number && (running == installedHelper() || running == installedHelper() + " (deleted)"))
            found << pid;
    }
    return found;
}

std::unique_ptr<TestProcess> SuiteForUser::startWatcherStandIn(uid_t uid)
{
    const QString watcher = systemPath("opt/corvane/bin/corvane-watcher");
    if (!QFileInfo(watcher).isSymLink() && readBytes(watcher) != readBytes("/usr/bin/sleep"))
        installProgram("/usr/bin/sleep", watcher);
    std::unique_ptr<TestProcess> standIn = runAsUser(uid, watcher, {"600"});
    // Waits until the watcher's path is what runs, so that a caller who looks for the process by
    // its program finds it.
    EXPECT_TRUE(waitUntilRunning(*standIn, watcher));
    return standIn;
}

void SuiteForUser::writeUserFile(const QString& relative, const QByteArray& bytes, mode_t mode)
{
    const QString path = homePath(relative);
    writeBytes(path, bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    // The whole home is handed over again, so that any folder made for the file belongs to the
    // user and not to root.
    handTreeTo(currentHome().home(), kUser);
}

Tree SuiteForUser::installedTrees() const
{
    Tree trees;
    // The helper's log and run folders lie below var, so all of var is left out. The prefixes keep
    // equal relative paths of the two trees apart.
    const Tree system = snapshot(currentHome().systemRoot(), {"var"});
    for (auto it = system.begin(); it != system.end(); ++it)
        trees.insert("system/" + it.key(), it.value());
    const Tree home = snapshot(currentHome().home());
    for (auto it = home.begin(); it != home.end(); ++it)
        trees.insert("home/" + it.key(), it.value());
    return trees;
}

void SuiteForUser::writeUserDatabase() const
{
    const QString root = currentHome().root();
    // Each arg() fills the lowest marker left, so the arguments must keep this order: kUser fills
    // both %1, giving corvtest:x:4242:4242. The group has the user's number, as runAsUser() sets
    // it.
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
