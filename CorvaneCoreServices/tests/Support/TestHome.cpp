/*
 * Gives each test a temporary folder tree, points the process environment at it, and clears state
 * that would otherwise pass from one test to the next. A listener replaces the current home when a
 * test starts and deletes it when the test ends; currentHome() gives access to it in between. The
 * process folder is separate and outlives those homes.
 */
#include "Support/TestHome.h"

#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Login/LoginManager.h"
#include "Platform/Keychain.h"
#include "Platform/PortSlot.h"
#include "Session/Global.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace CorvaneTest {

namespace {

std::unique_ptr<TestHome> g_current;

void makeFolder(const QString& path, QFile::Permissions permissions = {})
{
    QDir().mkpath(path);
    // Without permissions the folder keeps the mode that the umask gave it.
    if (permissions)
        QFile::setPermissions(path, permissions);
}

// What the core keeps for a process beside its session: the store's last
// listing, the cache folder, the installed ports and the login manager, put
// back as a new process has them.
void forgetCoreProcessState()
{
    PersistentController::forgetLastListing();
    Constants::forgetCacheFilePath();
    PortSlots::putBackAll();
    LoginManager::dispose();
}

class FreshHomeListener : public testing::EmptyTestEventListener {
    // A case starts as in a process of its own: a new home and the session a new process has.
    void OnTestStart(const testing::TestInfo&) override
    {
        // The home comes before the resets, so whatever they look up in the environment already
        // points into the new tree.
        g_current = std::make_unique<TestHome>();
        Global::resetProcessState();
        PersistentStore::forgetSetUp();
        Log::logger().forgetDirectory();
        Keychain::setStore(nullptr, false);
        forgetCoreProcessState();
    }
    // Destroying the home deletes its tree; the environment variables keep naming it until the
    // next home is made.
    void OnTestEnd(const testing::TestInfo&) override { g_current.reset(); }
};

}  // namespace

TestHome::TestHome()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/corvane-test-XXXXXX"))
{
    makeFolder(home());
    makeFolder(systemRoot());
    // The XDG rules ask for a runtime folder that only its user can enter, hence mode 0700.
    makeFolder(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    makeFolder(home() + "/.config");
    makeFolder(home() + "/.local/share");
    makeFolder(home() + "/.cache");

    // These settings hold for the whole process and are inherited by its children, so two homes
    // cannot be in effect at once.
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home() + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    qputenv("CORVANE_SYSTEM_ROOT", systemRoot().toUtf8());
    // A value from the caller's shell would otherwise reach the tests.
    qunsetenv("CORVANE_APP_DIR");
    qputenv("UnitTest", "1");
}

TestHome::~TestHome() = default;

QString TestHome::root() const { return m_dir->path(); }
QString TestHome::home() const { return root() + "/home"; }
QString TestHome::systemRoot() const { return root() + "/system"; }
QString TestHome::runtimeDir() const { return root() + "/run"; }

void TestHome::giveTo(uid_t uid, gid_t gid) const
{
    // The iterator below yields only what lies under the root, so the root itself is handed over
    // first.
    const QByteArray top = QFile::encodeName(root());
    if (::chown(top.constData(), uid, gid) != 0)
        ADD_FAILURE() << "cannot hand " << top.constData() << " to uid " << uid;
    // Hidden is needed for .config, .local and .cache; System adds entries such as sockets and
    // dangling links.
    QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        // lchown changes a link itself, so a link that leads out of the tree leaves its target
        // untouched.
        if (::lchown(path.constData(), uid, gid) != 0)
            ADD_FAILURE() << "cannot hand " << path.constData() << " to uid " << uid;
    }
}

TestHome& currentHome()
{
    if (!g_current)
        g_current = std::make_unique<TestHome>();
    return *g_current;
}

QString processFolder()
{
    // Made on the first call and kept until static objects are destroyed at exit.
    static const QTemporaryDir folder(QDir::tempPath() + "/corvane-process-XXXXXX");
    return folder.path();
}

void installFreshHomePerTest()
{
    // gtest takes ownership of the listener. Its start event comes before the fixture is
    // constructed and its end event after the fixture is destroyed, so the home covers both.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
}

}  // namespace CorvaneTest
