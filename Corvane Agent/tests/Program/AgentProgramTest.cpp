#include "../AgentTestSupport.h"

#include "AutomationSwitches/Automation.h"
#include "Messaging/NotificationController.h"
#include "Platform/PropertyList.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"
#include "Support/Unprivileged.h"
#include "Support/WindowKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <memory>

using namespace AgentTest;
using CorvaneTest::TestProcess;

namespace {

const QString kAgent = QStringLiteral("com.corvane.vellagent");
const QString kLaunched = QStringLiteral("**End applicationDidFinishLaunching");
const QString kSecondStart =
    QStringLiteral("Another instance of Corvane Agent is already running.This instance will quit now.");

QList<RunningProgram> runningAgents()
{
    QList<RunningProgram> agents = RunningPrograms::list();
    agents.removeIf([](const RunningProgram& program) { return program.bundleIdentifier != kAgent; });
    return agents;
}

// The built agent as it runs for a user: logging every line, with stand-ins
// for the user's systemd and for the installed node on its paths, the
// watcher's unit installed, and no system bus unless a test gives one.
class AgentProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        standIns.useFakeSystemd();
        StandIns::installWatcherUnit();
        environment = agentProgramEnvironment();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override
    {
        for (const RunningProgram& program : RunningPrograms::list())
            RunningPrograms::requestTermination(program);
    }

    std::unique_ptr<TestProcess> start(const QStringList& arguments = {})
    {
        auto agent = std::make_unique<TestProcess>(CorvaneTest::builtProgram("corvane-agent"), arguments, environment);
        EXPECT_TRUE(agent->started());
        return agent;
    }

    std::unique_ptr<TestProcess> startLaunched()
    {
        auto agent = start();
        EXPECT_TRUE(waitForLog(kLaunched)) << agent->standardError().toStdString();
        return agent;
    }

    static QString log() { return logOf("Corvane Agent"); }
    static bool waitForLog(const QString& line, qsizetype times = 1)
    {
        return CorvaneTest::waitUntil([&] { return log().count(line) >= times; }, 20s);
    }
    QList<QStringList> systemctlCommands() const
    {
        QList<QStringList> commands = standIns.commands.argumentsOf("systemctl");
        commands.removeAll(QStringList{"--user", "show-environment"});
        return commands;
    }

    StandIns standIns;
    QProcessEnvironment environment;
};

TEST_F(AgentProgram, ASecondStartHandsConfigurationModeOverAndEndsWithoutStoppingTheServers)
{
    standIns.installNode();
    auto first = startLaunched();

    auto second = start({"/config"});
    ASSERT_TRUE(second->waitForExit(20s));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    ASSERT_TRUE(waitForLog("Launched Successfully"));
    EXPECT_EQ(systemctlCommands(), (QList<QStringList>{{"--user", "enable", "--now", kWatcherUnit}}));
    EXPECT_EQ(log().count(kSecondStart), 1);
    EXPECT_TRUE(log().contains("App on Configuration mode"));
    EXPECT_TRUE(standIns.commands.argumentsOf("node").isEmpty());
    EXPECT_TRUE(first->running());
    ASSERT_EQ(runningAgents().size(), 1);
    EXPECT_EQ(runningAgents().first().pid, first->processId());
}

// The roads by which the agent is asked to end: each stops the node servers
// first, then ends the process with status 0.
struct QuitCase {
    const char* name;
    bool bySignal;
    bool nodeInstalled;
};

