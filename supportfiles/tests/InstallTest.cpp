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

using namespace CorvaneTest;
using namespace std::chrono_literals;

namespace {

const QString kEntry = QStringLiteral("corvane-integration.desktop");
const QString kLinkType = QStringLiteral("application/x-corvane-dlk");

QString queryDefault(const QString& type)
{
    return QString::fromUtf8(runToEnd("xdg-mime", {"query", "default", type}).standardOutput).trimmed();
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The stand-in in the integration application's place, where the desktop entry points.
RecordingProgram integrationStandIn()
{
    QDir().mkpath(InstalledPrograms::programFolder());
    return RecordingProgram(InstalledPrograms::programFolder() + "/corvane-integration");
}

}  // namespace

TEST_F(InstalledSuite, TheReadersFindEveryInstalledFile)
{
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
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "CORV");

    EXPECT_TRUE(QFileInfo::exists(Folders::systemPath("/opt/corvane/lib/libCorvaneCoreServices.so.1")));
    for (const char* program : {"corvane-agent", "corvane-watcher", "corvane-integration", "corvane-vell",
                                   "corvane-uninstall", "corvane-uninstall-helper", "corvane-aliasinstaller"}) {
        if (QFileInfo::exists(builtProgram(program))) {
            EXPECT_TRUE(QFileInfo(InstalledPrograms::programFolder() + '/' + program).isExecutable()) << program;
        }
    }
}

TEST_F(InstalledSuite, TheUsersDesktopNamesTheInstalledPrograms)
{
    EXPECT_EQ(queryDefault("x-scheme-handler/cvl"), kEntry);
    EXPECT_EQ(queryDefault(kLinkType), kEntry);
    const QString unit = currentHome().home() + "/.config/systemd/user/com.corvane.UserActionWatcher.Monitor.service";
    QFile watcher(unit);
    ASSERT_TRUE(watcher.open(QIODevice::ReadOnly));
    const QByteArray unitText = watcher.readAll();
    EXPECT_TRUE(unitText.contains(InstalledPrograms::programFolder().toUtf8() + "/corvane-watcher"));
    // Stopping the unit must not end the editors and the agent the watcher started.
    EXPECT_TRUE(unitText.contains("\nKillMode=process\n"));
    EXPECT_TRUE(unitText.contains("\nPartOf=graphical-session.target\n"));
    EXPECT_TRUE(unitText.contains("\nAfter=graphical-session.target\n"));
    // The uninstaller is among the user's applications.
    QFile uninstaller(currentHome().home() + "/.local/share/applications/corvane-uninstall.desktop");
    ASSERT_TRUE(uninstaller.open(QIODevice::ReadOnly));
    EXPECT_TRUE(uninstaller.readAll().contains("\nExec=/usr/bin/env CORVANE_SYSTEM_ROOT=" + currentHome().systemRoot().toUtf8() + " " +
                                               InstalledPrograms::programFolder().toUtf8() + "/corvane-uninstall\n"));
}

TEST_F(InstalledSuite, OpeningALinkOrALinkFileStartsTheIntegrationApplicationWithIt)
{
    const QString linkFile = currentHome().home() + "/My Links/Report 'Q3' $x;.DLK";
    QDir().mkpath(QFileInfo(linkFile).path());
    QFile file(linkFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cvl://srv.example/LIB/1234/2/open\n");
    file.close();

    struct Case {
        const char* desktop;
        QString target;
    };
    const Case cases[] = {
        {"GNOME", "cvl://srv.example/LIB/1234/2/open?name=a'b$c;d"},
        {"X-Generic", "cvl://srv.example/LIB/1234/2/open?name=a'b$c;d"},
        {"GNOME", linkFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.target.toStdString());
        const RecordingProgram standIn = integrationStandIn();
        QProcessEnvironment desktop;
        desktop.insert("XDG_CURRENT_DESKTOP", c.desktop);
        // Nothing may reach a real browser should the handler not be found.
        desktop.insert("BROWSER", "false");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            desktop.insert("DISPLAY", ":0");
        const Finished open = runToEnd("xdg-open", {c.target}, desktop);
        EXPECT_EQ(open.exitCode, 0) << open.standardError.toStdString();
        ASSERT_TRUE(waitUntil([&] { return standIn.wasStarted(); }, 10s));
        EXPECT_EQ(standIn.arguments(), QStringList{c.target});
        QFile::remove(standIn.path() + ".record");
    }
}

TEST_F(InstalledSuite, UninstallRemovesWhatTheInstallPut)
{
    const QString home = currentHome().home();
    const QString entry = home + "/.local/share/applications/" + kEntry;
    ASSERT_TRUE(QFileInfo::exists(entry));

    const Finished uninstall = runInstall({"--uninstall"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.standardError.toStdString();

    EXPECT_EQ(filesBelow(currentHome().systemRoot()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/mime/packages/corvane-document-link.xml"));
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/systemd/user/com.corvane.UserActionWatcher.Monitor.service"));
    EXPECT_FALSE(QFileInfo::exists(home + "/Library/Application Support/Corvane/registered-files.txt"));
    EXPECT_EQ(queryDefault("x-scheme-handler/cvl"), "");
    EXPECT_EQ(queryDefault(kLinkType), "");
}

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

TEST(Install, ARootWithBlanksStillReachesTheIntegrationApplication)
{
    const QString root = currentHome().root() + "/system root";
    qputenv("CORVANE_SYSTEM_ROOT", root.toUtf8());
    const Finished install =
        runToEnd(CORVANE_SOURCE_DIR "/scripts/install", {"--root", root, "--build", CORVANE_BUILD_DIR});
    ASSERT_EQ(install.exitCode, 0) << install.standardError.toStdString();

    const RecordingProgram standIn = integrationStandIn();
    QProcessEnvironment desktop;
    desktop.insert("XDG_CURRENT_DESKTOP", "GNOME");
    const QString link = "cvl://srv.example/LIB/1234/2/open";
    EXPECT_EQ(runToEnd("xdg-open", {link}, desktop).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return standIn.wasStarted(); }, 10s));
    EXPECT_EQ(standIn.arguments(), QStringList{link});
}

TEST(Install, ARootThatTheDesktopFilesCannotNameIsRefused)
{
    for (const char* name : {"a$b", "a\"b", "a%b", "a\\b"}) {
        const QString root = currentHome().root() + '/' + name;
        const Finished install =
            runToEnd(CORVANE_SOURCE_DIR "/scripts/install", {"--root", root, "--build", CORVANE_BUILD_DIR});
        EXPECT_EQ(install.exitCode, 64) << name;
        EXPECT_FALSE(QFileInfo::exists(root)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(currentHome().home() + "/.local/share/applications/" + kEntry));
}
