#include "Application/AppDelegate.h"

#include "Application/SplashScreenWindowController.h"
#include "Automation/Automation.h"
#include "Delegate/IntegrationWindows.h"
#include "Delegate/LaunchUrls.h"
#include "Delegate/LinkDocumentName.h"
#include "Delegate/SplashTexts.h"
#include "Delegate/StartUpActions.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Foundation/XCTestHelper.h"
#include "Launch/LaunchContext.h"
#include "Links/CVLHandler.h"
#include "Links/LinkRequest.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/FolderChooser.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {

const char* const kLaunchTag = "cvAI:CVL";
const char* const kLoadTag = "cvAI:SPLASH:LOAD";
const char* const kStartUpTag = "cvAI:SPLASH:CVL";
const char* const kSplashTag = "cvAI:SPLASH";
const char* const kCommonTag = "cvAI:CMMN";

void log(const QString& message, LogLevel level, const char* tag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

// Entries may be links of any length: each shows as CVLHandler::logged() has it.
QString joined(const QStringList& list)
{
    QStringList shown;
    for (const QString& entry : list)
        shown << CVLHandler::logged(entry);
    return QStringLiteral("[") + shown.join(QStringLiteral(", ")) + QStringLiteral("]");
}

bool isWindowModeHandOff(const QString& first)
{
    static const QStringList windowModes{"Save",   "UploadDocument", "Open",           "UploadDocuments",
                                         "Browse", "SaveNewVersion", "SaveNewDocument"};
    return windowModes.contains(first);
}

QString yesNo(bool answer)
{
    return answer ? QStringLiteral("YES") : QStringLiteral("NO");
}

// What the user is told of an opened URL that is refused before anything is
// asked or shown (no sign-in, no folder chooser); none for a link or a link
// file to carry out.
std::optional<QString> refusalOf(const std::optional<QString>& decoded, LaunchUrls::Kind kind)
{
    switch (kind) {
    case LaunchUrls::Kind::Link:
        return LinkRequest::of(*decoded).refusal();
    case LaunchUrls::Kind::LinkFile:
        return std::nullopt;
    case LaunchUrls::Kind::Other:
        break;
    }
    return LinkRequest::NotALinkMessage;
}

bool onMainThreadNow()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

AppDelegate::AppDelegate()
    : m_launchArguments(LaunchContext::arguments()),
      m_common(std::int32_t(m_launchArguments.size()), m_launchArguments),
      m_flags(m_common, m_launchArguments)
{
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
}

AppDelegate::~AppDelegate()
{
    LaunchContext::setSelectedDirectoryforDocumentDownload(std::nullopt);
    endStartUp();
}

ProgramDescription AppDelegate::program()
{
    return {QStringLiteral("com.corvane.vellmac2"), QStringLiteral("Corvane Application Integration"),
            Constants::CorvaneApplicationIntegrationAppTitle(), QStringLiteral(CORVANE_VERSION),
            QStringLiteral(CORVANE_BUILD), false};
}

// ---- Launch ----

void AppDelegate::applicationDidFinishLaunching()
{
    m_launchReplays = QCoreApplication::arguments().mid(1);
    // From the event loop, so that every road may end the program, the launch's own included.
    QMetaObject::invokeMethod(
        &m_eventContext,
        [this] {
            const QString openURL = LaunchContext::openURL();
            if (!openURL.isEmpty()) {
                openUrls({openURL});
            } else {
                for (const QString& argument : m_launchArguments.mid(1)) {
                    // The termination takes effect only when this returns; nothing after it belongs to the action.
                    if (m_terminating)
                        return;
                    openFiles({argument});
                }
            }
            if (!m_terminating)
                finishLaunching();
        },
        Qt::QueuedConnection);
}

void AppDelegate::open(const QString& urlOrFile)
{
    if (!m_launchReplays.isEmpty() && m_launchReplays.first() == urlOrFile) {
        m_launchReplays.removeFirst();
        return;
    }
    if (m_actionBegun || m_handedOff) {
        passOn(urlOrFile);
        return;
    }
    openUrls({urlOrFile});
}

void AppDelegate::passOn(const QString& urlOrFile)
{
    const QString bundleIdentifier = program().bundleIdentifier;
    const bool started = InstalledPrograms::isInstalled(bundleIdentifier) &&
                         ProcessRunner::startDetached(InstalledPrograms::executablePath(bundleIdentifier), {urlOrFile});
    log(QStringLiteral("The action is under way; ") + urlOrFile +
            (started ? QStringLiteral(" goes to a new process") : QStringLiteral(" could not go to a new process")),
        started ? LogLevel::Info : LogLevel::Error, kLaunchTag);
}

void AppDelegate::finishLaunching()
{
    log(QStringLiteral("Begin applicationDidFinishLaunching"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("Terminating CVAI as CVAI has no access to documents folder")))
        return;
    log(QStringLiteral("Commandline arguments are ") + joined(m_launchArguments), LogLevel::Info, kLaunchTag);
    if (XCTestHelper::isRunningTests())
        return;
    const Mode mode = m_common.getMode();
    if (mode != Mode::CVLDLK) {
        log(QStringLiteral("mode != CVLDLK"), LogLevel::Info, kLaunchTag);
        const QString processName = m_common.getProcessName();
        const QString actionName = m_common.getActionName();
        log(QStringLiteral("Process Name - ") + processName + QStringLiteral(" Action Name - ") + actionName,
            LogLevel::Info, kLaunchTag);
        if (launchConsentRefused(processName, actionName))
            return;
    }
    if (StartUpActions::installed()->invokeHookFunctions(m_common, mode)) {
        markEnding();
        return;
    }
    if (mode == Mode::SaveAndSync || mode == Mode::CVLDLK) {
        log(QStringLiteral("Command line arguments are ") + joined(m_launchArguments) + QStringLiteral(" and count is ") +
                QString::number(m_launchArguments.size()) + QStringLiteral("."),
            LogLevel::Debug, kLaunchTag);
        log(QStringLiteral("Mode - cvldlk or saveandsync. Returning..."), LogLevel::Info, kLaunchTag);
        // Arguments that named no action (an unknown word, an automation action
        // without its entries) would leave the process running with nothing to do.
        const bool nothingToDo = m_launchArguments.size() == 1 || (mode == Mode::CVLDLK && !m_handedOff);
        if (nothingToDo && cvlLink().isEmpty() && dlkLink().isEmpty())
            terminate();
        return;
    }
    showWindowForMode(mode);
    log(QStringLiteral("End applicationDidFinishLaunching"), LogLevel::Info, kLaunchTag);
}

bool AppDelegate::launchConsentRefused(const QString& processName, const QString& actionName)
{
    if (processName == QStringLiteral("activate"))
        return false;
    log(QStringLiteral("Process Name != activate"), LogLevel::Info, kLaunchTag);
    if (processName == QStringLiteral("AdobeReader")) {
        // The reader's consent is asked of System Events, which cannot be started here.
        log(QStringLiteral("Failed to launch System Events Application to check mojave authorization"),
            LogLevel::Warning, kLaunchTag);
        return false;
    }
    if (m_common.checkAuthforApp(processName))
        return false;
    log(QStringLiteral("Show alert for authorization"), LogLevel::Info, kLaunchTag);
    if (!m_common.showAlert(processName, actionName))
        return false;
    terminate();
    return true;
}

void AppDelegate::showWindowForMode(Mode mode)
{
    const auto windows = IntegrationWindows::installed();
    const bool shown = mode == Mode::SelectandSaveAttachments ? windows->showSelectAndSaveWindow(m_common)
                                                              : windows->showMainWindow(m_common);
    if (!shown) {
        // Nothing on screen would carry the action out, while the watcher waits for it.
        log(QStringLiteral("No window for mode ") + rawValue(mode) + QStringLiteral(". Terminating cvAI"),
            LogLevel::Error, kLaunchTag);
        terminate();
        return;
    }
    handOff();
    log(QStringLiteral("Application is not active"), LogLevel::Warning, kLaunchTag);
    Global::KeepInDock();
}

bool AppDelegate::folderAccessDenied(const QString& message)
{
    if (Global::checkPermission(Constants::CorvaneApplicationIntegrationAppTitle(), QString()))
        return false;
    log(message, LogLevel::Warning, kLaunchTag);
    terminate();
    return true;
}

// ---- Open events ----

void AppDelegate::openUrls(const QStringList& urls)
{
    log(QStringLiteral("***Begin application:openUrls"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("checkPermission - Access denied. End application:openUrls")))
        return;
    if (urls.isEmpty()) {
        log(QStringLiteral("***End application:openUrls"), LogLevel::Info, kLaunchTag);
        return;
    }
    const std::optional<QString> decoded = LaunchUrls::removingPercentEncoding(urls.first());
    const LaunchUrls::Kind kind = decoded ? LaunchUrls::kindOf(*decoded) : LaunchUrls::Kind::Other;
    if (const std::optional<QString> refusal = refusalOf(decoded, kind)) {
        log(QStringLiteral("Not a link to carry out: ") + CVLHandler::logged(urls.first()), LogLevel::Warning,
            kLaunchTag);
        Common::refuseLink(*refusal);
        terminate();
        return;
    }
    log(QStringLiteral("Check multiple documents download action or not"), LogLevel::Info, kLaunchTag);
    CheckforDownloadActionAndShowDownloadsDirectory(*decoded);
    log(QStringLiteral("URL - ") + joined(urls), LogLevel::Debug, "UAW");
    log(QStringLiteral("Remove percent encoding from url"), LogLevel::Info, kLaunchTag);
    const std::optional<Mode> begun = beginAction();
    if (!begun)
        return;
    const Mode mode = *begun;
    if (mode == Mode::SaveNewVersion || mode == Mode::CVLDLK) {
        log(QStringLiteral("Mode is CVLDLK or Save as new Version"), LogLevel::Info, kLaunchTag);
        if (!signInHolds(QStringLiteral("Open document"),
                         QStringLiteral("***Login failed or User cancelled it.Terminating cvAI"), kLaunchTag))
            return;
    }
    if (kind == LaunchUrls::Kind::Link) {
        log(QStringLiteral("cvl link"), LogLevel::Info, kLaunchTag);
        appendArguments({QStringLiteral("/L"), *decoded});
        {
            const std::lock_guard lock(m_mutex);
            m_cvlLink = *decoded;
        }
        showSplashScreen(appArguments());
    } else {
        log(QStringLiteral("dlk file"), LogLevel::Info, kLaunchTag);
        appendArguments({*decoded});
        {
            const std::lock_guard lock(m_mutex);
            m_dlkLink = *decoded;
        }
        showSplashScreen(appArguments());
    }
    log(QStringLiteral("***End application:openUrls"), LogLevel::Info, kLaunchTag);
}

void AppDelegate::openFiles(const QStringList& paths)
{
    log(QStringLiteral("***Begin application:openFiles"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("checkPermission - access denied. End application:openUrls")))
        return;
    const std::optional<Mode> begun = beginAction();
    if (!begun)
        return;
    const Mode mode = *begun;
    if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("Mode is save and sync"), LogLevel::Info, kLaunchTag);
        if (!signInHolds(QStringLiteral("Save and sync"),
                         QStringLiteral("***Login failed or User cancelled it. Terminating cvAI."), kCommonTag))
            return;
    }
    if (paths.isEmpty()) {
        log(QStringLiteral("***filenames is empty "), LogLevel::Info, kLaunchTag);
    } else {
        appendArguments({paths.first()});
        const QStringList handOff = appArguments();
        if (handOff.size() == m_launchArguments.size() - 1) {
            showSplashScreen(handOff);
        } else {
            log(QStringLiteral("self.appArguments.count != CommandLine.arguments.count - 1, appArguments: ") +
                    joined(handOff) + QStringLiteral(", CommandLine.arguments: ") + joined(m_launchArguments),
                LogLevel::Debug, kLaunchTag);
        }
    }
    log(QStringLiteral("***End application:openFiles"), LogLevel::Info, kLaunchTag);
}

