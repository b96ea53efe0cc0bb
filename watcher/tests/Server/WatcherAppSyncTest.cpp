#include "../WatcherTestSupport.h"

#include "UserActionWatcher.h"

#include "Login/LoginManager.h"
#include "Platform/ProcessProbe.h"
#include "RestV2/RestApiVersion2.h"
#include "Rest/RestApiFactory.h"
#include "Session/ConfigurationFile.h"
#include "Session/CorvaneConfiguration.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

namespace {

using namespace WatcherTest;
using CorvaneTest::TestProcess;

// Both the request count and the fault rule use this pattern, so a faulted request is also a
// counted one.
const QString kSettingsPath = QStringLiteral("/settings/.*/file$");
const QString kEnding = QStringLiteral("~~~~~~~~~~~~~~~~~~Ending Backgound Task Scheduler~~~~~~~~~~~~~~~~~~");

// Gives the XML bytes of a value by writing them to a scratch file and reading that back; each
// call overwrites the same file.
QByteArray plist(const QVariant& value)
{
    const QString path = CorvaneTest::currentHome().root() + QStringLiteral("/scratch.plist");
    EXPECT_TRUE(PropertyList::writeXmlFile(path, value).isEmpty());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Creates the parent folders first, as opening a file for writing does not. A failed assertion
// leaves just this helper, and the calling function goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The agent's stand-in: what it recorded, one "start <pid>" or "terminated <pid>" a line.
class StandInAgent {
public:
    StandInAgent()
    {
        const QString folder = CorvaneTest::currentHome().root() + QStringLiteral("/programs");
        QDir().mkpath(folder);
        QFile::link(CorvaneTest::builtProgram(QStringLiteral("corvane-watcher-standin-agent")),
                    folder + QStringLiteral("/corvane-agent"));
        qputenv("CORVANE_APP_DIR", folder.toUtf8());
        qputenv("CORVANE_STANDIN_RECORD", recordPath().toUtf8());
    }

    ~StandInAgent()
    {
        // The agent that the watcher launched is not held by m_process, so the pids come from the
        // record: "start 4321" gives 4321. Without a record file the list is empty and nothing is
        // killed.
        for (const QString& line : record()) {
            if (line.startsWith(QStringLiteral("start ")))
                ::kill(pid_t(line.section(' ', 1).toLongLong()), SIGKILL);
        }
    }

    void start()
    {
        m_process = std::make_unique<TestProcess>(CorvaneTest::builtProgram(QStringLiteral("corvane-watcher-standin-agent")),
                                                  QStringList{});
        m_pid = m_process->processId();
        // Returning before the first line is written would let a run begin while the agent is not
        // yet up, and the tests expect that line to come first.
        ASSERT_TRUE(CorvaneTest::waitUntil([] { return !record().isEmpty(); }, 10s));
    }

    static QString recordPath() { return CorvaneTest::currentHome().root() + QStringLiteral("/agent-record.txt"); }

    // A missing file reads as an empty list, which is how a test sees that no agent ever started.
    // Skipping empty parts drops the piece after the last newline, so the size is the number of
    // events.
    static QStringList record()
    {
        const std::optional<QByteArray> bytes = fileBytes(recordPath());
        return bytes ? QString::fromUtf8(*bytes).split('\n', Qt::SkipEmptyParts) : QStringList();
    }

    qint64 firstPid() const { return m_pid; }

private:
    std::unique_ptr<TestProcess> m_process;
    qint64 m_pid = 0;
};

// The watcher's scheduler in this process against the test server, with the
// user's, the administrator's and the server copy's files in place.
class WatcherAppSync : public testing::Test {
protected:
    WatcherAppSync() : server(CorvaneTest::TestServerFixture::Options{QStringLiteral(CORVANE_WATCHER_DATA_DIR "/configuration-sync.json"), {}}) {}

    // The server must be running before its name, certificate file and token can be used, and the
    // session is handed over once the URL, user and token are set. A fatal failure here keeps the
    // test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        const ProgramDescription program = AppDelegate::program();
        ProgramIdentity::set(program.bundleIdentifier, program.bundleName, program.applicationName);
        Global::installPorts();
        NotificationController::installPorts();
        RestApiVersion2::install();
        Global::setLoggingEnabled(true);
        Global::setLogLevel(LogLevel::Error);
        Global::setServerURL(server.serverName());
        Global::setUserID(QStringLiteral("JDOE"));
        Global::setSAMLToken(server.issueToken(QStringLiteral("JDOE")));
        Global::handOverSession();

        // Z must still be alone in the administrator's file after a run, and OLD marks the earlier
        // server copy, which a successful sync moves to the backup.
        writeFile(administratorsPath(), plist(QVariantMap{{"Z", 26}}));
        writeFile(serverCopyPath(), plist(QVariantMap{{"OLD", 1}}));
    }

    void TearDown() override
    {
        // Stopped before the client maker and login manager are taken away. This matters where the
        // test started the scheduler itself, or where runOnce returned early because its wait
        // failed.
        watcher.stopBackgroundTaskScheduler();
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, {});
        LoginManager::dispose();
    }

