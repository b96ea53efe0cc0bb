/*
 * Runs the agent's start-up and routes what the desktop and other processes hand it.
 * applicationWillFinishLaunching comes first and takes the file names, so that configuration mode
 * is known when applicationDidFinishLaunching sets up the updater, the session, the badge and the
 * local server. Later requests arrive through openFrom, which tells quit, file and URL apart; URLs
 * go to m_urlRequests, which calls back through the UrlRoads methods of this class. A second
 * instance is sent to anotherInstanceRuns instead and goes straight to the quit protocol.
 */
#include "AppDelegate.h"

#include "BundleInformation.h"
#include "PreferencesSettings.h"
#include "StoreChanges.h"

#include "Foundation/AlertPresenter.h"
#include "Foundation/Constants.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/SessionActivation.h"
#include "Platform/UserDefaults.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

const QString kAppTag = QStringLiteral("MENULET:APP");
const QString kQuitRequest = QStringLiteral("quit");
const QString kConfigurationRequest = QStringLiteral("/config");

// Set by the constructor and cleared by the destructor; it does not own the delegate.
AppDelegate* g_applicationDelegate = nullptr;

// What the desktop hands a program is a URL when it names a scheme, else a file.
bool isFileName(const QString& urlOrFile)
{
    return QUrl(urlOrFile).scheme().isEmpty();
}

}  // namespace

ProgramDescription AppDelegate::program()
{
    return {BundleInformation::bundleId(),      BundleInformation::appName(),     GlobalConstants::ApplicationName,
            BundleInformation::versionNumber(), BundleInformation::buildNumber(), true};
}

AppDelegate* AppDelegate::applicationDelegate()
{
    return g_applicationDelegate;
}

// Both pointers are stored and not owned, and either may be null.
AppDelegate::AppDelegate(StatusArea* statusArea, AgentWindows* windows) : m_statusArea(statusArea), m_windows(windows)
{
    g_applicationDelegate = this;
    // The agent's own settings, the update switch among them, live in its suite.
    UserDefaults::setStandardSuiteName(BundleInformation::bundleId());
    watchLoopbackSignIns();
}

AppDelegate::~AppDelegate()
{
    // Both registrations are undone while the members still exist, and the global pointer is
    // cleared last, so applicationDelegate() answers until they are gone.
    NotificationCenter::defaultCenter().removeObserver(m_loopbackSignInObserver);
    releaseBadge();
    g_applicationDelegate = nullptr;
}

void AppDelegate::setAutomationRequests(std::unique_ptr<AutomationRequests> requests)
{
    m_automationRequests = std::move(requests);
}

void AppDelegate::setReaderMenuActions(std::unique_ptr<ReaderMenuActions> actions)
{
    m_readerMenuActions = std::move(actions);
}

void AppDelegate::applyLoggingSwitches()
{
    // Reading the checkout folder applies the configuration's logging switches.
    Global::getDownloadDirectory();
}

QStringList AppDelegate::applicationWillFinishLaunching(const QStringList& launchArguments)
{
    applyLoggingSwitches();
    showStatusItem();
    // Files named at the launch arrive before it ends, so start-up finds the
    // configuration mode that "/config" asks for; URLs come after it.
    QStringList files;
    QStringList afterLaunch;
    for (const QString& argument : launchArguments)
        (argument != kQuitRequest && isFileName(argument) ? files : afterLaunch).append(argument);
    if (!files.isEmpty())
        applicationOpenFiles(files);
    return afterLaunch;
}

void AppDelegate::showStatusItem()
{
    // Without a status area object nothing is tried and no warning is written; the warning is for
    // an object that found no place for its item.
    if (m_statusArea && !m_statusArea->showStatusItem())
        CORVANE_LOG(QStringLiteral("No status area is available: the agent runs without its status item"),
                    LogLevel::Warning, kAppTag);
}

