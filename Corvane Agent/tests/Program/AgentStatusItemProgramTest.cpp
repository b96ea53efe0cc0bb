#include "../AgentTestSupport.h"

#include "Engine/PersistentController.h"
#include "Engine/StoreFixture.h"
#include "Messaging/NotificationController.h"
#include "Platform/RunningPrograms.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/ChildMode.h"
#include "Support/FakeBusService.h"
#include "Support/WindowKeys.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace AgentTest;
using CorvaneTest::TestProcess;

namespace {

const char* const kRecordVariable = "CORVANE_STATUS_WATCHER_RECORD";
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// A panel's StatusNotifierWatcher, its host registered: each item that
// registers becomes one line {"service", "sender"} of the record.
class StandInStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    explicit StandInStatusNotifierWatcher(QString record) : m_record(std::move(record)) {}

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items << service;
        CorvaneTest::appendCall(m_record, {{"service", service}, {"sender", message().service()}});
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QString m_record;
    QStringList m_items;
};

// Counts the signals of the bus it is connected to.
class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count() const { return m_count; }

public slots:
    void received() { ++m_count; }

private:
    int m_count = 0;
};

}  // namespace

CORVANE_TEST_CHILD_MODE(standInStatusNotifierWatcher)
{
    StandInStatusNotifierWatcher watcher(qEnvironmentVariable(kRecordVariable));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllContents) ||
        !bus.registerService(kWatcherService))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

namespace {

// An item of an exported menu: its id, its properties and its children.
struct ExportedItem {
    int id = 0;
    QVariantMap properties;
    QList<ExportedItem> children;
};

ExportedItem exportedItem(const QDBusArgument& argument)
{
    ExportedItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children << exportedItem(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

// The built agent on an X display and a session bus of the test's own, where
// the panel, played by a stand-in StatusNotifierWatcher, comes up after the
// agent, as it may when the session starts them side by side.
class AgentStatusItemProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (!CorvaneTest::canPressKeys())
            GTEST_SKIP() << "a status item needs an X display, its menu xdotool to be seen";
        bus = std::make_unique<TestProcess>("dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"});
        busAddress = bus->waitForLine("unix:", 10s).trimmed();
        ASSERT_FALSE(busAddress.isEmpty()) << bus->standardError().toStdString();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        standIns.useFakeSystemd();
        environment = agentProgramEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    }

    void TearDown() override
    {
        for (const RunningProgram& program : RunningPrograms::list())
            RunningPrograms::requestTermination(program);
        QDBusConnection::disconnectFromBus(kPanelSide);
    }

