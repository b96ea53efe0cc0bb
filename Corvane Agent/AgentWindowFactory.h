#pragma once

#include "AgentWindows.h"

// The agent's windows on the desktop, made by their identifiers. Each list
// window goes with the controller the registry keeps, or when the application
// quits, whichever comes first.
class AgentWindowFactory : public AgentWindows {
public:
    std::unique_ptr<AgentWindow> instantiateController(const QString& identifier) override;
    void activateIgnoringOtherApps() override;
};
