/*
 * Holds conversations with the installed helper through a client process and checks what it
 * answers, refuses, logs and changes on disk. A test starts a client, sends request strings such
 * as "runTaskNumber 5 false", where false runs the task and true rolls it back, and reads a plain
 * value or an object with a status. A refused request has a null answer and a refusal text.
 * Several tests then look at the files themselves, since an answer alone doesn't show that nothing
 * was touched. Files are handed to other users on the way, so the tests need root.
 */
#include "HelperRun.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QMap>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

using namespace HelperTest;

namespace {

// Relative to the user's home. Task 5 moves this file away, so the tests that expect task 5 to be
// refused or to fail check that it is still there.
const QString kWatcherUnit = QStringLiteral(".config/systemd/user/com.corvane.UserActionWatcher.Monitor.service");

struct Owner {
    uid_t uid;
    mode_t mode;
};

// Uses lstat, so a link reports its own owner and not its target's. A path that can't be read
// gives uid 0 and mode 0, which looks like root's in the uid alone; compare the mode as well to
// notice a missing file.
Owner ownerOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 for a
    // regular file becomes 0640.
    return {st.st_uid, mode_t(st.st_mode & 07777)};
}

}  // namespace

TEST_F(HelperRun, AClientStartedThroughPkexecGetsTheVersionAndTheTaskCount)
{
    const std::unique_ptr<Client> client = startClient();
    EXPECT_EQ(client->answer("getVersion"), CORVANE_VERSION);
    EXPECT_EQ(client->answer("getTotalNumberOfTasks"), 14);
    // No task has run in this conversation, so there is nothing to roll back.
    EXPECT_EQ(client->answer("getTotalNumberOfTasksFromStack"), 0);
    EXPECT_EQ(client->answer("getLogsFilePath"), systemPath("var/log/corvane/Corvane Uninstall XPC.log"));
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);

    // pkexec was asked for the installed helper and nothing else.
    EXPECT_EQ(CorvaneTest::readBytes(pkexec() + ".record"), QFile::encodeName(installedHelper()) + "\n\n");
    EXPECT_TRUE(logText().contains("Certificates match!"));
    const Owner log = ownerOf(systemPath("var/log/corvane/Corvane Uninstall XPC.log"));
    EXPECT_EQ(log.uid, 0u);
    EXPECT_EQ(log.mode, 0640u);
    // A run that did not complete leaves the helper for the next uninstall.
    EXPECT_TRUE(QFileInfo::exists(installedHelper()));
}

TEST_F(HelperRun, ThePolkitActionAsksForTheAdministratorAndNamesTheInstalledHelper)
{
    QFile action(systemPath("usr/share/polkit-1/actions/com.corvane.UninstallerHelper.policy"));
    ASSERT_TRUE(action.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&action);
    QMap<QString, QString> values;
    // Collects the policy's values in one map: an annotation goes under its key attribute, an
    // allow_ element under its own name. So <allow_any>auth_admin</allow_any> is stored as
    // "allow_any" with the value "auth_admin".
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString key = xml.name() == u"annotate" ? xml.attributes().value("key").toString() : xml.name().toString();
        if (xml.name() == u"annotate" || xml.name().startsWith(u"allow_"))
            values.insert(key, xml.readElementText());
    }
    // The loop also ends at a parse error, so this check must come before the values are trusted
    // to be complete.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values.value("org.freedesktop.policykit.exec.path"), installedHelper());
    // With auth_admin polkit asks for an administrator's authentication each time; auth_admin_keep
    // would remember it for a while and fail here.
    for (const char* kind : {"allow_any", "allow_inactive", "allow_active"})
        EXPECT_EQ(values.value(kind), "auth_admin") << kind;
}

