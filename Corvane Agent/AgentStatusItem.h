#pragma once

#include "StatusArea.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AboutCorvaneAgent;
class PreferencesViewController;
class QMenu;
class QSystemTrayIcon;
class StatusAreaWatch;
class StatusMenuController;

// The agent's item in the desktop's status area (a StatusNotifierItem or a
// tray icon) with the status menu. Made before the application object exists;
// its windows go when the event loop ends, before the application object.
class AgentStatusItem : public StatusArea {
public:
    AgentStatusItem();
    ~AgentStatusItem() override;
    AgentStatusItem(const AgentStatusItem&) = delete;
    AgentStatusItem& operator=(const AgentStatusItem&) = delete;

    // Makes the status menu, and the item where the desktop has a status area;
    // one that appears later (a panel that starts after the agent) gets the item then.
    bool showStatusItem() override;
    // The tooltip tells the number of failed check-ins beside the bundle's name and version.
    void showBadgeCount(std::int64_t count) override;

    QMenu* statusMenu() const;
    StatusMenuController* menuController() const { return m_menuController.get(); }
    // What the item shows when the pointer rests on it.
    QString toolTip() const { return m_toolTip; }

    // Opens the About window, or raises the one that is open.
    void onAboutCorvaneAgentClicked();
    AboutCorvaneAgent* aboutAgentWindowController() const;
    // Opens the preferences window, or raises the one that is open.
    void OnPreferencesViewClick();
    PreferencesViewController* preferencesWindowController() const;

private:
    void createMenu();
    // The item in the status area; false when Qt finds none.
    bool showItem();
    void setToolTip(const QString& toolTip);
    void release();

    std::unique_ptr<StatusMenuController> m_menuController;
    std::unique_ptr<StatusAreaWatch> m_statusArea;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<AboutCorvaneAgent> m_aboutAgentWindowController;
    QPointer<PreferencesViewController> m_preferencesWindowController;
    QString m_toolTip;
    std::optional<std::int64_t> m_shownCount;
};