std::optional<Mode> AppDelegate::beginAction()
{
    // On a first start only the configuration names the server: the user's
    // defaults get it from this read. The login manager takes its server once,
    // when the first sign-in test makes it, so the read must come before.
    Global::Config();
    const Mode mode = m_common.getMode();
    if (StartUpActions::installed()->automationFlow(m_common, mode)) {
        markEnding();
        return std::nullopt;
    }
    m_actionBegun = true;
    log(QStringLiteral("##CommandLine.arguments: ") + joined(m_launchArguments), LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("##Mode: ") + rawValue(mode), LogLevel::Debug, kLaunchTag);
    m_flags.setAppleScriptFlag(mode, rawValue(m_common.getActiveApplication()));
    setCorvaneApplicationIntegrationProcessID(mode);
    log(QStringLiteral("Checking mode... "), LogLevel::Info, kLaunchTag);
    return mode;
}

bool AppDelegate::signInHolds(const QString& action, const QString& failureMessage, const char* failureTag)
{
    CheckInAndCheckOutManager manager;
    log(QStringLiteral("Checking user login session is valid or not"), LogLevel::Info, kLaunchTag);
    const ApiReturnState state = manager.getLoggedInUser(action, QString(), false).state;
    if (state == ApiReturnState::Cancelled) {
        log(QStringLiteral("***User cancelled login. Terminating cvAI app."), LogLevel::Info, kCommonTag);
        terminate();
        return false;
    }
    if (state == ApiReturnState::UnAuthorized || state == ApiReturnState::Error) {
        log(QStringLiteral("UnAuthorized. Show login screen..."), LogLevel::Info, kLaunchTag);
        const Global::ModalResponse response = Global::showLoginDialog();
        if (response == Global::ModalResponseStop || response == 0) {
            log(failureMessage, LogLevel::Info, failureTag);
            terminate();
            return false;
        }
    }
    return true;
}

