#include "InstalledSuite.h"

#include "Platform/Folders.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ScriptRunner.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/RecordingProgram.h"
#include "Support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CorvaneTest;
using namespace std::chrono_literals;

namespace {

// The entry expected as the default for cvl links and for link files; kAgentEntry is the one
// expected for the types in kAgentTypes.
const QString kEntry = QStringLiteral("corvane-integration.desktop");
const QString kLinkType = QStringLiteral("application/x-corvane-dlk");
const QString kAgentEntry = QStringLiteral("corvane-agent.desktop");
const QStringList kAgentTypes{"x-scheme-handler/corvapp", "x-scheme-handler/vfmapp", "x-scheme-handler/cvlmenu"};

// These paths begin with a slash because they are appended to a home folder.
const QString kWatcherUnit = QStringLiteral("/.config/systemd/user/com.corvane.UserActionWatcher.Monitor.service");
const QString kWatcherAutostart = QStringLiteral("/.config/autostart/com.corvane.UserActionWatcher.Monitor.desktop");
const QString kAgentAutostart = QStringLiteral("/.config/autostart/com.corvane.UserAgent.desktop");

// Gives an empty string when xdg-mime names no default, which is what the uninstall test compares
// with. The session decides whose data folders are searched.
QString queryDefault(const QString& type, const QProcessEnvironment& session = QProcessEnvironment())
{
    return QString::fromUtf8(runToEnd("xdg-mime", {"query", "default", type}, session).standardOutput).trimmed();
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison of
// two results proves something only when one of them is known to have content.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when every byte was taken. The default mode replaces what the file held; pass Append
// to add to it.
bool writeBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// The processes that run a program of the installed suite; the ended ones that
// nobody reaped yet (the session's init may not) are gone.
QStringList suiteProcesses()
{
    // The slash at the end keeps a neighbouring folder whose name merely begins the same from
    // matching.
    const QString programs = InstalledPrograms::programFolder() + '/';
    QStringList found;
    // Folders of /proc that are no process have no exe link, so their target comes out empty and
    // they drop out below.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QString executable = QFile::symLinkTarget("/proc/" + pid + "/exe");
        const QByteArray stat = bytesOf("/proc/" + pid + "/stat");
        // The state letter follows the program name, which stands in parentheses and may itself
        // hold a parenthesis, hence the search from the end. In "42 (a) b) Z 1" the last one is at
        // index 8, and the letter at 10.
        const bool zombie = stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
        // Linux adds " (deleted)" to the target once the program file is removed. Comparing only
        // the beginning still finds a process that outlived its file, which matters after an
        // uninstall.
        if (executable.startsWith(programs) && !zombie)
            found << pid + ' ' + executable;
    }
    return found;
}

// Everything below a folder, folders included.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    // Hidden is needed for names such as ".Mail.scpt", and System for links whose target is gone;
    // without them such leftovers would go unseen.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// The stand-in in an installed program's place, where its desktop entry points.
RecordingProgram standInFor(const QString& program = QStringLiteral("corvane-integration"))
{
    QDir().mkpath(InstalledPrograms::programFolder());
    return RecordingProgram(InstalledPrograms::programFolder() + '/' + program);
}

}  // namespace

