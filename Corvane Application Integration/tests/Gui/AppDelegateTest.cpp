#include "Application/AppDelegate.h"
#include "Application/SplashScreenWindowController.h"
#include "Application/SplashWindow.h"
#include "Delegate/IntegrationWindows.h"
#include "Delegate/StartUpActions.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/UserDefaults.h"
#include "Support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace {

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

class RecordingTerminator : public ApplicationTerminator {
public:
    void terminate() override { ++requests; }
    std::atomic<int> requests = 0;
};

// Takes the link-file road and remembers where it ran.
class RecordingActions : public StartUpActions {
public:
    Common::CVLResult processDLKFile(Common& /*common*/, const QString& dlkFilename) override
    {
        dlkFiles << dlkFilename;
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return {true, QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd"), ResultType::Success, {}};
    }
    QStringList dlkFiles;
    bool ranOnMainThread = false;
};

class RecordingWindows : public IntegrationWindows {
public:
    bool showMainWindow(Common& /*common*/) override
    {
        shown << QStringLiteral("main");
        return true;
    }
    bool showSelectAndSaveWindow(Common& /*common*/) override
    {
        shown << QStringLiteral("select");
        return true;
    }
    QStringList shown;
};

// The delegate as the application runs it (no unit-test marker), with the
// termination requests and the start-up roads recorded, and no watcher to start.
class IntegrationAppDelegate : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("UnitTest");
        const QString programs = CorvaneTest::currentHome().root() + "/no-programs";
        QDir().mkpath(programs);
        qputenv("CORVANE_APP_DIR", programs.toUtf8());
        ApplicationTerminator::install(terminator);
        StartUpActions::install(actions);
    }
    void TearDown() override
    {
        ApplicationTerminator::install(nullptr);
        StartUpActions::install(nullptr);
        IntegrationWindows::install(nullptr);
        qunsetenv("CORVANE_APP_DIR");
        qputenv("UnitTest", "1");
    }

    static std::unique_ptr<AppDelegate> launch(const QStringList& rest, const QString& openURL = {})
    {
        LaunchContext::setLaunchArguments({QStringList{kProgram} + rest, openURL});
        return std::make_unique<AppDelegate>();
    }

    std::shared_ptr<RecordingTerminator> terminator = std::make_shared<RecordingTerminator>();
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    UserDefaults flags{NotificationController::appIntegrationSuiteName};
    UserDefaults processIDs{NotificationController::automatorActionsSuiteName};
};

TEST_F(IntegrationAppDelegate, ALaunchWithoutArgumentsEndsAtOnceLeavingNothing)
{
    const auto delegate = launch({});
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_EQ(delegate->splashWindowController(), nullptr);
    delegate->applicationWillTerminate();
    EXPECT_TRUE(flags.dictionaryRepresentation().isEmpty());
}

TEST_F(IntegrationAppDelegate, ASaveLeavesFlagsAndProcessIdUntilTermination)
{
    const QString document = CorvaneTest::currentHome().root() + "/Report.docx";
    // The desktop side's save made the document's entry, which the process id joins.
    processIDs.setValue("Report.docx", QVariantMap{{"ApplicationName", "Word"}});
    const auto delegate = launch({"Save", "Save", "Word", document});
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->appArguments(), (QStringList{"Save", "Save", "Word", document}));
    EXPECT_EQ(flags.boolean("WordAction"), true);
    EXPECT_EQ(flags.string("currentWordAction"), "Save As New Document");
    EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Report.docx"), QString::number(::getpid()));
    EXPECT_EQ(delegate->fileName(), "Report.docx");
    // The splash started with the last argument's event; its start-up leaves the action to the window.
    ASSERT_NE(delegate->splashWindowController(), nullptr);
    delegate->waitForStartUp();
    // No window is installed, so the window mode ends.
    EXPECT_EQ(terminator->requests, 1);

    delegate->applicationWillTerminate();
    EXPECT_TRUE(flags.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Report.docx"), "");
}

TEST_F(IntegrationAppDelegate, AWindowModeShowsItsWindowAndStays)
{
    const auto windows = std::make_shared<RecordingWindows>();
    IntegrationWindows::install(windows);
    const auto open = launch({"Open", "x", "activate"});
    open->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    const auto select = launch({"SelectandSaveAttachments", "x", "activate"});
    select->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->shown, (QStringList{"main", "select"}));
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_TRUE(open->actionHandedOff());
}

TEST_F(IntegrationAppDelegate, ALinkFileGivenAsAPathGoesToTheLinkFileRoadOffTheLaunchThread)
{
    const QString linkFile = CorvaneTest::currentHome().root() + "/Report.dlk";
    QFile file(linkFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto delegate = launch({linkFile});
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    ASSERT_NE(delegate->splashWindowController(), nullptr);
    EXPECT_EQ(delegate->splashWindowController()->window()->actionInfoTextField()->text(), "Opening document...");
    delegate->waitForStartUp();
    EXPECT_EQ(actions->dlkFiles, QStringList{linkFile});
    EXPECT_TRUE(actions->ranOnMainThread);
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_FALSE(delegate->splashWindowController()->window()->isVisible());
}

TEST_F(IntegrationAppDelegate, ABadPercentEscapeStartsNothing)
{
    const auto delegate = launch({});
    delegate->openUrls({"cvl:dms=127.0.0.1&&num=%zz"});
    EXPECT_TRUE(delegate->appArguments().isEmpty());
    EXPECT_EQ(delegate->splashWindowController(), nullptr);
    EXPECT_TRUE(flags.dictionaryRepresentation().isEmpty());
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminator->requests, 1);
}

TEST_F(IntegrationAppDelegate, OnlyTheFirstPathOfAnOpenFilesEventCounts)
{
    const auto delegate = launch({"Browse", "a", "b", "c"});
    delegate->openFiles({"/tmp/one", "/tmp/two", "/tmp/three"});
    EXPECT_EQ(delegate->appArguments(), QStringList{"/tmp/one"});
    EXPECT_EQ(delegate->splashWindowController(), nullptr);
}

TEST_F(IntegrationAppDelegate, TheLaunchArgumentsReplayedAfterTheLaunchAreNotOpenedTwice)
{
    const auto delegate = launch({});
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        delegate->open(argument);
    EXPECT_TRUE(delegate->appArguments().isEmpty());
    EXPECT_TRUE(delegate->actionHandedOff());
    delegate->open("cvl:dms=127.0.0.1&&lib=LIB&&num=1");
    EXPECT_TRUE(delegate->appArguments().isEmpty());
}

}  // namespace