    // The scheduler's settings are read once; the user's file then keeps its
    // own keys and the logging ones, which the session applies again as it goes.
    void configureScheduler(bool enabled, const QVariantMap& userKeys)
    {
        writeUserConfiguration({{"Enable Scheduler Update", enabled}, {"Scheduler Interval", 0.3}});
        Global::Config().reInitialize();
        writeUserConfiguration(userKeys);
    }

    // Runs the scheduler until its first run has ended.
    void runOnce()
    {
        watcher.startBackgroundTaskScheduler();
        // The tests compare the requests and log lines of a single run, so the scheduler is
        // stopped as soon as the first ending line shows.
        ASSERT_TRUE(waitForLog(kEnding, 1, 30s));
        watcher.stopBackgroundTaskScheduler();
    }

    static QString administratorsPath() { return Global::getRootlevelConfigurationFilePath().rootConfigPath; }
    static QString serverCopyPath() { return Global::getServerConfigurationFilePath().rootConfigPath; }
    static QString serverBackupPath() { return Global::getServerConfigurationFilePath().rootConfigBackupPath; }
    static QString userPath() { return Global::getConfigurationFilePath(); }

    int settingsRequests() const
    {
        int count = 0;
        for (const QJsonValue& entry : server.requestLog())
            count += entry.toObject().value("path").toString().contains(QRegularExpression(kSettingsPath)) ? 1 : 0;
        return count;
    }

    // Members are built in this order and destroyed in reverse: the watcher goes first, then the
    // agent's destructor kills the recorded processes, and the server goes last.
    CorvaneTest::TestServerFixture server;
    StandInAgent agent;
    UserActionWatcher watcher;
};

// The positions of `lines` in the log, each searched after the one before.
bool logHasInOrder(const QStringList& lines)
{
    const QString log = logText();
    qsizetype from = 0;
    for (const QString& line : lines) {
        from = log.indexOf(line, from);
        if (from < 0) {
            ADD_FAILURE() << "not found in order: " << line.toStdString();
            return false;
        }
        // Searching on from the end of the match makes a line listed twice need two entries:
        // "Begin Sync" found at 100 moves the next search to 110. Other lines may stand between.
        from += line.size();
    }
    return true;
}