// Takes the paths from the code that reads the files at run time, so a file installed in a place
// where that code does not look fails here.
TEST_F(InstalledSuite, TheReadersFindEveryInstalledFile)
{
    // Together with the script library checked below, these are the names in the table of
    // InstalledScripts.cpp; a script added there belongs here too.
    for (const char* name : {"WebBrowser.scpt", ".savedocument.scpt", "CorvanePrint.scpt", ".closedocument.scpt",
                             "insert.scpt", "CorvaneEmailFiling.scpt", "CorvaneAppleEmailFiling.scpt", ".Mail.scpt",
                             ".Outlook.scpt", ".DefaultMailClient.scpt", "AppleMailResponseOptions.scpt",
                             "OutlookResponseOptions.scpt", "DefaultMailClientResponseOptions.scpt"}) {
        EXPECT_TRUE(QFileInfo(ScriptRunner::scriptPath(name)).isExecutable()) << name;
    }
    EXPECT_TRUE(QFileInfo(Folders::productApplications() + "/Script/.Corvane.Common.scpt").isExecutable());
    EXPECT_TRUE(ScriptRunner::scriptExists("share_document_tmpl.html"));
    EXPECT_TRUE(QFileInfo::exists(Global::getRootlevelConfigurationFilePath().rootConfigPath));
    EXPECT_TRUE(QFileInfo::exists(CorvaneConfiguration::getErrorCodeMapPlistPath()));
    // The first-use copies of the administrator's files work from what was installed.
    EXPECT_TRUE(Global::copyDefaultSettings());
    EXPECT_TRUE(Global::copy_EMM_Manifest());
    // Reading a known value shows that the configuration can be parsed, not merely that it exists.
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "CORV");

    EXPECT_TRUE(QFileInfo::exists(Folders::systemPath("/opt/corvane/lib/libCorvaneCoreServices.so.1")));
    for (const char* program : {"corvane-agent", "corvane-watcher", "corvane-integration", "corvane-vell",
                                   "corvane-uninstall", "corvane-uninstall-helper", "corvane-aliasinstaller"}) {
        // A program the build did not make cannot be installed, so it is demanded only when it was
        // built.
        if (QFileInfo::exists(builtProgram(program))) {
            EXPECT_TRUE(QFileInfo(InstalledPrograms::programFolder() + '/' + program).isExecutable()) << program;
        }
    }
}

// Covers both ways the desktop learns of the programs: the default handlers of the types, and the
// unit and entries that start them with the session.
TEST_F(InstalledSuite, TheUsersDesktopNamesTheInstalledPrograms)
{
    EXPECT_EQ(queryDefault("x-scheme-handler/cvl"), kEntry);
    EXPECT_EQ(queryDefault(kLinkType), kEntry);
    for (const QString& type : kAgentTypes)
        EXPECT_EQ(queryDefault(type), kAgentEntry) << type.toStdString();
    const QString unit = currentHome().home() + kWatcherUnit;
    QFile watcher(unit);
    ASSERT_TRUE(watcher.open(QIODevice::ReadOnly));
    const QByteArray unitText = watcher.readAll();
    EXPECT_TRUE(unitText.contains(InstalledPrograms::programFolder().toUtf8() + "/corvane-watcher"));
    // Stopping the unit must not end the editors and the agent the watcher started.
    EXPECT_TRUE(unitText.contains("\nKillMode=process\n"));
    // PartOf stops the watcher together with the graphical session, and After keeps it from
    // starting ahead of it. The line breaks in the searched text make sure that a whole line
    // matches, not a part of a longer value.
    EXPECT_TRUE(unitText.contains("\nPartOf=graphical-session.target\n"));
    EXPECT_TRUE(unitText.contains("\nAfter=graphical-session.target\n"));
    // A watcher that crashed or was killed is started again, a bounded number of times.
    EXPECT_TRUE(unitText.contains("\nRestart=on-failure\n"));
    EXPECT_TRUE(unitText.contains("\nStartLimitBurst=5\n"));
    // Without an install section that names a target, enabling the unit would not tie it to the
    // start of the session.
    EXPECT_TRUE(unitText.contains("\n[Install]\nWantedBy=graphical-session.target\n"));
    for (const auto& [entry, program] : {std::pair{kWatcherAutostart, "corvane-watcher"},
                                         std::pair{kAgentAutostart, "corvane-agent"}}) {
        const QString autostart = currentHome().home() + entry;
        const Finished validate = runToEnd("desktop-file-validate", {autostart});
        EXPECT_EQ(validate.exitCode, 0) << validate.standardOutput.toStdString();
        // The line break after the program's name means that it is the last thing on its line,
        // with no arguments behind it.
        EXPECT_TRUE(bytesOf(autostart).contains(InstalledPrograms::programFolder().toUtf8() + '/' + program + '\n'))
            << program;
    }
    // The uninstaller is among the user's applications.
    QFile uninstaller(currentHome().home() + "/.local/share/applications/corvane-uninstall.desktop");
    ASSERT_TRUE(uninstaller.open(QIODevice::ReadOnly));
    // The Exec line sets the root itself, so an uninstaller started from the menu works on the
    // root of this install whatever the session's environment says.
    EXPECT_TRUE(uninstaller.readAll().contains("\nExec=/usr/bin/env CORVANE_SYSTEM_ROOT=" + currentHome().systemRoot().toUtf8() + " " +
                                               InstalledPrograms::programFolder().toUtf8() + "/corvane-uninstall\n"));
}