    std::unique_ptr<TestProcess> startPanel() const
    {
        QProcessEnvironment panelEnvironment = CorvaneTest::childEnvironment("standInStatusNotifierWatcher");
        panelEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        panelEnvironment.insert(kRecordVariable, record);
        auto panel = std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), QStringList{},
                                                   panelEnvironment);
        EXPECT_FALSE(panel->waitForLine("ready", 10s).isEmpty()) << panel->standardError().toStdString();
        return panel;
    }

    QList<QJsonObject> registrations() const { return CorvaneTest::recordedCalls(record); }

    // What a panel's side of the bus asks of an item or of the bus, waiting `patience` for the answer.
    QDBusMessage ask(const QDBusMessage& message, std::chrono::milliseconds patience = 10s) const
    {
        return panelSide().call(message, QDBus::Block, int(patience.count()));
    }

    // The panel's own connection to the bus.
    QDBusConnection panelSide() const { return QDBusConnection::connectToBus(busAddress, kPanelSide); }

    qint64 processOnTheBus(const QString& connection) const
    {
        QDBusMessage question = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                               "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        question << connection;
        const QDBusMessage answer = ask(question);
        return answer.arguments().isEmpty() ? 0 : answer.arguments().first().toLongLong();
    }

    // The agent's windows on the display, as a window manager would see them mapped.
    static QStringList visibleWindowsOf(qint64 pid)
    {
        TestProcess search(QStandardPaths::findExecutable("xdotool"),
                           {"search", "--onlyvisible", "--pid", QString::number(pid)});
        search.waitForExit(10s);
        return QString::fromUtf8(search.standardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // What the panel asks of the menu that the item exports.
    QDBusMessage callMenu(const QString& item, const QString& method, const QVariantList& arguments,
                          std::chrono::milliseconds patience = 10s) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", method);
        message.setArguments(arguments);
        return ask(message, patience);
    }

    // The agent, its item registered with the panel that came up first; the item's name on the bus.
    QString startAgentWithItsItem(std::unique_ptr<TestProcess>& agent)
    {
        panel = startPanel();
        agent = std::make_unique<TestProcess>(CorvaneTest::builtProgram("corvane-agent"), QStringList{}, environment);
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return registrations().size() == 1; }, 20s))
            << agent->standardError().toStdString();
        EXPECT_TRUE(CorvaneTest::waitUntil([] { return log().contains("**End applicationDidFinishLaunching"); }, 20s));
        return registrations().isEmpty() ? QString() : registrations().first().value("sender").toString();
    }

    // The items by their labels, as the panel shows them once it asked the agent to bring them up to date.
    QMap<QString, ExportedItem> shownItems(const QString& item) const
    {
        callMenu(item, "AboutToShow", {0});
        const QDBusMessage reply = callMenu(item, "GetLayout", {0, -1, QStringList{}});
        QMap<QString, ExportedItem> items;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            for (const ExportedItem& entry : exportedItem(reply.arguments().at(1).value<QDBusArgument>()).children)
                if (entry.properties.value("type").toString() != "separator")
                    items.insert(entry.properties.value("label").toString(), entry);
        return items;
    }

    void clickItem(const QString& item, const ExportedItem& entry) const
    {
        callMenu(item, "Event", {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    static QString log() { return logOf("Corvane Agent"); }

    // The watcher's notice after a pass of its retries, as it posts it on the session bus.
    void postBadgeNotice() const
    {
        QDBusMessage notice = QDBusMessage::createSignal("/com/corvane/DistributedNotifications",
                                                         "com.corvane.DistributedNotifications", "Posted");
        notice << QStringLiteral("UpdateBadgeCount") << QStringLiteral("Update");
        EXPECT_TRUE(panelSide().send(notice));
    }

    // How long a panel waits for the menu's answer before it shows no menu.
    static constexpr std::chrono::milliseconds kPanelPatience = 1s;

    static inline const QString kPanelSide = QStringLiteral("panel-side");
    std::unique_ptr<TestProcess> bus;
    std::unique_ptr<TestProcess> panel;
    QString busAddress;
    const QString record = CorvaneTest::currentHome().root() + "/status-watcher.jsonl";
    StandIns standIns;
    QProcessEnvironment environment;
};

TEST_F(AgentStatusItemProgram, ItsItemAppearsWithAPanelThatStartsLaterAndAgainWhenThePanelRestarts)
{
    TestProcess agent(CorvaneTest::builtProgram("corvane-agent"), {}, environment);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return log().contains("**End applicationDidFinishLaunching"); }, 20s))
        << agent.standardError().toStdString();
    EXPECT_TRUE(log().contains("No status area is available: the agent runs without its status item"));
    EXPECT_TRUE(registrations().isEmpty());

    auto panel = startPanel();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return registrations().size() == 1; }, 20s));
    const QString item = registrations().first().value("sender").toString();
    EXPECT_EQ(processOnTheBus(item), agent.processId()) << "the item registered is the agent's";
    EXPECT_TRUE(CorvaneTest::waitUntil(
        [] { return log().contains("A status area has appeared: the agent shows its status item"); }, 10s));

    // A left click on the item: the host asks the item to activate.
    EXPECT_TRUE(visibleWindowsOf(agent.processId()).isEmpty());
    QDBusMessage click = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, "Activate");
    click << 10 << 10;
    EXPECT_EQ(ask(click).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return visibleWindowsOf(agent.processId()).size() == 1; }, 10s))
        << "the status menu did not open";

    // The panel ends and comes back: the item registers with its new watcher.
    panel.reset();
    panel = startPanel();
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return registrations().size() == 2; }, 20s));
    EXPECT_TRUE(agent.running());
}