void PrintTo(const QuitCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentQuit : public AgentProgram, public testing::WithParamInterface<QuitCase> {};

TEST_P(AgentQuit, StopsTheNodeServersBeforeTheProcessEnds)
{
    if (GetParam().nodeInstalled)
        standIns.installNode();
    auto agent = startLaunched();
    // Without a status area the agent says so once and goes on answering.
    EXPECT_EQ(log().count("No status area is available: the agent runs without its status item"), 1);

    if (GetParam().bySignal)
        ::kill(pid_t(agent->processId()), SIGTERM);
    else
        ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, "quit"));
    ASSERT_TRUE(agent->waitForExit(20s));

    EXPECT_EQ(agent->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent->exitCode(), 0);
    EXPECT_EQ(standIns.commands.argumentsOf("node"), GetParam().nodeInstalled ? nodeStops() : QList<QStringList>{});
    const QString text = log();
    EXPECT_EQ(text.contains("**Successfully stopped CorvaneMainServer"), GetParam().nodeInstalled);
    EXPECT_EQ(text.contains("**Successfully stopped CorvaneUserServer"), GetParam().nodeInstalled);
    EXPECT_LT(text.indexOf("Stopping CorvaneUserServer"), text.indexOf("Succesfully stopped local https servers"));
    EXPECT_LT(text.indexOf("End executePendingTasks"), text.indexOf("End applicationWillTerminate"));
    EXPECT_TRUE(runningAgents().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AgentProgram, AgentQuit,
                         testing::Values(QuitCase{"QuitOverTheChannel", false, true},
                                         QuitCase{"Sigterm", true, true},
                                         QuitCase{"NodeNotInstalled", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The processor time the process has used so far, from its /proc entry.
std::chrono::milliseconds processorTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::chrono::milliseconds::max();
    const QByteArray line = stat.readAll();
    // The fields after the name, which may hold blanks, start after its last ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const long long ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

// Signed in, with its menu made, the agent waits on its timers and channels:
// a minute of it costs next to no processor time.
TEST_F(AgentProgram, AnIdleSignedInAgentUsesNextToNoProcessorTime)
{
    NotificationController::installPorts();
    NotificationController::NotifyUserCredentials("127.0.0.1:9", "JDOE", QString(), "SAML", "access-token", "2",
                                                  "false", "1", QString(), false);
    auto agent = startLaunched();
    // What start-up itself does is over before the minute begins.
    CorvaneTest::waitUntil([] { return false; }, 3s);
    const std::chrono::milliseconds before = processorTime(agent->processId());

    CorvaneTest::waitUntil([] { return false; }, 60s);

    ASSERT_TRUE(agent->running());
    EXPECT_LT(processorTime(agent->processId()) - before, 200ms);
}

// A start by the user, not by a link, shows the alert that it ends; the
// alert is answered as the user would, with the Return key.
TEST_F(AgentProgram, ASecondStartByTheUserEndsOnceItsAlertIsAnswered)
{
    if (!CorvaneTest::canPressKeys())
        GTEST_SKIP() << "answering the alert needs an X display and xdotool";
    standIns.installNode();
    auto first = startLaunched();

    auto second = start();
    ASSERT_TRUE(CorvaneTest::pressOn(second->processId(), "corvane-agent", "Return", 1, 20s)) << "no alert came up";
    ASSERT_TRUE(second->waitForExit(20s));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(log().count(kSecondStart), 1);
    EXPECT_TRUE(standIns.commands.argumentsOf("node").isEmpty());
    EXPECT_TRUE(first->running());
}

// The user's hand edit broke the configuration ("<true>" for "<true/>"): the
// agent, started as at login, tells it at the shipped level of its log,
// naming the line to mend, and shows the configuration-access alert.
TEST_F(AgentProgram, AtLoginABrokenConfigurationIsToldInTheLogAndByAnAlert)
{
    if (!CorvaneTest::canPressKeys())
        GTEST_SKIP() << "answering the alert needs an X display and xdotool";
    ConfigurationFixtures::writeBytes(ConfigurationFixtures::userFile(),
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                      "  <key>Enable Retry</key>\n  <true>\n</dict>\n</plist>\n");

    auto agent = start();

    ASSERT_TRUE(CorvaneTest::pressOn(agent->processId(), "corvane-agent", "Return", 1, 20s)) << "no alert came up";
    ASSERT_TRUE(waitForLog(kLaunched)) << log().toStdString();
    EXPECT_EQ(log().count(ConfigurationFixtures::userFile() + " cannot be used (the data is not a property list, "
                                                              "at line 5: <true> is not closed)"),
              1)
        << log().toStdString();
    EXPECT_TRUE(log().contains("<INFO> <CRE:GBL> DamagedConfiguration tell()"));
}

TEST_F(AgentProgram, TheSignInWaitOfTheOtherProgramsStartsTheInstalledAgent)
{
    QFile::link(CorvaneTest::builtProgram("corvane-agent"), environment.value("CORVANE_APP_DIR") + "/corvane-agent");
    qputenv("CORVANE_APP_DIR", QFile::encodeName(environment.value("CORVANE_APP_DIR")));

    Global::launchAgentIfNotRunning();

    EXPECT_EQ(runningAgents().size(), 1);
    EXPECT_TRUE(waitForLog(kLaunched));
}

// An automation harness asks the running agent over its URL channel; only
// during an automation run does the agent answer.
TEST_F(AgentProgram, AnAutomationRunGetsThePreferenceReportOverTheChannel)
{
    const QString data = Automation::automationDataFolder();
    QDir().mkpath(data);
    const QString result = data + Automation::ResultPlistName;
    const QString request = "corvApp://com.corvane.vellagent?Automation=YES&PrefrenceSetting=YES";
    auto agent = startLaunched();

    ASSERT_EQ(PropertyList::writeXmlFile(data + Automation::InputPlistName, QVariantMap{{"isAutomation", "NO"}}), QString());
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, request, 5s, UrlSource::Client));
    ASSERT_TRUE(waitForLog("Automation request ignored: no automation run is under way"));
    EXPECT_FALSE(QFile::exists(result));

    ASSERT_EQ(PropertyList::writeXmlFile(data + Automation::InputPlistName, QVariantMap{{"isAutomation", "YES"}}), QString());
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, request, 5s, UrlSource::Client));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(result); }, 20s));
    const PropertyList::ReadResult read = PropertyList::readFile(result);
    ASSERT_TRUE(read.value) << read.error.toStdString();
    EXPECT_TRUE(read.value->toMap().contains("PrefrenceSettings"));
    EXPECT_TRUE(agent->running());
}

