/*
 * Builds the status menu, keeps its items up to date and carries out its commands. The constructor
 * makes the items from a table and binds their commands; each opening of the menu then runs a
 * refresh, and a click goes through runCommand(). Commands for the server check that it answers
 * and that a session exists before they open anything. Some first leave their action in
 * m_userAction, from where performAction() can run it later. The agent's windows open through the
 * application delegate, with which awakeFromNib() registers the controller and from which the
 * destructor withdraws it.
 */
#include "StatusMenuController.h"

#include "AgentImages.h"
#include "AppDelegate.h"
#include "BundleInformation.h"

#include "PreferencesSettings.h"
#include "ServerReach.h"
#include "Updater.h"

#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/CorvaneReachability.h"
#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/Folders.h"
#include "Platform/ProcessRunner.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include <array>
#include <cstdio>
#include <utility>

namespace {

const QString kMenuTag = QStringLiteral("MENULET:MENU");
const QString kUpdateTag = QStringLiteral("MENULET:MENU:GLINT");

using Tag = StatusMenuController::StatusMenuIndex;

// The items in menu order with their titles; the two network lines get theirs while offline.
constexpr std::array<std::pair<Tag, const char*>, 15> kItems{{
    {Tag::NetworkActivityIndicator, ""},
    {Tag::NetworkErrorDescription, ""},
    {Tag::OpenCorvaneVell, "Open Corvane Vell"},
    {Tag::OpenDocument, "Open Document..."},
    {Tag::UploadDocument, "Upload Document..."},
    {Tag::ResolveConflict, "Check In Documents..."},
    {Tag::ShowCacheData, "Checked-out Documents"},
    {Tag::StartWatcher, "Start Watcher"},
    {Tag::StopWatcher, "Stop Watcher"},
    {Tag::Preferences, "Preferences..."},
    {Tag::CheckforUpdates, "Check for Updates..."},
    {Tag::Help, "Help"},
    {Tag::AboutCorvaneAgent, "About Corvane Agent"},
    {Tag::LogOut, "Log Out"},
    {Tag::Quit, "Quit"},
}};

// A separator goes after these items.
bool endsGroup(Tag tag)
{
    // Separators are actions of the menu too, but carry no tag, so a loop over the menu's actions
    // has to skip them.
    return tag == Tag::NetworkErrorDescription || tag == Tag::ResolveConflict || tag == Tag::StopWatcher ||
           tag == Tag::CheckforUpdates || tag == Tag::LogOut;
}

// An action without data gives 0, which is no item's tag, since the tags start at 1.
int tagOf(const QAction* action)
{
    return action->data().toInt();
}

}  // namespace

// An empty probe is replaced by the platform's reachability, so m_isConnectedToNetwork can be
// called without a test. The help address is put together once, from the version number, and stays
// the same for the controller's life.
StatusMenuController::StatusMenuController(NetworkProbe isConnectedToNetwork, QObject* parent)
    : QObject(parent),
      m_isConnectedToNetwork(isConnectedToNetwork ? std::move(isConnectedToNetwork)
                                                  : NetworkProbe(&CorvaneReachability::isConnectedToNetwork)),
      m_helpfilePath(BundleInformation::helpSite() + QStringLiteral("/vell-mac-help/") +
                     BundleInformation::versionNumber() + QStringLiteral("/en/Corvane_Vell_for_Mac_Help.html"))
{
    CORVANE_LOG(QStringLiteral("Begin StatusMenuController::Initialize"), LogLevel::Info, kMenuTag);
    CORVANE_LOG(QStringLiteral("**Dumping configuration settings : {Server URL - ") + Global::ServerURL() +
                    QStringLiteral(" CheckInOptions - ") + QString::number(rawValue(Global::CheckInOptionsType())) +
                    QStringLiteral("  MailClient - ") + QString::number(rawValue(Global::DefaultMailClient())) + '}',
                LogLevel::Info, "");
    Global::GetUserCredentials();
    createMenu();
    CORVANE_LOG(QStringLiteral("End StatusMenuController::Initialize"), LogLevel::Info, kMenuTag);
}

StatusMenuController::~StatusMenuController()
{
    // The delegate may be gone already, or may hold another controller by now; only this one's own
    // registration is taken back.
    AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate && delegate->MenuBarController() == this)
        delegate->setMenuBarController(nullptr);
}