bool AppDelegate::CheckforDownloadActionAndShowDownloadsDirectory(const QString& cvldlkLink)
{
    log(QStringLiteral("**Begin CheckforDownloadAndShowDownloadsDirectory"), LogLevel::Debug, kCommonTag);
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
    const std::optional<QString> verb =
        cvldlkLink.isEmpty() ? std::nullopt : StartUpActions::installed()->verbOf(cvldlkLink);
    if (!verb)
        return false;
    log(QStringLiteral("**Action - ") + CVLHandler::logged(*verb), LogLevel::Debug, kCommonTag);
    if (*verb != QStringLiteral("Corvane.cvCommands.WWebDownloadCmd"))
        return false;
    const QString chosen = chooseDownloadDirectory().value_or(QString());
    const bool result = !chosen.isEmpty();
    if (result)
        log(QStringLiteral("Selected directory - ") + chosen + QStringLiteral("..."), LogLevel::Info, "cvAI:CMMN:DWN");
    else
        log(QStringLiteral("Cancelled chooseDownloadDirectory."), LogLevel::Info, "cvAI:CMMN:DWN");
    LaunchContext::setSelectedDirectoryforDocumentDownload(chosen);
    log(QStringLiteral("**End CheckforDownloadAndShowDownloadsDirectory"), LogLevel::Debug, kCommonTag);
    return result;
}

