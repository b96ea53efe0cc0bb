#pragma once

#include <QString>

// The commands of the status menu as a pending user action: the command to run
// once a browser sign-in has completed. The numbers are the action's own, not
// the menu items' tags.
enum class MacMenuItem {
    NetworkActivityIndicator = 1,
    NetworkErrorDescription = 2,
    OpenCorvaneVell = 4,
    OpenDocument = 5,
    UploadDocument = 6,
    ResolveConflict = 7,
    ShowCacheData = 8,
    StartWatcher = 10,
    StopWatcher = 11,
    Preferences = 12,
    CheckforUpdates = 13,
    Help = 14,
    AboutCorvaneAgent = 15,
    LogOut = 16,
    Quit = 17,
    None = 18,
};

// The action's name, as the log writes it.
QString caseName(MacMenuItem item);

// What the agent's other parts ask of its status menu controller.
class StatusMenu {
public:
    virtual ~StatusMenu() = default;

    virtual MacMenuItem userAction() const = 0;
    virtual void setUserAction(MacMenuItem action) = 0;
    // Runs the pending user action and puts None back.
    virtual void performAction() = 0;
};
