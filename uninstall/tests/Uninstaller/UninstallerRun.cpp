#include "UninstallerRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "UserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace CorvaneTest;

namespace HelperTest {

namespace {

constexpr auto kRunWait = std::chrono::seconds(60);
const QString kDriverPrefix = QStringLiteral("driver ");

}  // namespace

QString WindowRun::lastOutput() const
{
    return windows.isEmpty() ? QString() : windows.last().value("output").toString();
}

QList<int> WindowRun::progressValues() const
{
    QList<int> values;
    for (const QJsonObject& window : windows) {
        // A value is dropped only when it equals the one before it: -1, 0, 0, 1 gives -1, 0, 1,
        // while a bar that went back, as in 5, 4, 5, keeps all three.
        const int value = window.value("progress").toInt();
        if (values.isEmpty() || values.last() != value)
            values << value;
    }
    return values;
}

QStringList WindowRun::alertTexts() const
{
    // runOf() keeps an alert's whole event, so that the answer stays beside it; the alert's own
    // fields therefore lie one level down, unlike a window's.
    QStringList texts;
    for (const QJsonObject& alert : alerts)
        texts << alert.value("alert").toObject().value("informativeText").toString();
    return texts;
}

QStringList WindowRun::alertIcons() const
{
    QStringList icons;
    for (const QJsonObject& alert : alerts)
        icons << alert.value("alert").toObject().value("icon").toString();
    return icons;
}

void UninstallerRun::SetUp()
{
    SuiteForUser::SetUp();
    // A fatal failure in the base SetUp() returns from that function alone, so it has to be asked
    // for here.
    if (HasFatalFailure())
        return;
    // The uninstaller's private folder lies there.
    handTreeTo(currentHome().runtimeDir(), kUser);
    const QString record = currentHome().root() + "/systemctl.record";
    writeBytes(record, {});
    ASSERT_EQ(::chown(QFile::encodeName(record).constData(), kUser, kUser), 0);
    // The state file holds one word a line. It is written before the folder is handed over,
    // because the script runs as the user and rewrites the file there.
    writeBytes(systemctlFolder() + "/state", "active\nenabled\n");
    handTreeTo(systemctlFolder(), kUser);
    const QString systemctl = currentHome().root() + "/bin/systemctl";
    // It answers for the user's manager, whose private socket is there, and
    // keeps the watcher's unit (the only one with a file) as it was told.
    const QByteArray folder = QFile::encodeName(systemctlFolder());
    // The first matching pattern wins, so "enable --now" must stand before "enable". In turn_off a
    // semicolon precedes mv because grep exits with 1 when no line is left: turning off the last
    // word must still empty the state. is-enabled and is-active answer with grep's exit status,
    // and a call that matches no pattern is recorded and succeeds. A held stop first turns the
    // unit off, then writes "held" and polls for "go".
    writeBytes(systemctl, "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + QFile::encodeName(record) + "'\n"
                          "cd '" + folder + "' || exit 1\n"
                          "on() { grep -qx \"$1\" state; }\n"
                          "turn_on() { on \"$1\" || printf '%s\\n' \"$1\" >>state; }\n"
                          "turn_off() { grep -vx \"$1\" state >state.new; mv state.new state; }\n"
                          "case \"$*\" in\n"
                          "'--user is-enabled '*) on enabled ;;\n"
                          "'--user is-active '*) on active ;;\n"
                          "'--user enable --now '*) turn_on enabled; turn_on active ;;\n"
                          "'--user enable '*) turn_on enabled ;;\n"
                          "'--user disable '*) turn_off enabled ;;\n"
                          "'--user start '*) turn_on active ;;\n"
                          "'--user stop '*) turn_off active\n"
                          "  if [ -e hold ]; then : >held; while [ ! -e go ]; do sleep 0.05; done; fi ;;\n"
                          "esac\n");
    makeManagerSocket();
    ASSERT_EQ(::chmod(QFile::encodeName(systemctl).constData(), 0755), 0);
    // The user has used the suite: its programs made the checkout folder with
    // its backup folder, the log folder and the user's copy of the configuration.
    QDir().mkpath(homePath("Documents/Corvane/backup"));
    QDir().mkpath(homePath("Library/Logs/Corvane"));
    const QString configuration = "Library/Application Support/Corvane/Configuration/com.corvane.configuration.plist";
    writeUserFile(configuration, readBytes(systemPath(configuration)), 0644);
    writeUserFile("Documents/Corvane/report.docx", "the user's own document", 0644);
    installProgram(builtProgram("corvane-test-stand-in"), agent());
}

void UninstallerRun::TearDown()
{
    for (const uid_t uid : {kUser, kOtherUser}) {
        for (const qint64 pid : processesOf(agent(), uid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

WindowRun UninstallerRun::run(const QStringList& arguments, const QJsonArray& steps, const QProcessEnvironment& additions)
{
    // The temporary process object lives until the end of this full expression, so it outlasts
    // runOf().
    return runOf(*start(arguments, steps, additions));
}

std::unique_ptr<TestProcess> UninstallerRun::start(const QStringList& arguments, const QJsonArray& steps,
                                                   const QProcessEnvironment& additions)
{
    QProcessEnvironment environment = usersEnvironment();
    // As the program runs for a user: not under unit tests, offscreen here.
    environment.remove("UnitTest");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.insert("PATH", currentHome().root() + "/bin:" + environment.value("PATH"));
    environment.insert("LD_PRELOAD", windowDriver());
    environment.insert("CORVANE_TEST_DRIVER_STEPS", QJsonDocument(steps).toJson(QJsonDocument::Compact));
    environment.insert(additions);
    return runAsUser(kUser, installedUninstaller(), arguments, environment);
}

WindowRun UninstallerRun::runOf(TestProcess& process)
{
    WindowRun run;
    run.ended = process.waitForExit(kRunWait);
    run.exitCode = process.exitCode();
    run.standardError = QString::fromLocal8Bit(process.standardError());
    for (const QByteArray& line : process.standardOutput().split('\n')) {
        if (!line.startsWith(kDriverPrefix.toUtf8()))
            continue;
        // The prefix is plain ASCII, so its length in characters is also its length in bytes. A
        // line that does not parse gives an empty object, which adds neither a window nor an
        // alert.
        const QJsonObject event = QJsonDocument::fromJson(line.mid(kDriverPrefix.size())).object();
        if (event.contains("window"))
            run.windows << event.value("window").toObject();
        else if (event.contains("alert"))
            run.alerts << event;
    }
    return run;
}

// The test user's process loads the driver: a copy in the test's root, which
// that user can read wherever the build lies (a folder of root's, a home of mode 0700).
QString UninstallerRun::windowDriver() const
{
    const QString copy = currentHome().root() + "/lib/" + QFileInfo(CORVANE_WINDOW_DRIVER).fileName();
    // Copied once a test, so a second start() does not write over a library that a running process
    // may have loaded.
    if (!QFileInfo::exists(copy))
        installProgram(CORVANE_WINDOW_DRIVER, copy);
    return copy;
}

QStringList UninstallerRun::systemctlCalls() const
{
    QStringList calls = QString::fromUtf8(readBytes(currentHome().root() + "/systemctl.record")).split('\n', Qt::SkipEmptyParts);
    // Whether a manager runs is asked before each use of it.
    calls.removeAll(QStringLiteral("--user show-environment"));
    return calls;
}

QString UninstallerRun::systemctlFolder() const { return currentHome().root() + "/systemctl"; }

QStringList UninstallerRun::unitState() const
{
    QStringList state = linesOf(systemctlFolder() + "/state");
    // The file's order depends on the calls: a unit stopped, disabled, enabled and started again
    // reads "enabled", "active". Sorting makes it comparable.
    state.sort();
    return state;
}

void UninstallerRun::turnTheUnitOff() const { writeBytes(systemctlFolder() + "/state", {}); }

void UninstallerRun::holdTheUnitsStop() const { writeBytes(systemctlFolder() + "/hold", {}); }

bool UninstallerRun::systemctlHeld() const { return QFileInfo::exists(systemctlFolder() + "/held"); }

void UninstallerRun::releaseTheUnitsStop() const
{
    // The hold goes first, so a later stop does not wait. The "go" mark stays, so a hold works
    // once in a test.
    QFile::remove(systemctlFolder() + "/hold");
    writeBytes(systemctlFolder() + "/go", {});
}

QString UninstallerRun::managerSocket() const { return currentHome().runtimeDir() + "/systemd/private"; }

void UninstallerRun::makeManagerSocket() const
{
    QDir().mkpath(QFileInfo(managerSocket()).path());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(managerSocket());
    // Strictly less leaves room for the closing zero, which the zeroed address supplies: with
    // Linux's 108 bytes, a path may have 107.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Binding creates the socket's file, which stays after the descriptor is closed. Nothing
    // listens on it; a test that wants no manager removes the file.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
}

QString UninstallerRun::uninstallerLog() const
{
    const QDir folder(currentHome().runtimeDir() + "/corvane/uninstall");
    QString log;
    // Several logs are joined in the order of their names; without the folder the result is empty.
    for (const QString& name : folder.entryList({"*.log"}, QDir::Files, QDir::Name))
        log += QString::fromUtf8(readBytes(folder.filePath(name)));
    return log;
}

QString UninstallerRun::pkexecRecord() const { return QString::fromUtf8(readBytes(pkexec() + ".record")); }

std::unique_ptr<TestProcess> UninstallerRun::startStandIn(const QString& executable, uid_t uid)
{
    std::unique_ptr<TestProcess> standIn = runAsUser(uid, executable, {});
    // A new process shows this executable in /proc only once it has executed it, and processesOf()
    // would miss it before that. The check is not fatal, since a function that returns a value
    // cannot use ASSERT.
    EXPECT_TRUE(waitUntilRunning(*standIn, executable));
    return standIn;
}

QList<qint64> UninstallerRun::processesOf(const QString& executable, uid_t uid) const
{
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        struct stat st;
        // The exe link names the file that really runs, whatever the process calls itself. A
        // process that ends during the walk has no link to read and is passed over, and one whose
        // file was deleted no longer matches, because Linux adds a suffix to the link.
        if (number && QFile::symLinkTarget("/proc/" + entry + "/exe") == executable &&
            ::stat(QFile::encodeName("/proc/" + entry).constData(), &st) == 0 && st.st_uid == uid)
            found << pid;
    }
    return found;
}

QStringList UninstallerRun::desktopTraces() const
{
    QStringList found;
    const struct {
        const char* folder;
        const char* names;
    } entries[] = {{".local/share/applications", "corvane-*"}, {".local/share/mime/packages", "corvane-*"},
                   {".local/share/mime/application", "x-corvane-*"}};
    for (const auto& entry : entries) {
        const QDir folder(homePath(entry.folder));
        // The System filter also lists broken links, so an entry whose target is gone still counts
        // as a trace.
        for (const QString& name : folder.entryList({entry.names}, QDir::AllEntries | QDir::Hidden | QDir::System))
            found << folder.filePath(name);
    }
    for (const char* list : {".config/mimeapps.list", ".local/share/applications/mimeapps.list"}) {
        for (const QString& line : linesOf(homePath(list))) {
            if (line.contains("corvane-"))
                found << homePath(list) + ": " + line;
        }
    }
    return found;
}

Tree UninstallerRun::treesOfTheInstall() const
{
    Tree trees = installedTrees();
    // The run writes this log itself, so with it a tree taken before a run would differ from one
    // taken after a complete rollback.
    trees.removeIf([](const auto& entry) { return entry.key().startsWith("home/Library/Logs/Corvane/Corvane Uninstall"); });
    return trees;
}

}  // namespace HelperTest
