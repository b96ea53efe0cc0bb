#include "AgentStatusItem.h"

#include "AboutCorvaneAgent.h"
#include "AgentImages.h"
#include "AppDelegate.h"
#include "BundleInformation.h"
#include "PreferencesViewController.h"
#include "StatusAreaWatch.h"
#include "StatusMenuController.h"

#include "Session/Global.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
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

// A window a command opens is made, and counted among the agent's open windows,
// once until it closes; a window already open comes to the front.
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
    field->raise();
    field->activateWindow();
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
    m_statusArea = std::make_unique<StatusAreaWatch>();
    QObject::connect(m_statusArea.get(), &StatusAreaWatch::appeared, m_statusArea.get(), [this] {
        if (!m_statusItem && showItem())
            CORVANE_LOG(QStringLiteral("A status area has appeared: the agent shows its status item"),
                        LogLevel::Info, QStringLiteral("MENULET"));
    });
    return m_statusArea->start() && showItem();
}

bool AgentStatusItem::showItem()
{
    if (m_statusItem)
        return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_statusItem = new QSystemTrayIcon(AgentImages::statusItemIcon(), qApp);
    m_statusItem->setToolTip(m_toolTip);
    m_statusItem->setContextMenu(statusMenu());
    // A left click opens the menu as a right click does: the item has no other use.
    QObject::connect(m_statusItem, &QSystemTrayIcon::activated, m_statusItem,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             statusMenu()->popup(QCursor::pos());
                     });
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

// Each setting of the item's tooltip tells the desktop that it changed, and the
// count is shown anew after every pass of the watcher's retries: only a text
// that differs is set.
void AgentStatusItem::setToolTip(const QString& toolTip)
{
    if (std::exchange(m_toolTip, toolTip) == toolTip)
        return;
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
    m_statusArea.reset();
    delete m_aboutAgentWindowController;
    delete m_preferencesWindowController;
    delete m_statusItem;
    m_menuController.reset();
}
