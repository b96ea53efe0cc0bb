#include "AgentStatusItem.h"

#include "AboutCorvaneAgent.h"
#include "AgentImages.h"
#include "AppDelegate.h"
#include "BundleInformation.h"
#include "PreferencesViewController.h"
#include "StatusMenuController.h"

#include "Session/Global.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <utility>

namespace {

using Tag = StatusMenuController::StatusMenuIndex;

QString bundleToolTip()
{
    return BundleInformation::updateBundleName() + ' ' + BundleInformation::versionNumber() + QStringLiteral(" (") +
           BundleInformation::buildNumber() + ')';
}

// A window a command opens is made, and counted among the agent's open windows, once until it closes.
template <typename Window>
void showOnce(QPointer<Window>& field)
{
    if (!field) {
        field = new Window;
        field->setAttribute(Qt::WA_DeleteOnClose);
        if (AppDelegate* delegate = AppDelegate::applicationDelegate())
            delegate->setOpenMenuItems(delegate->OpenMenuItems() + 1);
    }
    field->show();
}

}  // namespace

AgentStatusItem::AgentStatusItem() : m_toolTip(bundleToolTip()) {}

AgentStatusItem::~AgentStatusItem()
{
    release();
}

bool AgentStatusItem::showStatusItem()
{
    createMenu();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_statusItem = new QSystemTrayIcon(AgentImages::statusItemIcon(), qApp);
    m_statusItem->setToolTip(m_toolTip);
    m_statusItem->setContextMenu(statusMenu());
    m_statusItem->show();
    return true;
}

// The menu is the same with or without a status area to show it in.
void AgentStatusItem::createMenu()
{
    m_menuController = std::make_unique<StatusMenuController>();
    StatusMenuController* controller = m_menuController.get();
    QObject::connect(controller, &StatusMenuController::failedFilesCounted, controller,
                     [this](std::int64_t count) { showBadgeCount(count); });
    QObject::connect(controller->item(Tag::AboutCorvaneAgent), &QAction::triggered, controller,
                     [this] { onAboutCorvaneAgentClicked(); });
    QObject::connect(controller->item(Tag::Preferences), &QAction::triggered, controller,
                     [this] { OnPreferencesViewClick(); });
    controller->awakeFromNib();
    // Widgets must go before the application object does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { release(); });
}

void AgentStatusItem::showBadgeCount(std::int64_t count)
{
    setToolTip(count >= 1 ? bundleToolTip() + QStringLiteral(" - Pending Check-ins: ") + QString::number(count)
                          : bundleToolTip());
    // Logged as well, for a desktop without a status area to show the item;
    // a count the badge shows already is not told again.
    if (std::exchange(m_shownCount, count) == count)
        return;
    CORVANE_LOG(QStringLiteral("Pending check-ins badge - %1; tooltip: %2").arg(count).arg(m_toolTip), LogLevel::Info,
                QStringLiteral("MENULET:BADGE"));
}

void AgentStatusItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    if (m_statusItem)
        m_statusItem->setToolTip(toolTip);
}

QMenu* AgentStatusItem::statusMenu() const
{
    return m_menuController ? m_menuController->statusMenu() : nullptr;
}

AboutCorvaneAgent* AgentStatusItem::aboutAgentWindowController() const
{
    return m_aboutAgentWindowController;
}

void AgentStatusItem::onAboutCorvaneAgentClicked()
{
    showOnce(m_aboutAgentWindowController);
}

PreferencesViewController* AgentStatusItem::preferencesWindowController() const
{
    return m_preferencesWindowController;
}

void AgentStatusItem::OnPreferencesViewClick()
{
    showOnce(m_preferencesWindowController);
}

void AgentStatusItem::release()
{
    delete m_aboutAgentWindowController;
    delete m_preferencesWindowController;
    delete m_statusItem;
    m_menuController.reset();
}