void StatusMenuController::createMenu()
{
    m_statusMenu = std::make_unique<QMenu>();
    // The group is a child of the menu and is deleted with it, so m_items must not be used once
    // the menu is gone. It serves only to switch the items off together, hence no exclusion among
    // them.
    m_items = new QActionGroup(m_statusMenu.get());
    m_items->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (const auto& [tag, title] : kItems) {
        QAction* action = m_statusMenu->addAction(QString::fromUtf8(title));
        action->setData(static_cast<int>(tag));
        m_items->addAction(action);
        if (endsGroup(tag))
            m_statusMenu->addSeparator();
    }
    // Nothing is known of the network before the first refresh, nor of the developer mode.
    for (const Tag tag : {Tag::NetworkActivityIndicator, Tag::NetworkErrorDescription, Tag::ShowCacheData,
                          Tag::StartWatcher, Tag::StopWatcher})
        setVisible(tag, false);
    // The signal comes just before the menu is shown, so what the refresh sets is what the user
    // sees.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &StatusMenuController::menuNeedsUpdate);
    bindCommands();
}

void StatusMenuController::bindCommands()
{
    const std::pair<Tag, void (StatusMenuController::*)()> commands[] = {
        {Tag::OpenCorvaneVell, &StatusMenuController::OnOpenWebDesktopClicked},
        {Tag::OpenDocument, &StatusMenuController::OnOpenDocumentClicked},
        {Tag::UploadDocument, &StatusMenuController::OnUploadDocumentClicked},
        {Tag::ResolveConflict, &StatusMenuController::onCheckInDocuments},
        {Tag::ShowCacheData, &StatusMenuController::onShowCheckOutCacheData},
        {Tag::StartWatcher, &StatusMenuController::onStartUserActionWatcher},
        {Tag::StopWatcher, &StatusMenuController::onStopUserActionWatcher},
        {Tag::CheckforUpdates, &StatusMenuController::onCheckForUpdatesClicked},
        {Tag::Help, &StatusMenuController::OnHelpButtonClick},
        {Tag::LogOut, &StatusMenuController::logoutMenuHandler},
        {Tag::Quit, &StatusMenuController::quitClicked},
    };
    // Each tag in the table must also be in kItems, or item() gives no action to connect to. The
    // lambda holds the member pointer by value, because the table ends with this function.
    for (const auto& [tag, command] : commands)
        connect(item(tag), &QAction::triggered, this, [this, command] { runCommand(command); });
}

void StatusMenuController::runCommand(void (StatusMenuController::*command)())
{
    // A command may wait in a sign-in window or an alert with the event loop
    // running, and the desktop's status area offers the items as they are: a
    // disabled item there triggers nothing. The items keep their own states,
    // refreshes included, for when the command is over.
    m_items->setEnabled(false);
    (this->*command)();
    // An item that a refresh has disabled by itself, such as Stop Watcher while no watcher runs,
    // stays disabled when the group is enabled again.
    m_items->setEnabled(true);
}

// A linear search by tag. Callers outside the table of items must expect null; setEnabled() and
// setVisible() ignore a missing item.
QAction* StatusMenuController::item(StatusMenuIndex tag) const
{
    for (QAction* action : m_statusMenu->actions()) {
        if (!action->isSeparator() && tagOf(action) == static_cast<int>(tag))
            return action;
    }
    return nullptr;
}

void StatusMenuController::awakeFromNib()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->setMenuBarController(this);
    configureNodeJs();
}

QString StatusMenuController::configurationApplication()
{
    return Folders::scriptFolder() + QStringLiteral("/Configure Corvane Vell for Mac.app");
}

void StatusMenuController::configureNodeJs() const
{
    CORVANE_LOG(QStringLiteral("**Begin configureNodeJs"), LogLevel::Info, kMenuTag);
    const QString application = configurationApplication();
    // Only a regular file is started: a missing application or a directory of that name is passed
    // over without a message. A failed start is logged and does not hold up the agent.
    if (QFileInfo(application).isFile() && !ProcessRunner::startDetached(application, {}))
        CORVANE_LOG(QStringLiteral("The configuration application could not be started: ") + application,
                    LogLevel::Error, kMenuTag);
    CORVANE_LOG(QStringLiteral("**End configureNodeJs"), LogLevel::Info, kMenuTag);
}

