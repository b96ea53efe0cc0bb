#pragma once

#include <QString>

#include <functional>
#include <memory>

class StatusMenu;

// The controller of one of the agent's windows, as the window registry keeps it.
class AgentWindow {
public:
    virtual ~AgentWindow() = default;

    // Orders the window out, shows it and orders it to the front.
    virtual void showWindow() = 0;
    // Calls `then` once none of the window's own code runs any more, at once
    // when none does: that code may be running a file dialog or an alert,
    // whose event loop must not see the window go.
    virtual void whenNotInUse(std::function<void()> then) { then(); }
    // The check-in list learns of the status menu; other windows need not.
    virtual void setMenuBarController([[maybe_unused]] StatusMenu* menuController) {}
};

// The agent's windows on the desktop: made by their identifiers
// ("NewCheckInDocuments", "CheckOutDocumentsCacheWindowController"), and the
// agent brought to the front. The program installs them.
class AgentWindows {
public:
    virtual ~AgentWindows() = default;

    // None when no window has that identifier.
    virtual std::unique_ptr<AgentWindow> instantiateController(const QString& identifier) = 0;
    // Brings the agent's windows before those of other programs.
    virtual void activateIgnoringOtherApps() = 0;
};
