#pragma once

#include "StatusArea.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class AboutCorvaneAgent;
class QMenu;
class QSystemTrayIcon;

// The agent's item in the desktop's status area (a StatusNotifierItem or a
// tray icon) with its menu. Made before the application object exists; its
// windows go when the event loop ends, before the application object.
class AgentStatusItem : public StatusArea {
public:
    AgentStatusItem() = default;
    ~AgentStatusItem() override;
    AgentStatusItem(const AgentStatusItem&) = delete;
    AgentStatusItem& operator=(const AgentStatusItem&) = delete;

    bool showStatusItem() override;
    // The count of pending check-ins goes into the item's tooltip, which names
    // them after the agent's name and version; a count of 0 names none.
    void showBadgeCount(std::int64_t count) override;
    QString toolTip() const;

    // The menu's items carry their tags as data: 13 About, 15 Quit.
    QMenu* statusMenu() const;
    // Opens the About window, or raises the one that is open.
    void onAboutCorvaneAgentClicked();
    AboutCorvaneAgent* aboutAgentWindowController() const;

private:
    void createMenu();
    void release();

    std::int64_t m_badgeCount = 0;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_statusMenu;
    QPointer<AboutCorvaneAgent> m_aboutAgentWindowController;
};