void StatusMenuController::performAction()
{
    CORVANE_LOG(QStringLiteral("Pending user action - ") + caseName(m_userAction), LogLevel::Info, kMenuTag);
    // The action is taken out and reset before it runs. A second call finds None and does nothing,
    // and an action that becomes pending while this one runs is not wiped out afterwards.
    const MacMenuItem action = m_userAction;
    m_userAction = MacMenuItem::None;
    switch (action) {
    case MacMenuItem::OpenCorvaneVell:
        openCorvaneVellVC();
        break;
    case MacMenuItem::OpenDocument:
        openDocumentVC();
        break;
    case MacMenuItem::UploadDocument:
        uploadDocumentVC();
        break;
    case MacMenuItem::ResolveConflict:
        showCheckInDocumentsView();
        break;
    // Only the four actions above can be resumed; any other one is dropped after the log line.
    default:
        break;
    }
}

bool StatusMenuController::hasValidServer()
{
    // The address is tested first, so an empty one costs no request. failure() holds a text when
    // the server does not answer, so an empty optional is the good case.
    return !Global::ServerURL().isEmpty() && !ServerReach::failure();
}

bool StatusMenuController::passesSessionCheck(bool warn)
{
    // A fresh login manager discovers the server as it is configured now.
    LoginManager::dispose();
    const LoginManager::ConnectionResult session = LoginManager::shared()->isConnectedtoVell();
    // A connection without a token does not count as a session. Of the failed checks only a
    // cancelled sign-in brings up the warning, and only if the caller wants it; the others just
    // return false here.
    const bool passed = session.connected && !session.token.isEmpty();
    if (!passed && warn && session.response == Global::ModalResponseCancel)
        CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    return passed;
}

void StatusMenuController::runServerCommand(const char* name, MacMenuItem pendingAction,
                                            void (StatusMenuController::*open)())
{
    CORVANE_LOG(QStringLiteral("**Begin ") + QLatin1String(name), LogLevel::Info, kMenuTag);
    if (!hasValidServer()) {
        CorvaneAlert::showServerConnectionErrorMessage(QString(), QString(), AlertStyle::Critical);
    } else {
        // Set before the session check, because a sign-in in the browser may complete only after
        // the check has returned false; performAction() then runs the same `open` step. When the
        // check passes, the step runs right here.
        m_userAction = pendingAction;
        if (passesSessionCheck(true))
            (this->*open)();
    }
    CORVANE_LOG(QStringLiteral("**End ") + QLatin1String(name), LogLevel::Info, kMenuTag);
}

void StatusMenuController::OnOpenWebDesktopClicked()
{
    runServerCommand("OnOpenWebDesktopClicked", MacMenuItem::OpenCorvaneVell,
                     &StatusMenuController::openCorvaneVellVC);
}

void StatusMenuController::OnOpenDocumentClicked()
{
    runServerCommand("OnOpenDocumentClicked", MacMenuItem::OpenDocument, &StatusMenuController::openDocumentVC);
}

void StatusMenuController::OnUploadDocumentClicked()
{
    runServerCommand("OnUploadDocumentClicked", MacMenuItem::UploadDocument, &StatusMenuController::uploadDocumentVC);
}

// The two lists are the store's: while the server does not answer they open
// without a session check, and each of their actions that needs the server
// says why it cannot go on.
bool StatusMenuController::opensWithoutTheServer()
{
    const std::optional<QString> failure = ServerReach::failure();
    if (failure)
        CORVANE_LOG(QStringLiteral("The server does not answer, the list opens from the local store: ") + *failure,
                    LogLevel::Info, kMenuTag);
    // True means that the server failed to answer, so the callers skip the session check on true
    // and make it on false.
    return failure.has_value();
}

void StatusMenuController::onCheckInDocuments()
{
    if (Global::ServerURL().isEmpty()) {
        CorvaneAlert::showServerConnectionErrorMessage(QString(), QString(), AlertStyle::Critical);
        return;
    }
    // With the server down no action becomes pending and no sign-in is tried. With the server up a
    // failed session check ends the command here, and the pending action stays for
    // performAction().
    if (!opensWithoutTheServer()) {
        m_userAction = MacMenuItem::ResolveConflict;
        if (!passesSessionCheck(true))
            return;
    }
    // The permission is asked for on both roads, with the server and without it, before the window
    // opens.
    if (Global::checkPermission(Constants::CorvaneAgentAppTitle(), QString()))
        showCheckInDocumentsView();
}

void StatusMenuController::onShowCheckOutCacheData()
{
    // The order of the tests matters: without an address nothing is asked of the network, and the
    // session is checked only when the server answers. A failure ends the command without a
    // message, and no action is left pending.
    if (Global::ServerURL().isEmpty() || (!opensWithoutTheServer() && !passesSessionCheck(false)))
        return;
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->showCheckOutDocumentsCache();
}