// The panel shows the menu the agent exports there, and its items are clicked
// there: while a command waits in its sign-in window, no item the panel
// offers may start another, which would reset the sign-in under way.
TEST_F(AgentStatusItemProgram, DuringASignInThePanelsMenuOffersNoOtherCommand)
{
    CorvaneTest::TestServerFixture server;
    ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
    ConfigurationFixtures::writeUser({{"Enable Logging", true},
                                      {"Log Level", "3"},
                                      {"ServerURL", server.serverName()},
                                      // The sign-in window then waits for the user's Sign In.
                                      {"Enable Chrome Browser Authentication", true}});
    environment.insert("SSL_CERT_FILE", server.caFile());
    auto panel = startPanel();
    TestProcess agent(CorvaneTest::builtProgram("corvane-agent"), {}, environment);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return registrations().size() == 1; }, 20s))
        << agent.standardError().toStdString();
    const QString item = registrations().first().value("sender").toString();
    const QMap<QString, ExportedItem> before = shownItems(item);
    ASSERT_TRUE(before.contains("Open Document...")) << QStringList(before.keys()).join(", ").toStdString();
    ASSERT_TRUE(before.contains("Check In Documents..."));
    EXPECT_TRUE(before.value("Open Document...").properties.value("enabled", true).toBool());
    const auto click = [&](const QString& label) { clickItem(item, before.value(label)); };

    click("Open Document...");
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return log().contains("Opening Google Chrome Browser"); }, 20s))
        << log().toStdString();

    const QMap<QString, ExportedItem> during = shownItems(item);
    ASSERT_EQ(during.keys(), before.keys());
    for (auto it = during.cbegin(); it != during.cend(); ++it)
        EXPECT_FALSE(it->properties.value("enabled", true).toBool()) << it.key().toStdString();
    // A click the panel still delivers starts nothing: the check-in command
    // would ask for a session, and so for the sign-in under way.
    click("Check In Documents...");
    EXPECT_FALSE(CorvaneTest::waitUntil(
        [] { return log().contains("A sign-in window of this process is already open"); }, 3s))
        << "the check-in command ran";
    EXPECT_EQ(log().count("Opening Google Chrome Browser"), 1);
    EXPECT_TRUE(agent.running());
}


// The session starts the agent at login as its autostart entry says, with the
// program alone; the server is down, and the credentials a browser sign-in
// handed over before the server named the user hold no user yet. The list of
// checked-out documents, opened from the panel, shows the user's record all the same.
TEST_F(AgentStatusItemProgram, AtLoginWithTheServerDownTheCheckedOutListShowsTheUsersRecords)
{
    const QString server = QStringLiteral("127.0.0.1:9");
    NotificationController::installPorts();
    ASSERT_TRUE(NotificationController::NotifyUserCredentials(server, QString(), QString(), "SAML", "access-token",
                                                              "2", "false", "1", QString(), false));
    // As a program runs: without the unit-test marker the store keeps its rows.
    qunsetenv("UnitTest");
    PersistentController::installPorts();
    ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut(
        "LIB!1234.2", {{"server", server},
                       {"userid", "JDOE"},
                       {"fullfilepath", StoreFixture::makeFile("Documents/Corvane/Report (1234.v2).docx")}})));
    auto panel = startPanel();
    TestProcess agent(CorvaneTest::builtProgram("corvane-agent"), {}, environment);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return registrations().size() == 1; }, 20s))
        << agent.standardError().toStdString();
    const QString item = registrations().first().value("sender").toString();
    const QMap<QString, ExportedItem> items = shownItems(item);
    ASSERT_TRUE(items.contains("Checked-out Documents")) << QStringList(items.keys()).join(", ").toStdString();

    clickItem(item, items.value("Checked-out Documents"));

    ASSERT_TRUE(CorvaneTest::waitUntil([] { return log().contains("End retrieve-CacheData"); }, 20s))
        << log().toStdString();
    EXPECT_TRUE(log().contains("The server does not answer, the list opens from the local store"));
    EXPECT_TRUE(log().contains("retrieve-CacheData read 1 records: 1 listed, 0 to clear")) << log().toStdString();
    EXPECT_TRUE(agent.running());
}

