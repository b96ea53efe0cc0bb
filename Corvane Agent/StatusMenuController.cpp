#include "StatusMenuController.h"

#include "AgentImages.h"
#include "AppDelegate.h"
#include "BundleInformation.h"

#include "Engine/PersistentController.h"
#include "Foundation/Constants.h"
#include "Foundation/CorvaneReachability.h"
#include "Platform/Folders.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <array>
#include <utility>

namespace {

const QString kMenuTag = QStringLiteral("MENULET:MENU");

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
    return tag == Tag::NetworkErrorDescription || tag == Tag::ResolveConflict || tag == Tag::StopWatcher ||
           tag == Tag::CheckforUpdates || tag == Tag::LogOut;
}

int tagOf(const QAction* action)
{
    return action->data().toInt();
}

}  // namespace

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
    AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate && delegate->MenuBarController() == this)
        delegate->setMenuBarController(nullptr);
}

void StatusMenuController::createMenu()
{
    m_statusMenu = std::make_unique<QMenu>();
    for (const auto& [tag, title] : kItems) {
        QAction* action = m_statusMenu->addAction(QString::fromUtf8(title));
        action->setData(static_cast<int>(tag));
        if (endsGroup(tag))
            m_statusMenu->addSeparator();
    }
    // Nothing is known of the network before the first refresh, nor of the developer mode.
    for (const Tag tag : {Tag::NetworkActivityIndicator, Tag::NetworkErrorDescription, Tag::ShowCacheData,
                          Tag::StartWatcher, Tag::StopWatcher})
        setVisible(tag, false);
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &StatusMenuController::menuNeedsUpdate);
}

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
    if (QFileInfo(application).isFile() && !ProcessRunner::startDetached(application, {}))
        CORVANE_LOG(QStringLiteral("The configuration application could not be started: ") + application,
                    LogLevel::Error, kMenuTag);
    CORVANE_LOG(QStringLiteral("**End configureNodeJs"), LogLevel::Info, kMenuTag);
}

void StatusMenuController::performAction()
{
    CORVANE_LOG(QStringLiteral("Pending user action - ") + caseName(m_userAction), LogLevel::Info, kMenuTag);
    m_userAction = MacMenuItem::None;
}

void StatusMenuController::menuNeedsUpdate()
{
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
    if (QAction* checkIn = item(Tag::ResolveConflict))
        checkIn->setIcon(failed >= 1 ? AgentImages::image(QStringLiteral("Docerror")) : QIcon());
    emit failedFilesCounted(failed);
}

bool StatusMenuController::showNetworkState()
{
    const bool online = m_isConnectedToNetwork();
    for (QAction* action : m_statusMenu->actions()) {
        if (action->isSeparator())
            continue;
        const auto tag = static_cast<Tag>(tagOf(action));
        if (online) {
            action->setEnabled(true);
            if (tag == Tag::NetworkActivityIndicator || tag == Tag::NetworkErrorDescription)
                action->setVisible(false);
            continue;
        }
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
    const bool running = m_common.isUserActionWatcherRunning();
    setEnabled(Tag::StartWatcher, !running);
    setEnabled(Tag::StopWatcher, running);
}

void StatusMenuController::showUpdateItem()
{
    setEnabled(Tag::CheckforUpdates, !Global::getDefaultAutoupdateConfiguration().disableAutoUpdate);
}

void StatusMenuController::showSignInItem()
{
    Global::GetUserCredentials();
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