void StatusMenuController::onStartUserActionWatcher()
{
    m_common.launchUserActionWatcherMonitorService();
}

void StatusMenuController::onStopUserActionWatcher()
{
    m_common.stopUserActionWatcherMonitorService();
}

void StatusMenuController::openCorvaneVellVC()
{
    Global::openCorvaneVellVC();
}

void StatusMenuController::openDocumentVC()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->showOpenDocumentWindow(this);
}

void StatusMenuController::uploadDocumentVC()
{
    uploadDocument();
}

// The upload window stands on its own on this desktop: it needs no other
// window of the agent to be open first.
bool StatusMenuController::uploadDocument()
{
    // False means only that there is no delegate to open the window; uploadDocumentVC() does not
    // pass that on.
    AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (!delegate)
        return false;
    delegate->showUploadDocumentWindow(this);
    return true;
}

void StatusMenuController::showCheckInDocumentsView()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->showCheckInDocumentsView(this);
}

void StatusMenuController::OnHelpButtonClick()
{
    // Strict parsing rejects an address with characters that a URL may not hold instead of mending
    // it; the click then opens nothing.
    const QUrl help(m_helpfilePath, QUrl::StrictMode);
    if (help.isValid())
        Global::openURLInBrowser(help);
}

// The user asked: every road ends in an answer, the check's own outcome or why none was made.
void StatusMenuController::onCheckForUpdatesClicked()
{
    CORVANE_LOG(QStringLiteral("**Begin onCheckForUpdatesClicked"), LogLevel::Info, kMenuTag);
    const AutoupdateConfiguration configuration = Global::getDefaultAutoupdateConfiguration();
    const bool checkBoxOn = PreferencesSettings::autoupdateCheckBoxState();
    CORVANE_LOG(QStringLiteral("Searching for Auto-Update server details..."), LogLevel::Info, kMenuTag);
    const QUrl feed(configuration.defaultFeedUrl, QUrl::StrictMode);
    // A text without a scheme, such as "updates/feed.xml", is a valid relative URL for QUrl, so
    // the scheme is tested separately. The user's own switch is looked at only once the feed is
    // usable.
    if (configuration.defaultFeedUrl.isEmpty() || !feed.isValid() || feed.scheme().isEmpty()) {
        Updater::tellUser(Constants::AutoUpdateErrorMessage(), AlertStyle::Warning);
    } else if (!checkBoxOn) {
        Updater::tellUser(QStringLiteral("Checking for updates is switched off in Preferences."));
    } else {
        Updater& updater = Updater::shared();
        updater.configure(feed, configuration);
        updater.setDelegate(this, kUpdateTag, kUpdateTag);
        // A user name or password within the feed address is kept out of the log.
        CORVANE_LOG(QStringLiteral("Auto-Update Server: ") + feed.toString(QUrl::RemoveUserInfo) + ' ' +
                        QString::number(configuration.updateCheckInterval),
                    LogLevel::Debug, kMenuTag);
        CORVANE_LOG(QStringLiteral("Checking AutoUpdates disabled or not"), LogLevel::Info, kMenuTag);
        // The menu disables this item for the same setting, but only at its last refresh; the
        // configuration is read anew at the click, so the setting is tested again here.
        if (configuration.disableAutoUpdate) {
            Updater::tellUser(QStringLiteral("Checking for updates is switched off by the configuration."));
        } else {
            CORVANE_LOG(QStringLiteral("Check for Updates"), LogLevel::Debug, kMenuTag);
            updater.checkForUpdates();
        }
    }
    CORVANE_LOG(QStringLiteral("**End onCheckForUpdatesClicked"), LogLevel::Info, kMenuTag);
}

void StatusMenuController::logoutMenuHandler()
{
    Global::quitCorvaneVellApps(true);
    // The session is ended before the tokens are emptied, and handOverSession() comes last, so
    // that it runs with the tokens already empty.
    LoginManager::shared()->disconnect();
    Global::setSAMLToken(QString());
    Global::setRefreshToken(QString());
    Global::handOverSession();
}