std::optional<QString> AppDelegate::chooseDownloadDirectory()
{
    const auto chooser = FolderChooser::installed();
    return chooser ? chooser->chooseFolder(Constants::Save()) : std::nullopt;
}

void AppDelegate::setCorvaneApplicationIntegrationProcessID(Mode mode)
{
    const pid_t pid = ::getpid();
    const std::optional<QString> name = ActionFlags::documentName(mode, m_launchArguments);
    if (!name || name->isEmpty() || pid == 0)
        return;
    m_fileName = *name;
    NotificationController::set_cvAI_ProcessID(*name, QString::number(pid));
}

// ---- Splash and start-up ----

void AppDelegate::showSplashScreen(const QStringList& openFiles)
{
    log(QStringLiteral("Begin showSplashScreen - ") + joined(openFiles), LogLevel::Debug, kSplashTag);
    const QString actionText = getActionText(openFiles);
    log(QStringLiteral("Action - ") + actionText, LogLevel::Debug, kSplashTag);
    if (m_splashWindowController) {
        log(QStringLiteral("SplashWindowController object already exists. Waiting for operations to complete..."),
            LogLevel::Debug, kSplashTag);
        m_splashWindowController->showWindow();
        log(QStringLiteral("All operations completed"), LogLevel::Debug, kSplashTag);
        log(QStringLiteral("End showSplashScreen"), LogLevel::Debug, kSplashTag);
        return;
    }
    log(QStringLiteral("No SplashWindowController object. Creating one..."), LogLevel::Debug, kSplashTag);
    const QString filename = getFileName(openFiles);
    if (m_terminating)
        return;
    if (filename.isEmpty() && !SplashTexts::isOperationAllowed(openFiles)) {
        log(QStringLiteral("filename is empty, so return"), LogLevel::Debug, kSplashTag);
        return;
    }
    m_splashWindowController = std::make_unique<SplashScreenWindowController>();
    m_splashWindowController->initialize(actionText, filename);
    m_splashWindowController->showWindow();
    log(QStringLiteral("Start BlockOperation"), LogLevel::Debug, kSplashTag);
    handOff();
    log(QStringLiteral("Stop BlockOperation"), LogLevel::Debug, kSplashTag);
    log(QStringLiteral("Add BlockOperation into queue"), LogLevel::Debug, kSplashTag);
    m_startUp = std::thread([this, openFiles] { startUp(openFiles); });
    log(QStringLiteral("End showSplashScreen"), LogLevel::Debug, kSplashTag);
}

