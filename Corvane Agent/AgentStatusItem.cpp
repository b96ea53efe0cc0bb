#include "AgentStatusItem.h"

#include "AboutCorvaneAgent.h"
#include "AppDelegate.h"
#include "BundleInformation.h"

#include "Platform/ApplicationTerminator.h"
#include "Session/Global.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

namespace {

constexpr int kAboutTag = 13;
constexpr int kQuitTag = 15;
const QString kBadgeTag = QStringLiteral("MENULET:BADGE");

}  // namespace

AgentStatusItem::~AgentStatusItem()
{
    release();
}

bool AgentStatusItem::showStatusItem()
{
    createMenu();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_statusItem = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), qApp);
    m_statusItem->setToolTip(toolTip());
    m_statusItem->setContextMenu(m_statusMenu);
    m_statusItem->show();
    return true;
}

void AgentStatusItem::showBadgeCount(std::int64_t count)
{
    m_badgeCount = count;
    if (m_statusItem)
        m_statusItem->setToolTip(toolTip());
    CORVANE_LOG(QStringLiteral("Pending check-ins badge - %1; tooltip: %2").arg(count).arg(toolTip()),
                LogLevel::Info, kBadgeTag);
}

QString AgentStatusItem::toolTip() const
{
    QString text = BundleInformation::updateBundleName() + ' ' + BundleInformation::versionNumber() +
                   QStringLiteral(" (") + BundleInformation::buildNumber() + ')';
    if (m_badgeCount == 1)
        text += QStringLiteral(" - 1 pending check-in");
    else if (m_badgeCount > 1)
        text += QStringLiteral(" - %1 pending check-ins").arg(m_badgeCount);
    return text;
}

// The menu is the same with or without a status area to show it in.
void AgentStatusItem::createMenu()
{
    m_statusMenu = new QMenu;
    QAction* about = m_statusMenu->addAction(QStringLiteral("About ") + BundleInformation::appName());
    about->setData(kAboutTag);
    QObject::connect(about, &QAction::triggered, m_statusMenu, [this] { onAboutCorvaneAgentClicked(); });
    m_statusMenu->addSeparator();
    QAction* quit = m_statusMenu->addAction(QStringLiteral("Quit"));
    quit->setData(kQuitTag);
    QObject::connect(quit, &QAction::triggered, m_statusMenu, [] { ApplicationTerminator::requestTermination(); });
    // Widgets must go before the application object does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { release(); });
}

QMenu* AgentStatusItem::statusMenu() const
{
    return m_statusMenu;
}

AboutCorvaneAgent* AgentStatusItem::aboutAgentWindowController() const
{
    return m_aboutAgentWindowController;
}

void AgentStatusItem::onAboutCorvaneAgentClicked()
{
    if (!m_aboutAgentWindowController) {
        m_aboutAgentWindowController = new AboutCorvaneAgent;
        m_aboutAgentWindowController->setAttribute(Qt::WA_DeleteOnClose);
        if (AppDelegate* delegate = AppDelegate::applicationDelegate())
            delegate->setOpenMenuItems(delegate->OpenMenuItems() + 1);
    }
    m_aboutAgentWindowController->show();
}

void AgentStatusItem::release()
{
    delete m_aboutAgentWindowController;
    delete m_statusItem;
    delete m_statusMenu;
}