// The desktop starts the agent with the browser's return address when none
// runs. Its code and state are the sign-in's: no other local user may read them
// off the agent's command line for the agent's life.
TEST_F(AgentProgram, AnotherUserFindsNoCallbackOnTheCommandLineOfTheStartedAgent)
{
    auto agent = start({"vfmApp://oauth2-callback?code=C0DE-4711&state=ST4TE-0815"});
    ASSERT_TRUE(waitForLog(kLaunched)) << agent->standardError().toStdString();
    ASSERT_TRUE(waitForLog("Sign-in callback ignored")) << "the agent took the address all the same";

    const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(agent->processId());
    const QString seen = CorvaneTest::currentHome().root() + "/seen-cmdline";
    const bool read = CorvaneTest::runAsUnprivilegedUser([&] {
        QFile file(cmdline);
        QFile out(seen);
        return file.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.write(file.readAll()) >= 0;
    });

    ASSERT_TRUE(read);
    const QByteArray shown = CorvaneTest::readBytes(seen);
    EXPECT_TRUE(shown.contains("corvane-agent")) << "the program's name stays";
    for (const char* secret : {"C0DE-4711", "ST4TE-0815", "oauth2-callback"})
        EXPECT_FALSE(shown.contains(secret)) << secret;
}

// A second start while the agent quits (here it stops slow node servers) must
// not hand its address to the ending agent, which would answer and drop it:
// it finds no receiver and runs as the agent itself.
TEST_F(AgentProgram, AnAddressSentDuringTheQuitStartsTheAgentAnewAndIsAnswered)
{
    standIns.installNode();
    standIns.commands.add(Common::nodeExecutable(), "sleep 3\nexit 0\n");
    auto first = startLaunched();
    NotificationController::installPorts();
    NotificationController::setAuthorizationInfo(0, "UserActionWatcherAuthorization");
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, "quit"));
    ASSERT_TRUE(waitForLog("Stopping CorvaneMainServer"));

    auto second = start({"corvApp://com.corvane.vellagent?login=saml"});

    ASSERT_TRUE(first->waitForExit(30s));
    // No server is configured, so the sign-in it asks for is answered at once: not signed in.
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] { return NotificationController::getUserActionWatcherAuthorizationInfo() == -1; }, 20s))
        << log().toStdString();
    EXPECT_TRUE(second->running());
    ASSERT_EQ(runningAgents().size(), 1);
    EXPECT_EQ(runningAgents().first().pid, second->processId());
    EXPECT_FALSE(log().contains("Another instance runs; handed the arguments over"));
}

// logind as the system bus shows it: one session of the user, whose "Active"
// the test switches.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(sessionPath); }

public:
    static inline const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
};

class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active MEMBER active)
public:
    bool active = true;
};

TEST_F(AgentProgram, ASwitchBackToTheUsersSessionStartsTheLocalServerAgain)
{
    const QString address = "unix:path=" + CorvaneTest::currentHome().root() + "/system-bus";
    TestProcess bus("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--address=" + address});
    ASSERT_FALSE(bus.waitForLine("unix:", 10s).isEmpty());
    QDBusConnection system = QDBusConnection::connectToBus(address, "fake-system-bus");
    FakeLogindManager manager;
    FakeLogindSession session;
    ASSERT_TRUE(system.registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(system.registerObject(FakeLogindManager::sessionPath, &session, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(system.registerService("org.freedesktop.login1"));
    standIns.commands.add(Common::localServerApplication());
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
    const auto serverStarts = [&] { return standIns.commands.argumentsOf("Tobrin.app").size(); };

    auto agent = startLaunched();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return serverStarts() == 1; }, 10s));
    const auto switchTo = [&](bool active) {
        session.active = active;
        QDBusMessage changed = QDBusMessage::createSignal(FakeLogindManager::sessionPath,
                                                          "org.freedesktop.DBus.Properties", "PropertiesChanged");
        changed << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{"Active", active}} << QStringList{};
        system.send(changed);
    };
    switchTo(false);
    switchTo(true);

    ASSERT_TRUE(waitForLog("**End switchIn notification"));
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return serverStarts() == 2; }, 10s));
    EXPECT_EQ(standIns.commands.argumentsOf("Tobrin.app"), (QList<QStringList>{{"start"}, {"start"}}));
    EXPECT_EQ(log().count("**Begin switchIn notification"), 1);
    QDBusConnection::disconnectFromBus("fake-system-bus");
}

}  // namespace

#include "AgentProgramTest.moc"