QString AppDelegate::getActionText(const QStringList& filenames) const
{
    return SplashTexts::getActionText(m_common.getMode(), m_common.isPDFAction(), filenames,
                                      [this] { return getactionTextFromSupportedCommands(); });
}

QString AppDelegate::getactionTextFromSupportedCommands() const
{
    const QString link = cvlLink();
    const std::optional<QString> verb = link.isEmpty() ? std::nullopt : StartUpActions::installed()->verbOf(link);
    if (!verb)
        return Constants::InitializeApplication();
    log(QStringLiteral("**Action - ") + CVLHandler::logged(*verb), LogLevel::Debug, kCommonTag);
    return SplashTexts::actionTextOfVerb(*verb);
}

QString AppDelegate::getFileName(const QStringList& filenames)
{
    return SplashTexts::getFileName(m_common.getMode(), filenames,
                                    [this] { return getfilenamesFromSupportedCommands(); });
}

QString AppDelegate::getfilenamesFromSupportedCommands()
{
    const LinkDocumentLookup found =
        LinkDocumentName::getfilenamesFromSupportedCommands(cvlLink(), *StartUpActions::installed());
    if (found.terminate)
        terminate();
    return found.fileName;
}

void AppDelegate::startUp(const QStringList& openFiles)
{
    log(QStringLiteral("Load startup objects..."), LogLevel::Debug, kSplashTag);
    loadStartUpObjects(openFiles);
    log(QStringLiteral("Finished loading startup objects"), LogLevel::Debug, kSplashTag);
    QMetaObject::invokeMethod(&m_eventContext, [this] {
        log(QStringLiteral("Running operations inside main queue"), LogLevel::Debug, kSplashTag);
        log(QStringLiteral("startUpCompletionOperation main thread? ANS - ") + yesNo(onMainThreadNow()),
            LogLevel::Debug, kSplashTag);
        if (m_splashWindowController)
            m_splashWindowController->close();
        log(QStringLiteral("Open/Show the application main screen"), LogLevel::Debug, kSplashTag);
    });
    m_startUpDone = true;
}

void AppDelegate::Initialize()
{
    log(QStringLiteral("***Begin Initialize"), LogLevel::Info, kLaunchTag);
    Global::setApplicationName(QStringLiteral("Corvane Application Integration"));
    Global::setSubSystem(QStringLiteral("com.corvane.corvanevell"));
    Global::setCategory(QStringLiteral("corvaneVell"));
    Global::GetUserCredentials();
    const ProgramDescription description = program();
    log(description.applicationName + QStringLiteral(" -  ") + description.versionNumber + QStringLiteral("(") +
            description.buildNumber + QStringLiteral(") [") + Global::getProcessorArchitecture() +
            QStringLiteral("]"),
        LogLevel::Debug, kLaunchTag);
    log(description.applicationName + QStringLiteral(" -  ") + QCoreApplication::applicationFilePath(),
        LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("Server: ") + Global::ServerURL(), LogLevel::Debug, kLaunchTag);
    if (Global::UserID().isEmpty())
        log(QStringLiteral("UserID: *****"), LogLevel::Warning, kLaunchTag);
    else
        log(QStringLiteral("UserID: ") + Global::UserID(), LogLevel::Debug, kLaunchTag);
    if (Global::FullUserName().isEmpty())
        log(QStringLiteral("User Name: *****"), LogLevel::Warning, kLaunchTag);
    else
        log(QStringLiteral("User Name: ") + Global::FullUserName(), LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("Login Type: ") + Global::getTypeOfLoginDescription(Global::TypeOfLogin()), LogLevel::Debug,
        kLaunchTag);
    log(QStringLiteral("***End Initialize"), LogLevel::Info, kLaunchTag);
}