void StatusMenuController::quitClicked()
{
    CORVANE_LOG(QStringLiteral("**Begin quitClicked"), LogLevel::Info, kMenuTag);
    const QString actionFlags = UserDefaults::suiteFilePath(NotificationController::appIntegrationSuiteName);
    QFile flags(actionFlags);
    // A missing file is no error. One that cannot be removed is reported on standard output and
    // does not keep the agent from quitting.
    if (flags.exists() && !flags.remove())
        std::printf("%s\n", qPrintable(actionFlags + QStringLiteral(" could not be removed: ") + flags.errorString()));
    Global::quitCorvaneVellApps(true);
    CORVANE_LOG(QStringLiteral("**End quitClicked"), LogLevel::Info, kMenuTag);
    // Comes last, after the closing log line, since the agent may begin to end from here on.
    ApplicationTerminator::requestTermination();
}

void StatusMenuController::menuNeedsUpdate()
{
    // The order matters. The failed check-ins come from the local store and are shown offline too.
    // showNetworkState() enables every item when online, so the steps that disable single items
    // must follow it. Offline they must not run, because they could enable items again that need
    // the network.
    showFailures();
    if (!showNetworkState())
        return;
    showDeveloperItems();
    showUpdateItem();
    showSignInItem();
}

void StatusMenuController::showFailures()
{
    const std::int64_t failed = PersistentController::fetchFailedFilesCount();
    // One failed check-in is enough for the error icon; at 0 the empty icon removes an earlier
    // one. The signal is sent for 0 as well, so that a listener can clear what it showed.
    if (QAction* checkIn = item(Tag::ResolveConflict))
        checkIn->setIcon(failed >= 1 ? AgentImages::image(QStringLiteral("Docerror")) : QIcon());
    emit failedFilesCounted(failed);
}

bool StatusMenuController::showNetworkState()
{
    // The probe is asked once per refresh, so all items are judged by the same answer.
    const bool online = m_isConnectedToNetwork();
    for (QAction* action : m_statusMenu->actions()) {
        if (action->isSeparator())
            continue;
        const auto tag = static_cast<Tag>(tagOf(action));
        if (online) {
            // This undoes what an earlier offline refresh disabled; the later steps of the refresh
            // then narrow it down again.
            action->setEnabled(true);
            if (tag == Tag::NetworkActivityIndicator || tag == Tag::NetworkErrorDescription)
                action->setVisible(false);
            continue;
        }
        // Check In Documents, Help, About and Quit keep their state offline. The two network lines
        // are disabled like the rest, so they serve as plain text.
        if (tag != Tag::ResolveConflict && tag != Tag::Help && tag != Tag::AboutCorvaneAgent && tag != Tag::Quit)
            action->setEnabled(false);
        if (tag == Tag::NetworkActivityIndicator) {
            action->setText(Constants::NoInternetConnection());
            action->setIcon(AgentImages::image(QStringLiteral("Offline")));
            action->setVisible(true);
        } else if (tag == Tag::NetworkErrorDescription) {
            action->setText(Constants::ComputerOffline());
            action->setVisible(true);
        }
    }
    return online;
}

void StatusMenuController::showDeveloperItems()
{
    const bool developerMode = Global::getDeveloperModeFlag();
    for (const Tag tag : {Tag::ShowCacheData, Tag::StartWatcher, Tag::StopWatcher})
        setVisible(tag, developerMode);
    if (!developerMode)
        return;
    // Exactly one of the two is enabled: with the watcher running, Start is off and Stop is on.
    // Outside developer mode the watcher is not even asked, as both items are hidden.
    const bool running = m_common.isUserActionWatcherRunning();
    setEnabled(Tag::StartWatcher, !running);
    setEnabled(Tag::StopWatcher, running);
}

void StatusMenuController::showUpdateItem()
{
    // Only the configuration greys the item out. With the check box in Preferences off it stays
    // enabled, and the click explains why no check is made.
    setEnabled(Tag::CheckforUpdates, !Global::getDefaultAutoupdateConfiguration().disableAutoUpdate);
}

void StatusMenuController::showSignInItem()
{
    Global::GetUserCredentials();
    // An empty token counts as signed out. logoutMenuHandler() empties it, so Log Out is normally
    // disabled at the next refresh, until a new sign-in.
    setEnabled(Tag::LogOut, !Global::SAMLToken().isEmpty());
}

void StatusMenuController::setEnabled(StatusMenuIndex tag, bool enabled) const
{
    if (QAction* action = item(tag))
        action->setEnabled(enabled);
}

void StatusMenuController::setVisible(StatusMenuIndex tag, bool visible) const
{
    if (QAction* action = item(tag))
        action->setVisible(visible);
}