void AppDelegate::applicationDidFinishLaunching()
{
    CORVANE_LOG(QStringLiteral("**Begin applicationDidFinishLaunching"), LogLevel::Info, kAppTag);
    // The start-up routine has made this process the user's one agent: a
    // second start hands its arguments over and ends in anotherInstanceRuns().
    watchBadgeNotices();
    Initialize();
    // Set by now if "/config" came first among the files at launch; the updater and its checkbox
    // default are then left alone.
    if (!m_configMode) {
        configureForAutoupdate();
        PreferencesSettings::setAutoupdateCheckBoxDefault();
    }
    // The flag is set right after the script is run, so the block is skipped for as long as the
    // flag stays set.
    if (!Global::Config().RunConfigurationMode()) {
        CORVANE_LOG(QStringLiteral("Run configuration"), LogLevel::Info, kAppTag);
        m_common.runScript(QStringLiteral("shortcut"));
        Global::updateRunConfigurationMode(true);
    }
    Global::syncConfigKeys(Constants::FirmID(), Constants::DefaultMarking, Constants::FiledToCorvaneVell());
    Global::copy_EMM_Manifest();
    // The count depends on whose rows are counted, so it comes after Initialize() has fetched the
    // user's credentials.
    setBadgeCount();
    watchSessionSwitches();
    CORVANE_LOG(QStringLiteral("**Trying to start local server..."), LogLevel::Info, QStringLiteral("MENULET"));
    startLocalServer();
    CORVANE_LOG(QStringLiteral("**End applicationDidFinishLaunching"), LogLevel::Info, kAppTag);
}

// Sets the names first, then fetches the credentials, logs the resulting session and at the end
// fills in settings that have no value yet. The user lines must stay below the fetch, or they
// would describe the state before it.
void AppDelegate::Initialize()
{
    CORVANE_LOG(QStringLiteral("Begin Initialize"), LogLevel::Info, kAppTag);
    Global::setApplicationName(GlobalConstants::ApplicationName);
    Global::setSubSystem(QStringLiteral("com.corvane.VellAgent"));
    Global::setCategory(QStringLiteral("corvaneVellAgent"));
    // Made whether or not the line is written: a log message is built only while logging is on.
    const QString temporaryDirectory = Global::createTempDirectory(QStringLiteral("Temp"));
    CORVANE_LOG(QStringLiteral("Creating temporary directory...") + temporaryDirectory, LogLevel::Info, kAppTag);
    Global::GetUserCredentials();
    const QString name = Global::ApplicationName();
    CORVANE_LOG(name + QStringLiteral(" -  [") + BundleInformation::versionNumber() + '(' +
                    BundleInformation::buildNumber() + QStringLiteral(")] [") + Global::getProcessorArchitecture() +
                    ']',
                LogLevel::Info, kAppTag);
    CORVANE_LOG(name + QStringLiteral(" -  ") + QCoreApplication::applicationFilePath(), LogLevel::Debug, kAppTag);
    CORVANE_LOG(QStringLiteral("Server: ") + Global::ServerURL(), LogLevel::Info, kAppTag);
    // The stars mean that no user ID is set, not that one is masked: a known ID is written in
    // full, at Debug level. The user name below follows the same pattern.
    if (Global::UserID().isEmpty())
        CORVANE_LOG(QStringLiteral("UserID: *****"), LogLevel::Warning, kAppTag);
    else
        CORVANE_LOG(QStringLiteral("UserID: ") + Global::UserID(), LogLevel::Debug, kAppTag);
    if (Global::FullUserName().isEmpty())
        CORVANE_LOG(QStringLiteral("User Name: *****"), LogLevel::Warning, kAppTag);
    else
        CORVANE_LOG(QStringLiteral("User Name: ") + Global::FullUserName(), LogLevel::Debug, kAppTag);
    CORVANE_LOG(QStringLiteral("Login Type: ") + Global::getTypeOfLoginDescription(Global::TypeOfLogin()),
                LogLevel::Debug, kAppTag);
    // Only None is replaced, so a choice already made survives the start; the mail client below is
    // treated likewise.
    if (Global::CheckInOptionsType() == CheckInOptions::None) {
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        CORVANE_LOG(QStringLiteral("Initialize setting CheckInOptionsType to new version"), LogLevel::Info, kAppTag);
    }
    if (Global::DefaultMailClient() == MailClient::None)
        Global::setDefaultMailClient(MailClient::DefaultMailClient);
    // Unlike the two settings above, this one does not survive a start: a stored true is turned
    // off each time Initialize() runs.
    if (Global::SaveAndSync())
        Global::setSaveAndSync(false);
    NotificationController::removeExplicitServiceMenuAction();
    CORVANE_LOG(QStringLiteral("End Initialize"), LogLevel::Debug, kAppTag);
}