TEST_F(HelperRun, APeerThatIsNotTheInstalledUninstallerIsRefusedAndNoTaskRuns)
{
    struct Case {
        const char* name;
        QString program;
        QProcessEnvironment additions;
        // Set anew for each case, so that a case breaks one condition only: the first two run with
        // the proper 0755 and fail for the program or the user.
        mode_t uninstallerMode;
    };
    QProcessEnvironment otherUid;
    otherUid.insert("CORVANE_TEST_PKEXEC_UID", QString::number(kOtherUser));
    const Case cases[] = {
        {"the client where it was built", CorvaneTest::builtProgram("corvane-test-uninstall-client"), {}, 0755},
        {"a parent of another user than PKEXEC_UID", {}, otherUid, 0755},
        {"an installed uninstaller that others may change", {}, {}, 0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(installedUninstaller()).constData(), c.uninstallerMode);
        const std::unique_ptr<Client> client = startClient(kUser, c.program, c.additions);
        const QJsonObject refused = client->request("setUserLibraryPath " + homePath("Library"));
        EXPECT_TRUE(refused.value("answer").isNull());
        EXPECT_EQ(refused.value("refusal"), "Codesign certificate validation failed");
        // The refusal holds for the rest of the conversation: a second request gets no answer
        // either.
        EXPECT_TRUE(client->answer("runTaskNumber 5 false").isNull());
        ASSERT_TRUE(client->waitForExit());
    }
    // The three conversations share one log. Each sent two requests but logs the failure once,
    // which makes 3 lines and not 6.
    EXPECT_EQ(logText().count("Codesign certificate validation failed"), 3);
    EXPECT_FALSE(logText().contains("Certificates match!"));
    EXPECT_TRUE(QFileInfo::exists(homePath(kWatcherUnit)));
    EXPECT_TRUE(runFolders().isEmpty());
}

// The deletion of the applications folder is final: it follows only a removal that completed.
TEST_F(HelperRun, TheApplicationsFolderIsDeletedOnlyAfterACompletedRun)
{
    const std::unique_ptr<Client> client = startClientForUser();
    EXPECT_EQ(client->answer("DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"), false);
    runTasks(*client, 0, 5, false);
    // Tasks 0 to 5 of 14 are not a completed removal, so the answer is still false.
    EXPECT_EQ(client->answer("DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"), false);
    EXPECT_TRUE(QFileInfo::exists(installedUninstaller()));
    EXPECT_TRUE(QFileInfo::exists(systemPath("opt/corvane/bin/corvane-integration")) ||
                !QFileInfo::exists(systemPath("opt/corvane/bin")));
    // Rolls back from task 5 down to task 0, the newest first.
    runTasks(*client, 5, 0, true);
    EXPECT_EQ(client->answer("CleanupAndterminate"), 0);
    EXPECT_TRUE(QFileInfo::exists(installedHelper()));
}

// The local servers are stopped with the node the agent starts them with, as the user who ran them.
TEST_F(HelperRun, TheLocalServersAreStoppedWithTheAgentsNode)
{
    const QString record = CorvaneTest::currentHome().root() + "/node.record";
    // Made beforehand and given to the user, because the node script below appends to it under
    // that user's id.
    CorvaneTest::writeBytes(record, {});
    ASSERT_EQ(::chown(QFile::encodeName(record).constData(), kUser, kUser), 0);
    const QString node = systemPath("usr/local/bin/node");
    // Takes the place of node: it writes the user id it runs under and its arguments, one line for
    // each call.
    CorvaneTest::writeBytes(node, "#!/bin/sh\necho \"$(id -u) $*\" >>'" + QFile::encodeName(record) + "'\n");
    ASSERT_EQ(::chmod(QFile::encodeName(node).constData(), 0755), 0);
    // An empty file is enough, as the script above never reads the path it is given.
    CorvaneTest::writeBytes(systemPath("Library/Application Support/Corvane/Script/node_modules/forever/bin/forever"), "");

    const std::unique_ptr<Client> client = startClientForUser();
    EXPECT_EQ(client->answer("runTaskNumber 3 false").toObject().value("status"), true);

    const QString script = systemPath("Library/Application Support/Corvane/Script/");
    const QString stopper = script + "node_modules/forever/bin/forever";
    // The main server is stopped before the user server. The first arg() fills %1 with the user
    // id, the second fills %2 and %3 with the stopper and the script folder.
    EXPECT_EQ(QString::fromUtf8(CorvaneTest::readBytes(record)),
              QStringLiteral("%1 %2 stop %3CorvaneMainServer.js\n%1 %2 stop %3CorvaneUserServer.js\n")
                  .arg(kUser).arg(stopper, script));
}