TEST_F(InstalledSuite, TheWebShellIsAnApplicationOfTheUserThatHandlesNoType)
{
    const QString entry = currentHome().home() + "/.local/share/applications/corvane-vell.desktop";
    const Finished validate = runToEnd("desktop-file-validate", {entry});
    EXPECT_EQ(validate.exitCode, 0) << validate.standardOutput.toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The installed program, with no arguments to take.
    const QRegularExpression exec("\\nExec=[^\\n]*" + QRegularExpression::escape(InstalledPrograms::programFolder()) +
                                  "/corvane-vell\\n");
    // Other words may stand before the program, but its name must end the line. The folder is
    // escaped because a dot in a path would otherwise match any character.
    EXPECT_TRUE(exec.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains("\nName=Corvane Vell\n"));
    // Without this key the entry declares no type, so the shell does not compete with the handlers
    // for links and link files.
    EXPECT_FALSE(text.contains("MimeType"));
}

// Follows the whole way from xdg-open to the program's argument list, which must hold the target
// unchanged as its single argument.
TEST_F(InstalledSuite, OpeningALinkOrALinkFileStartsItsHandlerWithIt)
{
    // Blanks, the quotes, the dollar sign and the semicolon would be split or expanded if any step
    // passed the path through a shell unquoted. The suffix in capitals checks that the file type
    // is recognised without regard to case.
    const QString linkFile = currentHome().home() + "/My Links/Report 'Q3' $x;.DLK";
    QDir().mkpath(QFileInfo(linkFile).path());
    QFile file(linkFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cvl://srv.example/LIB/1234/2/open\n");
    file.close();

    struct Case {
        const char* desktop;
        QString target;
        const char* program = "corvane-integration";
    };
    // The desktop's name decides the route: under GNOME xdg-open hands the target to the desktop's
    // own opener, under X-Generic it looks for the handler itself. The handlers must be found both
    // ways.
    const Case cases[] = {
        {"GNOME", "cvl://srv.example/LIB/1234/2/open?name=a'b$c;d"},
        {"X-Generic", "cvl://srv.example/LIB/1234/2/open?name=a'b$c;d"},
        {"GNOME", linkFile},
        {"GNOME", "corvapp://signin?from=watcher", "corvane-agent"},
        {"X-Generic", "vfmapp://open?id=LIB!1234", "corvane-agent"},
        {"GNOME", "cvlmenu://quit", "corvane-agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.target.toStdString());
        const RecordingProgram standIn = standInFor(c.program);
        QProcessEnvironment desktop;
        desktop.insert("XDG_CURRENT_DESKTOP", c.desktop);
        // Nothing may reach a real browser should the handler not be found.
        desktop.insert("BROWSER", "false");
        // The generic route consults the desktop entries only when a display is set, so a machine
        // without one is given a name.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            desktop.insert("DISPLAY", ":0");
        const Finished open = runToEnd("xdg-open", {c.target}, desktop);
        EXPECT_EQ(open.exitCode, 0) << open.standardError.toStdString();
        // xdg-open may return before the handler has run, so its exit status alone does not show
        // that the program was started.
        ASSERT_TRUE(waitUntil([&] { return standIn.wasStarted(); }, 10s));
        EXPECT_EQ(standIn.arguments(), QStringList{c.target});
        // Three cases share each program. A record left in place would end the next wait at once
        // and show the arguments of the case before.
        QFile::remove(standIn.path() + ".record");
    }
}

// A second install from another session (its own data folder) and an edited
// configuration between them, with the watcher and the agent running from
// their autostart entries: the uninstall stops them and leaves nothing of the
// suite anywhere.
TEST(Install, TwoInstallsAndAnUninstallLeaveNothingOfTheSuiteBehind)
{
    const QString home = currentHome().home();
    QProcessEnvironment otherSession;
    otherSession.insert("XDG_DATA_HOME", currentHome().root() + "/other-session/data");

    const Finished first = runInstall({});
    ASSERT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    EXPECT_TRUE(first.standardOutput.contains("under " + currentHome().systemRoot().toUtf8() + ":\n"))
        << first.standardOutput.toStdString();
    EXPECT_TRUE(first.standardOutput.contains("Next: set \"ServerURL\""));
    // A user removes the suite with the uninstaller; the script is the developer's way, named second.
    const QByteArray removal = first.standardOutput.mid(first.standardOutput.lastIndexOf("To remove the suite"));
    const qsizetype uninstaller = removal.indexOf("\"Corvane Uninstall\"");
    EXPECT_GE(uninstaller, 0) << first.standardOutput.toStdString();
    // indexOf gives -1 for text that is absent, and no found position is below that, so this also
    // fails when the script is not mentioned at all.
    EXPECT_LT(uninstaller, removal.indexOf("scripts/install --uninstall")) << first.standardOutput.toStdString();
    // gio launches the entry as a desktop login would, so the watcher comes from the installed
    // file and not from a path the test made up.
    const Finished login = runToEnd("gio", {"launch", home + kWatcherAutostart});
    ASSERT_EQ(login.exitCode, 0) << login.standardError.toStdString();
    // The watcher is always expected; the agent raises the number to 2 when the build has one.
    qsizetype programs = 1;
    if (QFileInfo::exists(builtProgram("corvane-agent"))) {
        const Finished agent = runToEnd("gio", {"launch", home + kAgentAutostart});
        ASSERT_EQ(agent.exitCode, 0) << agent.standardError.toStdString();
        ++programs;
    }
    // At least this many, not exactly: the watcher may start further programs of the suite by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return suiteProcesses().size() >= programs; }, 20s))
        << suiteProcesses().join(", ").toStdString();

    const QString configuration = Global::getRootlevelConfigurationFilePath().rootConfigPath;
    const QByteArray shipped = bytesOf(configuration);
    const QByteArray edited = QByteArray(shipped).replace("your.corvane.server", "dms.example.com");
    // Guards the comparisons below. If the server name were not in the file, or the file could not
    // be read, both texts would be equal and would prove nothing.
    ASSERT_NE(edited, shipped);
    ASSERT_TRUE(writeBytes(configuration, edited));
    const Finished second = runInstall({}, otherSession);
    ASSERT_EQ(second.exitCode, 0) << second.standardError.toStdString();
    // The second install must keep the administrator's edits and lay the shipped text beside them
    // under ".new".
    EXPECT_EQ(bytesOf(configuration), edited);
    EXPECT_EQ(bytesOf(configuration + ".new"), shipped);
    EXPECT_TRUE(second.standardOutput.contains("Kept the edited configuration " + configuration.toUtf8()))
        << second.standardOutput.toStdString();

    const Finished uninstall = runInstall({"--uninstall"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.standardError.toStdString();
    // Looked at once, without a wait: the script must have ended the processes by the time it
    // returns.
    EXPECT_EQ(suiteProcesses(), QStringList());
    // Folders count as well as files, so even an empty folder under the root fails this.
    EXPECT_EQ(entriesBelow(currentHome().systemRoot()), QStringList());
    // The empty environment has no XDG_DATA_HOME and falls back to the data folder in the home,
    // where the first install registered; the other session names its own. One uninstall has to
    // clear both.
    for (const QProcessEnvironment& session : {QProcessEnvironment(), otherSession}) {
        const QString data = session.value("XDG_DATA_HOME", home + "/.local/share");
        SCOPED_TRACE(data.toStdString());
        EXPECT_FALSE(QFileInfo::exists(data + "/applications/" + kEntry));
        EXPECT_FALSE(QFileInfo::exists(data + "/applications/corvane-uninstall.desktop"));
        EXPECT_FALSE(QFileInfo::exists(data + "/applications/corvane-vell.desktop"));
        EXPECT_FALSE(QFileInfo::exists(data + "/applications/" + kAgentEntry));
        EXPECT_FALSE(QFileInfo::exists(data + "/mime/packages/corvane-document-link.xml"));
        // Asked once for each session, since a default may survive in one data folder after it is
        // gone from the other.
        for (const QString& type : QStringList{"x-scheme-handler/cvl", kLinkType} + kAgentTypes)
            EXPECT_EQ(queryDefault(type, session), "") << type.toStdString();
    }
    // The folders the install made go with what it put in them.
    for (const QString& made : {home + kWatcherUnit, home + kWatcherAutostart, home + kAgentAutostart,
                                home + "/.config/systemd", home + "/.config/autostart",
                                home + "/Library/Application Support/Corvane/registered-files.txt"})
        EXPECT_FALSE(QFileInfo::exists(made)) << made.toStdString();
}

// An uninstall for another root than the install's must not undo the user's half alone.
TEST(Install, AnUninstallThatFindsNothingUnderItsRootChangesNothing)
{
    ASSERT_EQ(runInstall({}).exitCode, 0);
    // The script is called directly here so that the root named on this line is the one it
    // searches.
    const Finished elsewhere = runToEnd(kInstallScript, {"--uninstall", "--root", currentHome().root() + "/nothing"});
    // Finding nothing to remove is no failure, and the user is told where nothing was found.
    EXPECT_EQ(elsewhere.exitCode, 0);
    EXPECT_TRUE(elsewhere.standardOutput.contains(("nothing installed under " + currentHome().root() + "/nothing").toUtf8()))
        << elsewhere.standardOutput.toStdString();
    // The desktop entry and the default for links must both still stand, as the programs they lead
    // to are still installed.
    EXPECT_TRUE(QFileInfo::exists(currentHome().home() + "/.local/share/applications/" + kEntry));
    EXPECT_EQ(queryDefault("x-scheme-handler/cvl"), kEntry);
}

// Without --build the install takes what the tests (build/) or the demo
// (build-demo/) built, and names the option when it finds neither.
TEST(Install, FindsTheBuildOfTheDemoOrAsksForOne)
{
    // This folder is never created, so a variable that points to it stands for a build that does
    // not exist.
    const QString missing = currentHome().root() + "/no-build";
    const struct {
        const char* what;
        QString demoBuild;
        int exitCode;
        QByteArray said;
    } cases[] = {
        {"the demo's build", CORVANE_BUILD_DIR, 0, "Installed the suite from " + QByteArray(CORVANE_BUILD_DIR)},
        {"no build", missing, 1, "name yours with --build DIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment builds;
        // The tests' own build is hidden in both cases, which leaves the demo's folder alone to
        // decide the outcome.
        builds.insert("CORVANE_BUILD", missing);
        builds.insert("CORVANE_DEMO_BUILD", c.demoBuild);
        const Finished install = runToEnd(kInstallScript, {"--root", currentHome().systemRoot()}, builds);
        EXPECT_EQ(install.exitCode, c.exitCode) << install.standardError.toStdString();
        // Both streams are searched together, so a case need not say whether its message is a
        // report or an error.
        EXPECT_TRUE((install.standardOutput + install.standardError).contains(c.said))
            << install.standardOutput.toStdString() << install.standardError.toStdString();
    }
}

namespace {

// Whether another user may run the script where it lies: every folder above
// it lets others pass, as a checkout inside a private folder does not.
bool othersCanReach(const QString& script)
{
    // Climbs from the script's folder and stops before "/". For /root/src/scripts/install it looks
    // at /root/src/scripts, /root/src and /root; a /root with mode 0700 makes the answer false.
    for (QString folder = QFileInfo(script).absolutePath(); !folder.isEmpty() && folder != "/";
         folder = QFileInfo(folder).path()) {
        struct stat info {};
        // On a folder the execute bit is the right to pass through. Only the bit for others is
        // looked at, so a user who could pass as a member of the group still counts as shut out.
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

}  // namespace

// Root running the script with another user's home acts in that home as its
// owner, and removes none of the listed paths that lie outside its XDG and
// Library folders, also through a link that leads out of them.
TEST(Install, AsRootForAnotherUsersHomeRemovesOnlyWhatLiesInThatHome)
{
    // The result points into storage of the C library that another getpw call in this process may
    // overwrite, so a new lookup has to come after its last use below.
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    if (!othersCanReach(kInstallScript))
        GTEST_SKIP() << "the user nobody cannot reach " << kInstallScript.toStdString();
    const QString home = currentHome().home();
    // The home must change hands before the install, as its owner is whom the script is to act
    // for.
    currentHome().giveTo(nobody->pw_uid, nobody->pw_gid);
    ASSERT_EQ(runInstall({}).exitCode, 0);
    const QString entry = home + "/.local/share/applications/" + kEntry;
    struct stat entryStat {};
    ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &entryStat), 0);
    // A file made by root itself would carry user id 0 here.
    EXPECT_EQ(entryStat.st_uid, nobody->pw_uid);

    const QString outside = currentHome().root() + "/outside.txt";
    const QString escaped = currentHome().root() + "/escaped.txt";
    ASSERT_TRUE(writeBytes(outside, "keep") && writeBytes(escaped, "keep"));
    // The link leads from the home's .config back to the folder above it. The listed path
    // home/.config/out/escaped.txt therefore looks as if it lay inside, yet names the file
    // outside; comparing the text alone would let it be removed.
    ASSERT_TRUE(QFile::link(currentHome().root(), home + "/.config/out"));
    // Appended, so that the install's own lines stay in the list and the uninstall still has its
    // real files to remove.
    ASSERT_TRUE(writeBytes(home + "/Library/Application Support/Corvane/registered-files.txt",
                           (outside + '\n' + home + "/.config/out/escaped.txt\n").toUtf8(), QIODevice::Append));

    const Finished uninstall = runInstall({"--uninstall"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.standardError.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(escaped));
    // A path that is passed over must also be named to the user, not skipped in silence.
    EXPECT_TRUE(uninstall.standardError.contains("left " + outside.toUtf8() + " alone"));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(home + kWatcherUnit));
    currentHome().giveTo(0, 0);
}

// Starts with a default that belongs to another application and compares the list byte for byte at
// the end, so even an empty line or key left behind counts as a change.
TEST(Install, OtherDefaultApplicationsOutliveAnUninstall)
{
    const QString list = currentHome().home() + "/.config/mimeapps.list";
    QFile before(list);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("[Default Applications]\ntext/plain=editor.desktop\n");
    before.close();

    ASSERT_EQ(runInstall({}).exitCode, 0);
    ASSERT_EQ(runInstall({"--uninstall"}).exitCode, 0);

    QFile after(list);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "[Default Applications]\ntext/plain=editor.desktop\n");
}

// A blank in an unquoted Exec line would cut the program's path in two, ".../system" and
// "root/...", and the link would reach nothing.
TEST(Install, ARootWithBlanksStillReachesTheIntegrationApplication)
{
    const QString root = currentHome().root() + "/system root";
    // The root is given twice, to this process and its children through the environment and to the
    // script by --root; the two must agree.
    qputenv("CORVANE_SYSTEM_ROOT", root.toUtf8());
    const Finished install = runToEnd(kInstallScript, {"--root", root, "--build", CORVANE_BUILD_DIR});
    ASSERT_EQ(install.exitCode, 0) << install.standardError.toStdString();

    const RecordingProgram standIn = standInFor();
    QProcessEnvironment desktop;
    desktop.insert("XDG_CURRENT_DESKTOP", "GNOME");
    const QString link = "cvl://srv.example/LIB/1234/2/open";
    EXPECT_EQ(runToEnd("xdg-open", {link}, desktop).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return standIn.wasStarted(); }, 10s));
    EXPECT_EQ(standIn.arguments(), QStringList{link});
}

// In an Exec line the dollar sign, the double quote and the backslash have a meaning inside
// quotes, and the percent sign begins a field code. The script must turn such a root down rather
// than write an entry that names another path.
TEST(Install, ARootThatTheDesktopFilesCannotNameIsRefused)
{
    for (const char* name : {"a$b", "a\"b", "a%b", "a\\b"}) {
        const QString root = currentHome().root() + '/' + name;
        const Finished install = runToEnd(kInstallScript, {"--root", root, "--build", CORVANE_BUILD_DIR});
        // A refused argument has its own status, 64, apart from the 1 that a missing build gives.
        EXPECT_EQ(install.exitCode, 64) << name;
        // The refusal has to come before anything is made, so not even the root folder may exist.
        EXPECT_FALSE(QFileInfo::exists(root)) << name;
    }
    // Checked after all four names: none of the refused installs may have registered its half in
    // the home.
    EXPECT_FALSE(QFileInfo::exists(currentHome().home() + "/.local/share/applications/" + kEntry));
}