TEST_F(WatcherAppSync, MergesTheServersKeysAndStartsTheAgentAgainAfterItEnded)
{
    configureScheduler(true, {{"A", 5}, {"C", 3}});
    agent.start();
    const QByteArray administrators = *fileBytes(administratorsPath());
    const QByteArray previousCopy = *fileBytes(serverCopyPath());

    runOnce();

    const ConfigurationFile::Contents user = ConfigurationFile::read(userPath());
    // The server sends A=1 and B=2: the user's own A=5 wins, the missing B is added, and C, which
    // the server does not have, is removed.
    EXPECT_EQ(user.values, (QVariantMap{{"A", 5}, {"B", 2}}));
    // The server copy takes the values as sent, so A is 1 here, and the bytes it held before
    // become the backup.
    EXPECT_EQ(ConfigurationFile::read(serverCopyPath()).values, (QVariantMap{{"A", 1}, {"B", 2}}));
    EXPECT_EQ(fileBytes(serverBackupPath()), previousCopy);
    EXPECT_EQ(fileBytes(administratorsPath()), administrators);

    const QString first = QString::number(agent.firstPid());
    // The new agent starts on its own time.
    CorvaneTest::waitUntil([] { return StandInAgent::record().size() >= 3; }, 10s);
    const QStringList record = StandInAgent::record();
    // Exactly three events: the first agent's start, its end, and the start of one new agent under
    // another pid. The wait above may time out, and this assertion then reports what was recorded.
    ASSERT_EQ(record.size(), 3) << record.join(" | ").toStdString();
    EXPECT_EQ(record[0], "start " + first);
    EXPECT_EQ(record[1], "terminated " + first);
    EXPECT_TRUE(record[2].startsWith("start ") && record[2] != record[0]);
    // A start time exists only for a process in the process table, so the new agent did not just
    // write its line and vanish.
    EXPECT_TRUE(ProcessProbe::startTime(record[2].section(' ', 1).toLongLong()).has_value());

    EXPECT_TRUE(logHasInOrder({
        "~~~~~~~~~~~~~~~~~~Running Backgound Task Scheduler~~~~~~~~~~~~~~~~~~",
        "**Downloading config file from server " + server.serverName() + "....",
        "**Sync config key changes with user level...",
        "Begin Sync", "Downloading config files...", "Begin download",
        "Succesfully downloaded com.corvane.configuration.plist file", "End download", "Downloaded successfully",
        "Begin Sync", "Get User level config file and Root level config file...",
        "Adding missing keys [B] into User level config file",
        "Removing keys [C] in User level config file which are removed from config file in DMS",
        "Saving newly added keys into User level config file",
        "Successfully synced root level config file with user level config file", "End Sync",
        "Succesfully synched with user level config file", "End Sync",
        "**Restarting Mac Desktop apps to re-initialize config file parameters", "Begin restartMacDeskopApps",
        "Found menulet running. Restarting it for applying new config file updates....",
        "Restarting mac desktop apps...", "Launching [Corvane Agent.app]...", "Application launched SUCCESSFULLY",
        "Launched successfully", "End restartMacDeskopApps", "Re-initializing Mac Desktop apps...",
        "*** Completed Backgound Task Scheduler ***", kEnding}));
}

// The merge does not depend on an agent: B is still added, and the restart step runs to its end
// without launching anything.
TEST_F(WatcherAppSync, WithoutARunningAgentNoneIsStarted)
{
    configureScheduler(true, {{"A", 5}});
    runOnce();
    EXPECT_EQ(ConfigurationFile::read(userPath()).values, (QVariantMap{{"A", 5}, {"B", 2}}));
    EXPECT_TRUE(StandInAgent::record().isEmpty());
    EXPECT_TRUE(logHasInOrder({"Finding Mac desktop app from running apps list..", "Restarting mac desktop apps...",
                               "End restartMacDeskopApps"}));
    EXPECT_EQ(logCount("Launching [Corvane Agent.app]..."), 0);
}

