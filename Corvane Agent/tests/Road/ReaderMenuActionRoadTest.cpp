#include "../AgentTestSupport.h"
#include "InstalledSuite.h"

#include "Messaging/NotificationController.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
#include "Support/WindowKeys.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "TemporaryCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace AgentTest;
using CorvaneTest::TestProcess;

namespace {

const QString kWatcher = QStringLiteral("com.corvane.useractionwatcher");
const QString kAgent = QStringLiteral("com.corvane.vellagent");
const QByteArray kContent = "%PDF-1.7 the user's own bytes\n";

// The suite installed into the test's system root and registered in its home
// (the agent as the handler of `cvlmenu`), a recording stand-in in the
// installed integration application's place and one in the watcher's.
class ReaderMenuActionRoad : public CorvaneTest::InstalledSuite {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("xdg-open").isEmpty())
            GTEST_SKIP() << "the desktop's hand-over of links needs xdg-open";
        CorvaneTest::InstalledSuite::SetUp();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        standIns.useFakeSystemd();
        qunsetenv("CORVANE_APP_DIR");
        standIns.commands.add(integration);
        ASSERT_TRUE(watcherListens);
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        environment.remove("UnitTest");
        environment.remove("CORVANE_APP_DIR");
        // Without a desktop of its own, xdg-open reads the registrations itself.
        environment.remove("XDG_CURRENT_DESKTOP");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + CorvaneTest::currentHome().root() + "/no-bus");
    }

    void TearDown() override
    {
        for (const RunningProgram& program : RunningPrograms::list())
            RunningPrograms::requestTermination(program);
        CorvaneTest::waitUntil([] { return RunningPrograms::list().isEmpty(); }, 10s);
    }

    QList<QStringList> integrationStarts() const { return standIns.commands.argumentsOf("corvane-integration"); }

    std::unique_ptr<TestProcess> startAgent() const
    {
        auto agent = std::make_unique<TestProcess>(InstalledPrograms::programFolder() + "/corvane-agent", QStringList(),
                                                   environment);
        EXPECT_TRUE(CorvaneTest::waitUntil(
            [] { return logOf("Corvane Agent").contains("**End applicationDidFinishLaunching"); }, 20s))
            << agent->standardError().toStdString();
        return agent;
    }

    // The link as a page, a mail or a document hands it to the desktop.
    void openThroughTheDesktop(const QString& link) const
    {
        TestProcess open("xdg-open", {link}, environment);
        ASSERT_TRUE(open.waitForExit(20s));
        EXPECT_EQ(open.exitCode(), 0) << open.standardError().toStdString();
    }

    const QString integration = CorvaneTest::currentHome().systemRoot() + "/opt/corvane/bin/corvane-integration";
    StandIns standIns;
    UrlReceiver watcher;
    const bool watcherListens = watcher.listen(kWatcher);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// A Save and Sync of one of the suite's programs reaches the running agent
// over its channel; the integration application receives the action, a
// private copy and the document's path, each as one argument however the path
// is spelt.
TEST_F(ReaderMenuActionRoad, ASaveAndSyncOfAChannelClientHandsACopyToTheIntegrationApplication)
{
    const QString folder = Global::getDownloadDirectory();
    const QStringList documents{folder + "Plan (12.v1).pdf", folder + "it's \"Q3\" $HOME (7.v2).pdf"};
    for (const QString& document : documents)
        CorvaneTest::writeBytes(document, kContent);
    const auto agent = startAgent();

    for (const QString& document : documents) {
        ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, "cvlmenu:menuAction=SaveAndSync&&dPath=file://" + document,
                                                      5s, UrlSource::Client));
        const qsizetype expected = documents.indexOf(document) + 1;
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return integrationStarts().size() >= expected; }, 20s))
            << logOf("Corvane Agent").toStdString();
    }

    const QList<QStringList> starts = integrationStarts();
    ASSERT_EQ(starts.size(), documents.size());
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString copy = starts.at(i).value(1);
        EXPECT_EQ(starts.at(i), (QStringList{"SaveAndSync", copy, documents.at(i)}));
        EXPECT_EQ(QFileInfo(copy).fileName(), QFileInfo(documents.at(i)).fileName());
        EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).path(), TemporaryCopy::copiesFolder());
        EXPECT_EQ(CorvaneTest::readBytes(copy), kContent);
        EXPECT_EQ(CorvaneTest::readBytes(documents.at(i)), kContent);
        const QVariantMap record = UserDefaults(NotificationController::automatorActionsSuiteName)
                                       .dictionary(QFileInfo(documents.at(i)).fileName())
                                       .value_or(QVariantMap());
        EXPECT_EQ(record, (QVariantMap{{"SaveAndSync_AS_Initiated", true},
                                       {"ExplicitServiceMenuAction", false},
                                       {"serviceMenuAction", "SaveAndSyncDocument"},
                                       {"SaveAndSync_cvAI_Initiated", false},
                                       {"ApplicationName", ""},
                                       {"cvAI_ID", "0"}}));
    }
    EXPECT_EQ(UserDefaults(NotificationController::serviceMenuActionSuiteName).string("ExplicitServiceMenuAction"),
              "1");
}

// Any page, mail or document can send a reader's link through the desktop. A
// Save and Sync, which would replace the server's document without a window,
// waits for the user's Yes: Escape and Return (No is the default) send
// nothing. A Save goes on to its filing window, where the user chooses and
// which names the file.
TEST_F(ReaderMenuActionRoad, ALinkThroughTheDesktopSendsNothingToTheServerWithoutTheUsersYes)
{
    if (!CorvaneTest::canPressKeys())
        GTEST_SKIP() << "answering the question needs an X display and xdotool";
    const QString document = Global::getDownloadDirectory() + "Plan (12.v1).pdf";
    CorvaneTest::writeBytes(document, kContent);
    const auto agent = startAgent();

    const QString unconfirmed = "The user did not confirm the Save and Sync of a link of the desktop";
    for (const QString key : {"Escape", "Return"}) {
        SCOPED_TRACE(key.toStdString());
        const qsizetype before = logOf("Corvane Agent").count(unconfirmed);
        openThroughTheDesktop("cvlmenu:menuAction=SaveAndSync&&dPath=file://" + document);
        ASSERT_TRUE(CorvaneTest::pressOn(agent->processId(), "corvane-agent", key, 1, 20s)) << "no question came up";
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return logOf("Corvane Agent").count(unconfirmed) > before; }, 20s))
            << logOf("Corvane Agent").toStdString();
    }
    EXPECT_TRUE(integrationStarts().isEmpty());
    EXPECT_FALSE(UserDefaults(NotificationController::automatorActionsSuiteName)
                     .dictionary(QFileInfo(document).fileName())
                     .has_value());

    openThroughTheDesktop("cvlmenu:menuAction=Save&&docType=AdobeReader&&dPath=file://" + document);
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return integrationStarts().size() == 1; }, 20s))
        << logOf("Corvane Agent").toStdString();
    const QStringList start = integrationStarts().first();
    EXPECT_EQ(start, (QStringList{"Save", start.value(1), "AdobeReader", document}));
    EXPECT_EQ(QFileInfo(start.value(1)).fileName(), QFileInfo(document).fileName());
    EXPECT_EQ(CorvaneTest::readBytes(document), kContent);
}

}  // namespace
