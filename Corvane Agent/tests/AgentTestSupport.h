#pragma once

#include "Common.h"

#include "Foundation/Log.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/Keychain.h"
#include "Platform/LaunchAgents.h"
#include "Platform/ProgramIdentity.h"
#include "Support/RecordingCommands.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

// Texts in failure messages as they read.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace AgentTest {

using namespace std::chrono_literals;
using CorvaneTest::RecordingCommands;

inline const QString kWatcherUnit = QStringLiteral("com.corvane.UserActionWatcher.Monitor.service");

// A systemd user manager in miniature: it keeps whether the watcher's unit
// runs, as enable --now, stop and is-active change and tell it.
inline QByteArray fakeSystemdAnswer(const QString& stateFile)
{
    return "state=" + RecordingCommands::quoted(stateFile) +
           "\n"
           "[ \"$1\" = --user ] || exit 1\n"
           "case \"$2\" in\n"
           "  show-environment|disable) exit 0 ;;\n"
           "  enable) [ \"$3\" = --now ] && : >\"$state\"; exit 0 ;;\n"
           "  stop) rm -f \"$state\"; exit 0 ;;\n"
           "  is-active) if [ -e \"$state\" ]; then echo active; exit 0; fi; echo inactive; exit 3 ;;\n"
           "esac\n"
           "exit 1\n";
}

// What systemctl says where no user manager runs.
inline const QByteArray kNoSystemdAnswer = "echo 'Failed to connect to bus: No such file or directory' >&2\nexit 1\n";

// Stand-ins for what the agent starts beside the product, all recording into
// one record: systemctl on the search path, and the installed node with its
// forever tool and the two server scripts. The search path is put back at the end.
class StandIns {
public:
    StandIns() : m_savedPath(qgetenv("PATH")) {}
    ~StandIns() { qputenv("PATH", m_savedPath); }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // systemctl first on this process's search path (and on that of what it
    // starts), answering as `answer` says.
    void useSystemctl(const QByteArray& answer)
    {
        commands.add(binFolder() + "/systemctl", answer);
        qputenv("PATH", QFile::encodeName(binFolder()) + ':' + m_savedPath);
    }
    void useFakeSystemd() { useSystemctl(fakeSystemdAnswer(CorvaneTest::currentHome().root() + "/watcher.active")); }

    void installNode() const
    {
        commands.add(Common::nodeExecutable());
        for (const QString& file : {Common::foreverTool(), Common::mainServerScript(), Common::userServerScript()})
            CorvaneTest::writeBytes(file, "// installed beside the product\n");
    }

    // The watcher's unit where the install writes it.
    static void installWatcherUnit()
    {
        CorvaneTest::writeBytes(LaunchAgents::userUnitFolder() + '/' + kWatcherUnit, "[Service]\n");
    }

    // A copy of the built watcher in the program folder, as the install puts
    // it there. A copy of its own: the watcher's processes are found by their
    // executable, and those of the other tests that run beside this one must
    // not be.
    static void installWatcher()
    {
        const QString folder = CorvaneTest::currentHome().root() + "/programs";
        QDir().mkpath(folder);
        qputenv("CORVANE_APP_DIR", QFile::encodeName(folder));
        const QString installed = InstalledPrograms::executablePath(Common::watcherLaunchAgent().bundleIdentifier);
        ASSERT_TRUE(QFile::copy(CorvaneTest::builtProgram("corvane-watcher"), installed));
        ASSERT_TRUE(QFile::setPermissions(installed, QFile::ReadOwner | QFile::ExeOwner));
    }

    static QString binFolder() { return CorvaneTest::currentHome().root() + "/bin"; }

    RecordingCommands commands{CorvaneTest::currentHome().root() + "/calls.record"};

private:
    QByteArray m_savedPath;
};

// The node stops of a quit, as node records them.
inline QList<QStringList> nodeStops()
{
    return {{Common::foreverTool(), "stop", Common::mainServerScript()},
            {Common::foreverTool(), "stop", Common::userServerScript()}};
}

// What the built agent runs with, as it runs for a user: this test's search
// path (with the stand-ins put on it so far), no unit-test marker, the test's folder of
// installed programs, and no system bus unless a test gives one.
inline QProcessEnvironment agentProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.remove("UnitTest");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + CorvaneTest::currentHome().root() + "/no-bus");
    const QString programs = CorvaneTest::currentHome().root() + "/programs";
    QDir().mkpath(programs);
    environment.insert("CORVANE_APP_DIR", programs);
    return environment;
}

// The log file of a program of the suite, which its processes and this one share.
inline QString logOf(const QString& program)
{
    return QString::fromUtf8(CorvaneTest::readBytes(Log::defaultDirectory() + '/' + program + "-0.log"));
}

// A link's path of a file that a browser left in the Downloads folder under a
// checked-out copy's name, spelt to pass for the copy by its text: through
// "..", padded with "./", through a link in the checkout folder, or in a
// folder elsewhere whose path holds the checkout folder's. `make` makes what
// the path needs in the test's home, given the checkout folder (with its
// closing "/") and the downloaded file.
struct OtherFilePath {
    const char* name;
    QString (*make)(const QString& checkout, const QString& downloaded);
};

inline void PrintTo(const OtherFilePath& row, std::ostream* out)
{
    *out << row.name;
}

inline const OtherFilePath kOtherFilePaths[] = {
    {"DotDot", [](const QString& checkout, const QString& downloaded) {
         return checkout + QDir(checkout).relativeFilePath(downloaded);
     }},
    {"Padded", [](const QString& checkout, const QString& downloaded) {
         const QFileInfo file(QDir(checkout).relativeFilePath(downloaded));
         const QString padding = QStringLiteral("./").repeated(60);
         return checkout + padding + file.path() + '/' + padding + file.fileName();
     }},
    {"Symlink", [](const QString& checkout, const QString& downloaded) {
         const QFileInfo file(downloaded);
         EXPECT_TRUE(QFile::link(file.path(), checkout + "Downloads"));
         return checkout + "Downloads/" + file.fileName();
     }},
    {"LookAlikeFolder", [](const QString& checkout, const QString& downloaded) {
         const QFileInfo file(downloaded);
         const QString path = file.path() + checkout + file.fileName();
         EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
         EXPECT_TRUE(QFile::copy(downloaded, path));
         return path;
     }},
};

// The agent as it signs in: its identity, a keychain of its own in memory and
// the session's sign-in ports.
inline void becomeTheAgentSigningIn()
{
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent (Mac)");
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
    NotificationController::installPorts();
    LoginManager::installSessionAccess();
}

}  // namespace AgentTest