// The uninstaller's pid, user and program are right at the start, but the
// requests come from another process that was handed the conversation.
TEST_F(HelperRun, AConversationHandedToAnotherProcessIsRefused)
{
    QProcessEnvironment handOver;
    handOver.insert("CORVANE_TEST_CLIENT_HAND_OVER", "1");
    const std::unique_ptr<Client> client = startClient(kUser, {}, handOver);

    const QJsonObject refused = client->request("setUserLibraryPath " + homePath("Library"));
    EXPECT_TRUE(refused.value("answer").isNull());
    EXPECT_EQ(refused.value("refusal"), "Codesign certificate validation failed");
    EXPECT_TRUE(client->answer("runTaskNumber 5 false").isNull());
    ASSERT_TRUE(client->waitForExit());
    EXPECT_TRUE(logText().contains("only the uninstaller's own are served")) << logText().toStdString();
    // The request's name is absent from the log, so it was turned away before it was logged as a
    // request.
    EXPECT_FALSE(logText().contains("setUserLibraryPath"));
    EXPECT_TRUE(QFileInfo::exists(homePath(kWatcherUnit)));
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(HelperRun, TheUsersFilesWaitForTheUsersOwnLibraryAndNoLinkIsFollowed)
{
    // A link the user planted where a preferences file would be, to a file only root may read;
    // and the user's log folder replaced by a link into a folder of root's.
    const QString secret = systemPath("etc/secret");
    CorvaneTest::writeBytes(secret, "root's own");
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    CorvaneTest::writeBytes(systemPath("rootlogs/Corvane/root.log"), "root's log");
    writeUserFile("Library/Application Support/Corvane/state.json", "{}", 0600);
    writeUserFile("Library/Preferences/.keep", "", 0600);
    for (const auto& [target, link] : {std::pair(secret, homePath("Library/Preferences/com.corvane.corvaneAgent.defaults")),
                                       std::pair(systemPath("rootlogs"), homePath("Library/Logs"))}) {
        ASSERT_TRUE(QFile::link(target, link));
        // lchown gives the user the link itself; chown would follow it and hand over root's file,
        // and the owner check on the secret below would fail.
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kUser, kUser), 0);
    }

    const std::unique_ptr<Client> client = startClient();
    // Before the library is named, and with another user's library, the user's files are out of reach.
    EXPECT_EQ(client->answer("runTaskNumber 11 false").toObject().value("status"), false);
    // The path belongs to root and not to the client's user, so it is rejected and the next task
    // still has no library to work in.
    EXPECT_EQ(client->answer("setUserLibraryPath /root/Library"), false);
    EXPECT_EQ(client->answer("runTaskNumber 5 false").toObject().value("status"), false);
    EXPECT_TRUE(QFileInfo::exists(homePath(kWatcherUnit)));

    EXPECT_EQ(client->answer("setUserLibraryPath " + homePath("Library")), true);
    const QJsonObject userFiles = client->answer("runTaskNumber 11 false").toObject();
    // The entry behind the linked log folder could not be reached: the task says so.
    EXPECT_EQ(userFiles.value("status"), false);
    EXPECT_EQ(CorvaneTest::readBytes(secret), "root's own");
    EXPECT_EQ(ownerOf(secret).uid, 0u);
    EXPECT_EQ(ownerOf(secret).mode, 0600u);
    EXPECT_EQ(CorvaneTest::readBytes(systemPath("rootlogs/Corvane/root.log")), "root's log");
    // The planted link itself went into the backup, as a link.
    EXPECT_FALSE(QFileInfo(homePath("Library/Preferences/com.corvane.corvaneAgent.defaults")).isSymLink());
    EXPECT_TRUE(isBackedUp("user", "Library/Preferences/com.corvane.corvaneAgent.defaults"));
    // The task reports failure for the linked log folder, yet it still moved the entries it could
    // reach, such as this one.
    EXPECT_FALSE(QFileInfo::exists(homePath("Library/Application Support/Corvane/state.json")));

    // Tasks are numbered from 0, so with 14 tasks the last is 13 and 14 is the first unknown
    // number.
    const QJsonObject unknown = client->answer("runTaskNumber 14 false").toObject();
    EXPECT_EQ(unknown.value("status"), false);
    EXPECT_EQ(unknown.value("description"), "unknown operation");
    // Four runTaskNumber requests were sent, for 11, 5, 11 and 14. Each reported status false, and
    // the count is still 4.
    EXPECT_EQ(client->answer("getTotalNumberOfTasksFromStack"), 4);
}