void AppDelegate::loadStartUpObjects(const QStringList& openFiles)
{
    log(QStringLiteral("Begin loadStartUpObjects"), LogLevel::Debug, kLoadTag);
    log(QStringLiteral("loadStartUpObjects running on main thread? ANS - ") + yesNo(onMainThreadNow()),
        LogLevel::Debug, kLoadTag);
    Initialize();
    const QString first = openFiles.value(0);
    if (isWindowModeHandOff(first)) {
        log(QStringLiteral("App Mode - ") + first, LogLevel::Warning, kLoadTag);
        return;
    }
    log(QStringLiteral("Running action..."), LogLevel::Debug, kLoadTag);
    const bool exists = !first.isEmpty() && QFileInfo::exists(first);
    Automation automation;
    const bool automationRun = automation.CheckIfAutomationServiceMenuAction();
    if (automationRun && m_launchArguments.size() >= 2) {
        const QString action = m_launchArguments.at(1);
        if (action == QStringLiteral("Download") || action == QStringLiteral("openDocument")) {
            log(QStringLiteral("Is Automation return,"), LogLevel::Debug, "cvAI:AUTOMATION:CVL");
            return;
        }
        log(QStringLiteral("Is Automation no return,"), LogLevel::Debug, "cvAI:AUTOMATION:CVL");
    }
    if (!exists && (first == QStringLiteral("/L") || first == QStringLiteral("/F") ||
                    first == QStringLiteral("SaveAndSync"))) {
        runLinkTask(first, openFiles, automationRun);
        return;
    }
    log(QStringLiteral("CVL Parameter is empty"), LogLevel::Info, kStartUpTag);
    if (first != QStringLiteral("/L") && first != QStringLiteral("/F")) {
        log(QStringLiteral("parameter not equal to /L or /F "), LogLevel::Warning, kStartUpTag);
        if (m_common.getMode() == Mode::CVLDLK) {
            log(QStringLiteral("Processign DLK file - ") + first, LogLevel::Info, kStartUpTag);
            onMainThread([this, first] { StartUpActions::installed()->processDLKFile(m_common, first); });
            terminate();
            return;
        }
    }
    log(QStringLiteral("End loadStartUpObjects"), LogLevel::Debug, kLoadTag);
}

void AppDelegate::runLinkTask(const QString& first, const QStringList& openFiles, bool automationRun)
{
    log(QStringLiteral("Mode - ") + first, LogLevel::Debug, kStartUpTag);
    const Mode mode = m_common.getMode();
    if (mode == Mode::CVLDLK) {
        Global::GetUserCredentials();
        if (cvlLink().isEmpty() && dlkLink().isEmpty() && first != QStringLiteral("SaveAndSync") && !automationRun) {
            log(QStringLiteral("CVL Parameter is empty. Terminating cvAI"), LogLevel::Warning, kStartUpTag);
            terminate();
            return;
        }
        QString commandType;
        QString input;
        if (automationRun) {
            if (first == QStringLiteral("/L")) {
                const QString link = openFiles.value(1);
                appendArguments({QStringLiteral("/L"), link});
                const std::lock_guard lock(m_mutex);
                m_cvlLink = link;
                commandType = QStringLiteral("/L");
                input = link;
            }
        } else if (!cvlLink().isEmpty()) {
            commandType = QStringLiteral("/L");
            input = cvlLink();
        } else {
            input = dlkLink();
        }
        onMainThread([this, commandType, input] { processCVLParameters(commandType, input); });
        log(QStringLiteral("Finished process CVL Parameters ") + commandType + QStringLiteral(" - ") +
                CVLHandler::logged(input),
            LogLevel::Debug, kStartUpTag);
        terminate();
    } else if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("Save and Sync document"), LogLevel::Warning, kStartUpTag);
        log(QStringLiteral("Get logged in user..."), LogLevel::Debug, "LM");
        onMainThread([this] { StartUpActions::installed()->saveAndSync(m_common); });
        terminate();
    } else {
        log(QStringLiteral("End loadStartUpObjects"), LogLevel::Debug, kLoadTag);
    }
}

