#include "../AgentTestSupport.h"
#include "InstalledSuite.h"

#include "Engine/StoreFixture.h"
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

    // A document checked out into the checkout folder: its file and the
    // store's record, which the agent reads, and its side file.
    static QString checkedOut(const QString& name, const QString& documentID)
    {
        const QString path = Global::getDownloadDirectory() + name;
        CorvaneTest::writeBytes(path, kContent);
        // Without the unit-test marker the store keeps its rows, as it does for the programs.
        qunsetenv("UnitTest");
        EXPECT_TRUE(PersistentController::Save(StoreFixture::checkedOut(documentID, {{"fullfilepath", path}})));
        qputenv("UnitTest", "1");
        EXPECT_TRUE(Global::WritePRF(Global::profileSideFilePath(Global::getDownloadDirectory(), path), documentID));
        return path;
    }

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
    const QStringList documents{checkedOut("Plan (12.v1).pdf", "LIB!12.1"),
                                checkedOut("it's \"Q3\" $HOME (7.v2).pdf", "LIB!7.2")};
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
    const QString document = checkedOut("Plan (12.v1).pdf", "LIB!12.1");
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

// A link through the desktop that names a file of the checked-out copy's
// name in the Downloads folder, by a path that passes for the copy's by its
// text: the agent asks no question that names the user's document, warns
// that the file is no document of the server, and sends nothing.
TEST_F(ReaderMenuActionRoad, ADesktopLinkToAnotherFileOfTheCopysNameSendsNothing)
{
    if (!CorvaneTest::canPressKeys())
        GTEST_SKIP() << "answering the warning needs an X display and xdotool";
    const QString document = checkedOut("Meeting notes (3001.v1).txt", "LIB!3001.1");
    const QString downloaded = CorvaneTest::homePath("Downloads/" + QFileInfo(document).fileName());
    CorvaneTest::writeBytes(downloaded, "a download of the same name\n");
    const auto agent = startAgent();

    const QString refused = " is not Corvane Vell document, showing alert to user";
    for (const OtherFilePath& path : kOtherFilePaths) {
        SCOPED_TRACE(path.name);
        const QString named = path.make(Global::getDownloadDirectory(), downloaded);
        const qsizetype before = logOf("Corvane Agent").count(refused);
        openThroughTheDesktop("cvlmenu:menuAction=SaveAndSync&&docType=TextEdit&&dPath=" + named);
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return logOf("Corvane Agent").count(refused) > before; }, 20s))
            << logOf("Corvane Agent").toStdString();
        ASSERT_TRUE(CorvaneTest::pressOn(agent->processId(), "corvane-agent", "Return", 1, 20s)) << "no warning came up";
    }
    EXPECT_FALSE(logOf("Corvane Agent").contains("confirm the Save and Sync"));
    EXPECT_TRUE(integrationStarts().isEmpty());
    EXPECT_EQ(CorvaneTest::readBytes(document), kContent);
    EXPECT_EQ(CorvaneTest::readBytes(downloaded), "a download of the same name\n");
}

// A Save As New Version of a checked-out copy through the desktop asks
// first, as a Save and Sync does: its window would name only the server's
// document. Escape says No, and nothing is sent.
TEST_F(ReaderMenuActionRoad, ADesktopSaveAsNewVersionAsksFirst)
{
    if (!CorvaneTest::canPressKeys())
        GTEST_SKIP() << "answering the question needs an X display and xdotool";
    const QString document = checkedOut("Meeting notes (3001.v1).txt", "LIB!3001.1");
    const auto agent = startAgent();

    openThroughTheDesktop("cvlmenu:menuAction=SaveNewVersion&&docType=TextEdit&&dPath=" + document);

    ASSERT_TRUE(CorvaneTest::pressOn(agent->processId(), "corvane-agent", "Escape", 1, 20s)) << "no question came up";
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] {
            return logOf("Corvane Agent").contains("The user did not confirm the Save As New Version of a link of the desktop");
        },
        20s))
        << logOf("Corvane Agent").toStdString();
    EXPECT_TRUE(integrationStarts().isEmpty());
    EXPECT_EQ(CorvaneTest::readBytes(document), kContent);
}

}  // namespace
