#pragma once

#include "StatusArea.h"

#include <QPointer>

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

    // The menu's items carry their tags as data: 13 About, 15 Quit.
    QMenu* statusMenu() const;
    // Opens the About window, or raises the one that is open.
    void onAboutCorvaneAgentClicked();
    AboutCorvaneAgent* aboutAgentWindowController() const;

private:
    void createMenu();
    void release();

    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_statusMenu;
    QPointer<AboutCorvaneAgent> m_aboutAgentWindowController;
};
