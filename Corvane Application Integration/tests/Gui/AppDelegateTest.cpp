#include "Application/AppDelegate.h"
#include "Application/SplashScreenWindowController.h"
#include "Application/SplashWindow.h"
#include "Delegate/IntegrationWindows.h"
#include "Delegate/StartUpActions.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FolderChooser.h"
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

// Takes the link-file road and remembers where it ran; every link has `verb`.
class RecordingActions : public StartUpActions {
public:
    std::optional<QString> verbOf(const QString& /*link*/) const override { return verb; }
    Common::CVLResult processDLKFile(Common& /*common*/, const QString& dlkFilename) override
    {
        dlkFiles << dlkFilename;
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return {true, QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd"), ResultType::Success, {}};
    }
    bool automationFlow(Common& /*common*/, Mode /*mode*/) override
    {
        ++flows;
        return flowEndsAction;
    }
    bool invokeHookFunctions(Common& /*common*/, Mode /*mode*/) override
    {
        ++hooks;
        return hookEndsAction;
    }
    std::optional<QString> verb;
    QStringList dlkFiles;
    bool ranOnMainThread = false;
    int flows = 0;
    int hooks = 0;
    bool flowEndsAction = false;
    bool hookEndsAction = false;
};

class RecordingChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& prompt) override
    {
        prompts << prompt;
        return answer;
    }
    std::optional<QString> answer;
    QStringList prompts;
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
        FolderChooser::install(nullptr);
        qunsetenv("CORVANE_APP_DIR");
        qputenv("UnitTest", "1");
    }

    // Counts in `urlReceptionStops` how often the delegate gives up the URL channel.
    std::unique_ptr<AppDelegate> launch(const QStringList& rest, const QString& openURL = {})
    {
        LaunchContext::setLaunchArguments({QStringList{kProgram} + rest, openURL});
        auto delegate = std::make_unique<AppDelegate>();
        delegate->setUrlReceptionStop([this] { ++urlReceptionStops; });
        return delegate;
    }

    std::shared_ptr<RecordingTerminator> terminator = std::make_shared<RecordingTerminator>();
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    // A launch by an existing link file, run until its splash shows.
    std::unique_ptr<AppDelegate> launchWithLinkFile(const QString& linkFile)
    {
        QFile file(linkFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        auto delegate = launch({linkFile});
        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();
        return delegate;
    }

    std::atomic<int> urlReceptionStops = 0;
    UserDefaults flags{NotificationController::appIntegrationSuiteName};
    UserDefaults processIDs{NotificationController::automatorActionsSuiteName};
};

TEST_F(IntegrationAppDelegate, ALaunchThatNamesNoActionEndsAtOnceLeavingNothing)
{
    // No arguments, an unknown word, and an automation action outside an automation run.
    for (const QStringList& rest : {QStringList{}, QStringList{"Unknown"}, QStringList{"CheckOut", "LIB!1234.2"}}) {
        SCOPED_TRACE(rest.join(' ').toStdString());
        terminator->requests = 0;
        urlReceptionStops = 0;
        const auto delegate = launch(rest);
        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();
        EXPECT_EQ(terminator->requests, 1);
        EXPECT_EQ(urlReceptionStops, 1);
        EXPECT_EQ(delegate->splashWindowController(), nullptr);
        delegate->applicationWillTerminate();
        EXPECT_TRUE(flags.dictionaryRepresentation().isEmpty());
    }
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
    EXPECT_EQ(urlReceptionStops, 2);
}

TEST_F(IntegrationAppDelegate, ALinkFileGivenAsAPathGoesToTheLinkFileRoadOffTheLaunchThread)
{
    const QString linkFile = CorvaneTest::currentHome().root() + "/Report.dlk";
    const auto delegate = launchWithLinkFile(linkFile);
    ASSERT_NE(delegate->splashWindowController(), nullptr);
    EXPECT_EQ(delegate->splashWindowController()->window()->actionInfoTextField()->text(), "Opening document...");
    // The channel goes with the splash, before the start-up runs.
    EXPECT_EQ(urlReceptionStops, 1);
    delegate->waitForStartUp();
    EXPECT_EQ(actions->dlkFiles, QStringList{linkFile});
    EXPECT_TRUE(actions->ranOnMainThread);
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_EQ(urlReceptionStops, 1);
    EXPECT_FALSE(delegate->splashWindowController()->window()->isVisible());
}

TEST_F(IntegrationAppDelegate, AnAutomationEntryThatEndsTheActionStopsTheLaunchThere)
{
    const QString document = CorvaneTest::currentHome().root() + "/Report.docx";
    const struct {
        const char* name;
        bool flowEnds;
        int flows;
        int hooks;
    } cases[] = {{"the flow of the first open event", true, 1, 0}, {"the hook", false, 4, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto recording = std::make_shared<RecordingActions>();
        recording->flowEndsAction = row.flowEnds;
        recording->hookEndsAction = !row.flowEnds;
        StartUpActions::install(recording);
        const auto windows = std::make_shared<RecordingWindows>();
        IntegrationWindows::install(windows);
        const auto delegate = launch({"Save", "Save", "Word", document});

        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();

        EXPECT_EQ(recording->flows, row.flows);
        EXPECT_EQ(recording->hooks, row.hooks);
        EXPECT_TRUE(windows->shown.isEmpty());
        EXPECT_TRUE(delegate->actionHandedOff());
        // The entry asked for the termination itself.
        EXPECT_EQ(terminator->requests, 0);
        if (row.flowEnds) {
            EXPECT_TRUE(flags.dictionaryRepresentation().isEmpty());
            EXPECT_EQ(NotificationController::read_cvAI_ProcessID("Report.docx"), "");
            EXPECT_EQ(delegate->splashWindowController(), nullptr);
        }
        delegate->waitForStartUp();
        delegate->applicationWillTerminate();
    }
}

TEST_F(IntegrationAppDelegate, AnEndWhileTheStartUpWaitsForTheMainThreadLetsItGoWithoutItsStep)
{
    const QString linkFile = CorvaneTest::currentHome().root() + "/Report.dlk";
    const auto delegate = launchWithLinkFile(linkFile);
    ASSERT_NE(delegate->splashWindowController(), nullptr);
    // The main thread never gets to the start-up's step before the end.
    delegate->applicationWillTerminate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(actions->dlkFiles.isEmpty());
}

TEST_F(IntegrationAppDelegate, ADownloadLinkAsksForTheFolderWithASaveButton)
{
    const auto chooser = std::make_shared<RecordingChooser>();
    FolderChooser::install(chooser);
    const auto delegate = launch({});
    const QString link = QStringLiteral("cvl:dms=127.0.0.1&&lib=LIB&&num=1");

    actions->verb = QStringLiteral("Corvane.cvCommands.WFileCheckoutCmd");
    EXPECT_FALSE(delegate->CheckforDownloadActionAndShowDownloadsDirectory(link));
    EXPECT_TRUE(chooser->prompts.isEmpty());

    actions->verb = QStringLiteral("Corvane.cvCommands.WWebDownloadCmd");
    chooser->answer = CorvaneTest::currentHome().root() + "/Downloads";
    EXPECT_TRUE(delegate->CheckforDownloadActionAndShowDownloadsDirectory(link));
    EXPECT_EQ(chooser->prompts, QStringList{"Save"});
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), chooser->answer);

    chooser->answer.reset();
    EXPECT_FALSE(delegate->CheckforDownloadActionAndShowDownloadsDirectory(link));
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), QString());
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
    // Nothing is under way yet, so URLs still come to this process.
    EXPECT_EQ(urlReceptionStops, 0);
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