void AppDelegate::processCVLParameters(const QString& commandType, const QString& input)
{
    log(QStringLiteral("processCVLParameters started"), LogLevel::Info, kLaunchTag);
    const QString type = commandType.trimmed();
    const auto actions = StartUpActions::installed();
    Common::CVLResult outcome;
    if (type == QStringLiteral("/L")) {
        log(QStringLiteral("Process CVL Link"), LogLevel::Info, kLaunchTag);
        outcome = actions->processCVLLink(m_common, input, false);
    } else if (type == QStringLiteral("/F")) {
        log(QStringLiteral("Process DLK file"), LogLevel::Info, kLaunchTag);
        outcome = actions->processDLKFile(m_common, input);
    } else {
        log(QStringLiteral("default : Process DLK file"), LogLevel::Info, kLaunchTag);
        outcome = actions->processDLKFile(m_common, input);
    }
    if (outcome.status && !outcome.verb.isEmpty())
        return;
    if (outcome.type == ResultType::Error) {
        ApiHelper().showDetailedNotificationAlert(
            false, QStringLiteral("Open document"),
            outcome.verb.isEmpty() ? QStringLiteral("Unable to open the document.") : outcome.message);
        log(QStringLiteral("processCVLParameters failed"), LogLevel::Warning, kLaunchTag);
    }
}

void AppDelegate::onMainThread(const std::function<void()>& step)
{
    // The start-up waits here for the main thread; on the main thread itself it would wait for ever.
    Q_ASSERT(!onMainThreadNow());
    const auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        &m_eventContext,
        [this, step, ran] {
            if (!startUpEnding())
                step();
            {
                const std::lock_guard lock(m_stepMutex);
                *ran = true;
            }
            m_stepFinished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_stepMutex);
    // Once the program ends the step never runs: waiting on would keep the
    // process from ending, or leave this thread running past the application.
    m_stepFinished.wait(lock, [this, &ran] { return *ran || m_startUpEnding; });
}

bool AppDelegate::startUpEnding() const
{
    const std::lock_guard lock(m_stepMutex);
    return m_startUpEnding;
}

void AppDelegate::endStartUp()
{
    {
        const std::lock_guard lock(m_stepMutex);
        m_startUpEnding = true;
    }
    m_stepFinished.notify_all();
    // The start-up uses the application object, so it must not outlive it.
    if (m_startUp.joinable())
        m_startUp.join();
}

void AppDelegate::waitForStartUp()
{
    while (m_startUp.joinable() && !m_startUpDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (m_startUp.joinable())
        m_startUp.join();
    QCoreApplication::processEvents();
}

// ---- Termination ----

void AppDelegate::handOff()
{
    // A later URL is another action, for a process of its own. The first hand-off
    // is always on the main thread: the start-up worker runs only after one.
    if (!m_handedOff.exchange(true))
        stopReceivingUrls();
}

void AppDelegate::markEnding()
{
    m_terminating = true;
    handOff();
}

void AppDelegate::terminate()
{
    markEnding();
    ApplicationTerminator::requestTermination();
}

void AppDelegate::applicationWillTerminate()
{
    log(QStringLiteral("**Begin applicationWillTerminate"), LogLevel::Info, "cvAI");
    m_flags.resetAppleScriptFlag(m_common.getMode(), rawValue(m_common.getActiveApplication()));
    NotificationController::remove_cvAI_ProcessID(m_fileName);
    endStartUp();
    // Windows must go while the application object still exists.
    m_splashWindowController.reset();
    log(QStringLiteral("**End applicationWillTerminate"), LogLevel::Info, "cvAI");
}

// ---- State ----

void AppDelegate::appendArguments(const QStringList& entries)
{
    const std::lock_guard lock(m_mutex);
    m_appArguments += entries;
}

QStringList AppDelegate::appArguments() const
{
    const std::lock_guard lock(m_mutex);
    return m_appArguments;
}

QString AppDelegate::cvlLink() const
{
    const std::lock_guard lock(m_mutex);
    return m_cvlLink;
}

QString AppDelegate::dlkLink() const
{
    const std::lock_guard lock(m_mutex);
    return m_dlkLink;
}

QString AppDelegate::fileName() const
{
    return m_fileName;
}