void AppDelegate::watchSessionSwitches()
{
    m_sessionActivation = std::make_unique<SessionActivation>();
    // m_mainQueue is the connection's context and the last member declared, so it is destroyed
    // first, and the lambda can't run once the other members start to go.
    QObject::connect(m_sessionActivation.get(), &SessionActivation::becameActive, &m_mainQueue, [this] { switchIn(); });
}

void AppDelegate::startLocalServer()
{
    // A false result writes no line and does not stop the start-up.
    if (m_common.startLocalHttpServer())
        CORVANE_LOG(QStringLiteral("Successfully started Local server"), LogLevel::Info, QStringLiteral("MENULET"));
}

void AppDelegate::switchIn()
{
    CORVANE_LOG(QStringLiteral("**Begin switchIn notification"), LogLevel::Info, kAppTag);
    // Start-up has already asked for the server once; each return of the user's session asks
    // again.
    if (m_common.startLocalHttpServer())
        CORVANE_LOG(QStringLiteral("Successfully started Local server"), LogLevel::Info, kAppTag);
    CORVANE_LOG(QStringLiteral("**End switchIn notification"), LogLevel::Info, kAppTag);
}

void AppDelegate::open(const QString& urlOrFile)
{
    // A caller that serves a client of the URL channel must use openFrom instead: with Desktop as
    // the source, automation requests and document hand-overs are refused.
    openFrom(urlOrFile, UrlSource::Desktop);
}

void AppDelegate::openFrom(const QString& urlOrFile, UrlSource source)
{
    // Must be tested before isFileName, which would take "quit" for a file. The source matters for
    // URLs alone; quit and file requests are treated the same wherever they come from.
    if (urlOrFile == kQuitRequest) {
        CORVANE_LOG(QStringLiteral("Asked to quit"), LogLevel::Info, kAppTag);
        ApplicationTerminator::requestTermination();
    } else if (isFileName(urlOrFile)) {
        applicationOpenFiles({urlOrFile});
    } else {
        m_urlRequests.openUrls({urlOrFile}, source);
    }
}

void AppDelegate::applicationOpenFiles(const QStringList& fileNames)
{
    CORVANE_LOG(QStringLiteral("**Begin application - openFiles"), LogLevel::Info, kAppTag);
    // Only the first name is compared: "/tmp/a" followed by "/config" does not switch the mode on.
    // Any list that does not start with "/config" leaves just the begin and end lines.
    if (!fileNames.isEmpty() && fileNames.first() == kConfigurationRequest) {
        CORVANE_LOG(QStringLiteral("App on Configuration mode"), LogLevel::Warning, kAppTag);
        // At launch this is set before the updater is configured. A request that comes later still
        // launches the watcher service, but the updater has been set up by then.
        m_configMode = true;
        CORVANE_LOG(QStringLiteral("Launching UserActionWatcher Monitor Service"), LogLevel::Info, kAppTag);
        m_common.launchUserActionWatcherMonitorService();
        CORVANE_LOG(QStringLiteral("Launched Successfully"), LogLevel::Info, kAppTag);
    }
    CORVANE_LOG(QStringLiteral("**End application - openFiles"), LogLevel::Info, kAppTag);
}

void AppDelegate::anotherInstanceRuns(const QStringList& handedOver)
{
    applyLoggingSwitches();
    CORVANE_LOG(QStringLiteral("**Begin applicationDidFinishLaunching"), LogLevel::Info, kAppTag);
    const QString message =
        QStringLiteral("Another instance of ") + BundleInformation::appName() + QStringLiteral(" is already running.");
    const QString information = QStringLiteral("This instance will quit now.");
    // The desktop starts the agent for every link of its schemes: a start that
    // brought one ends quietly, only a start by the user is told.
    if (handedOver.isEmpty())
        AlertPresenter::presentOnMainThread(
            {AlertStyle::Critical, message, information, {Constants::OKButtonCaption()}, {}, true});
    CORVANE_LOG(message + information, LogLevel::Debug, kAppTag);
    // This flag and the next are set before the quit protocol is entered below, so that it runs
    // with both in place.
    m_secondInstance = true;
    // The servers belong to the running instance, which goes on using them.
    m_hasPendingTasks = false;
    // Only the reply Now leads on to applicationWillTerminate() from here; after any other reply
    // this method just returns.
    if (applicationShouldTerminate() == TerminateReply::Now)
        applicationWillTerminate();
}
