#include "../AgentTestSupport.h"
#include "InstalledSuite.h"

#include "Messaging/NotificationController.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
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

    const QString integration = CorvaneTest::currentHome().systemRoot() + "/opt/corvane/bin/corvane-integration";
    StandIns standIns;
    UrlReceiver watcher;
    const bool watcherListens = watcher.listen(kWatcher);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// A reader's Save and Sync reaches the running agent through the desktop; the
// integration application receives the action, a private copy and the
// document's path, each as one argument however the path is spelt.
TEST_F(ReaderMenuActionRoad, ASaveAndSyncLinkThroughTheDesktopHandsACopyToTheIntegrationApplication)
{
    const QString folder = Global::getDownloadDirectory();
    const QStringList documents{folder + "Plan (12.v1).pdf", folder + "it's \"Q3\" $HOME (7.v2).pdf"};
    for (const QString& document : documents)
        CorvaneTest::writeBytes(document, kContent);
    TestProcess agent(InstalledPrograms::programFolder() + "/corvane-agent", {}, environment);
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] { return logOf("Corvane Agent").contains("**End applicationDidFinishLaunching"); }, 20s))
        << agent.standardError().toStdString();

    for (const QString& document : documents) {
        TestProcess open("xdg-open", {"cvlmenu:menuAction=SaveAndSync&&dPath=file://" + document}, environment);
        ASSERT_TRUE(open.waitForExit(20s));
        EXPECT_EQ(open.exitCode(), 0) << open.standardError().toStdString();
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

}  // namespace