// A panel asks the menu to bring itself up to date before it shows it, and
// gives up on an item that does not answer: a configuration the user broke,
// found as the menu opens, comes up as an alert after the menu has answered,
// and the menu goes on answering while the alert waits for the user.
TEST_F(AgentStatusItemProgram, WhileTheBrokenConfigurationsAlertIsUpTheMenuAnswersThePanel)
{
    std::unique_ptr<TestProcess> agent;
    const QString item = startAgentWithItsItem(agent);
    ASSERT_FALSE(item.isEmpty());
    ASSERT_FALSE(shownItems(item).isEmpty()) << "the menu before the file broke";
    ASSERT_TRUE(visibleWindowsOf(agent->processId()).isEmpty());

    CorvaneTest::writeBytes(ConfigurationFixtures::userFile(), "<plist><dict><key>Developer Mode</key><true></dict>");
    const QDBusMessage opened = callMenu(item, "AboutToShow", {0}, kPanelPatience);

    EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return visibleWindowsOf(agent->processId()).size() == 1; }, 20s))
        << "no alert came up";
    EXPECT_TRUE(log().contains("The configuration file " + ConfigurationFixtures::userFile() + " cannot be used"));
    const QDBusMessage again = callMenu(item, "AboutToShow", {0}, kPanelPatience);
    EXPECT_EQ(again.type(), QDBusMessage::ReplyMessage) << again.errorMessage().toStdString();
    const QDBusMessage layout = callMenu(item, "GetLayout", {0, -1, QStringList{}}, kPanelPatience);
    EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    EXPECT_EQ(visibleWindowsOf(agent->processId()).size(), 1) << "the alert is up once";
    EXPECT_TRUE(agent->running());
}

// The count of pending check-ins is shown again after every pass of the
// watcher's retries and every opening of the menu; the panel hears of a new
// tooltip only when its text changed.
TEST_F(AgentStatusItemProgram, ThePanelHearsOfANewTooltipOnlyWhenItsTextChanges)
{
    const QString server = QStringLiteral("127.0.0.1:9");
    NotificationController::installPorts();
    ASSERT_TRUE(NotificationController::NotifyUserCredentials(server, "JDOE", QString(), "SAML", "access-token", "2",
                                                              "false", "1", QString(), false));
    qunsetenv("UnitTest");
    PersistentController::installPorts();
    std::unique_ptr<TestProcess> agent;
    const QString item = startAgentWithItsItem(agent);
    ASSERT_FALSE(item.isEmpty());
    SignalCounter newToolTips;
    ASSERT_TRUE(panelSide().connect(item, kItemPath, kItemInterface, "NewToolTip", &newToolTips, SLOT(received())));
    // Whatever the agent signalled before this answer has reached the counter once it is in.
    const auto signalledSoFar = [&] {
        EXPECT_EQ(callMenu(item, "GetLayout", {0, -1, QStringList{}}).type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        return newToolTips.count();
    };
    const int atStart = signalledSoFar();

    for (int opening = 0; opening < 5; ++opening)
        ASSERT_EQ(callMenu(item, "AboutToShow", {0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(signalledSoFar(), atStart) << "the menu's openings showed the same count";

    const qsizetype recounts = log().count("Update badgecount");
    ASSERT_TRUE(PersistentController::Save(StoreFixture::checkedOut(
        "LIB!1234.2", {{"server", server}, {"userid", "JDOE"}, {"currentstatus", "Temporary failure"}})));
    postBadgeNotice();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return log().contains("Pending check-ins badge - 1;"); }, 20s))
        << log().toStdString();
    EXPECT_EQ(signalledSoFar(), atStart + 1) << "the count went from 0 to 1";

    // The watcher's retry passes: each writes the row and tells the agent, the count stays.
    for (int pass = 1; pass <= 5; ++pass) {
        PersistentController::updatePersistent("LIB!1234.2", {{rawValue(PersistentAttribute::retrycount), pass}});
        postBadgeNotice();
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return log().count("Update badgecount") >= recounts + 1 + pass; },
                                           20s))
            << "pass " << pass;
    }
    EXPECT_EQ(signalledSoFar(), atStart + 1) << "the retries showed the same count";
    EXPECT_TRUE(agent->running());
}

}  // namespace

#include "AgentStatusItemProgramTest.moc"