TEST_F(WatcherAppSync, AnAgentThatDoesNotEndIsNotStartedASecondTime)
{
    configureScheduler(true, {{"A", 5}});
    // Set before the start, because a child process gets its environment when it is created.
    qputenv("CORVANE_STANDIN_STUBBORN", "1");
    agent.start();
    runOnce();
    // The lone start line shows both that the agent never recorded an end and that no second one
    // came up beside it.
    EXPECT_EQ(StandInAgent::record(), QStringList{"start " + QString::number(agent.firstPid())});
    EXPECT_TRUE(logHasInOrder({"Found menulet running.", "did not end; it is not started a second time",
                               "End restartMacDeskopApps", "Re-initializing Mac Desktop apps..."}));
    EXPECT_EQ(logCount("Launching [Corvane Agent.app]..."), 0);
}

TEST_F(WatcherAppSync, ADisabledSchedulerSendsNoRequest)
{
    configureScheduler(false, {{"A", 5}});
    watcher.startBackgroundTaskScheduler();
    // The wait is meant to run out, so the test takes the full 1.5 seconds. The line counted next
    // shows that the scheduler did start and found itself disabled.
    EXPECT_FALSE(waitForLog(QStringLiteral("Running Backgound Task Scheduler"), 1, 1500ms));
    EXPECT_EQ(logCount("**Backgound Task Scheduler is disabled."), 1);
    EXPECT_EQ(settingsRequests(), 0);
}

struct BrokenReplyCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    int status;
    QByteArray body;
};

class WatcherAppSyncFailure : public WatcherAppSync, public testing::WithParamInterface<BrokenReplyCase> {};

TEST_P(WatcherAppSyncFailure, LeavesEveryFileAndTheAgentAlone)
{
    configureScheduler(true, {{"A", 5}, {"C", 3}});
    agent.start();
    // Added before the run so that its download meets the fault. The headers are those of a file
    // download, which leaves the status or the body as what is wrong.
    ASSERT_TRUE(server.addFault({{"path", kSettingsPath},
                                 {"status", GetParam().status},
                                 {"body", QString::fromUtf8(GetParam().body)},
                                 {"content_type", "application/octet-stream"},
                                 {"add_headers", QJsonObject{{"Content-Disposition", "attachment; filename=\"x.plist\""}}}}));
    // Taken after configureScheduler has written the user's file for the second time; an earlier
    // snapshot would differ without any sync.
    const std::optional<QByteArray> user = fileBytes(userPath());
    const std::optional<QByteArray> copy = fileBytes(serverCopyPath());
    const std::optional<QByteArray> administrators = fileBytes(administratorsPath());

    runOnce();

    // One request shows that the run did reach the server and did not ask again after the bad
    // reply.
    EXPECT_EQ(settingsRequests(), 1);
    EXPECT_EQ(fileBytes(userPath()), user);
    EXPECT_EQ(fileBytes(serverCopyPath()), copy);
    // A backup appears when the server copy is replaced, so its absence shows that the replacement
    // never began.
    EXPECT_FALSE(fileBytes(serverBackupPath()));
    EXPECT_EQ(fileBytes(administratorsPath()), administrators);
    EXPECT_EQ(StandInAgent::record(), QStringList{"start " + QString::number(agent.firstPid())});
    EXPECT_EQ(logCount("Failed to download com.corvane.configuration.plist - "), 1);
    EXPECT_EQ(logCount("Begin restartMacDeskopApps"), 0);
}

// The 200 replies fail by content: XML cut off, an array at the root, and a well-formed but empty
// dictionary. Merged like any other, the empty one would remove both A and C from the user's file.
INSTANTIATE_TEST_SUITE_P(
    Replies, WatcherAppSyncFailure,
    testing::Values(BrokenReplyCase{"BrokenBody", 200, "<?xml version=\"1.0\"?><plist><dict><key>A</key>"},
                    BrokenReplyCase{"Array", 200, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
                    BrokenReplyCase{"EmptyDictionary", 200, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
                    BrokenReplyCase{"Unauthorized", 401, "{}"},
                    BrokenReplyCase{"ServerError", 500, "{}"}),
    [](const testing::TestParamInfo<BrokenReplyCase>& info) { return info.param.name; });

}  // namespace
