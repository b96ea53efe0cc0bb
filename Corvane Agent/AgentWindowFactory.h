#pragma once

#include "AgentWindows.h"

// Makes the agent's windows by their identifiers. A window made here goes
// with the controller the registry keeps, or when the application quits,
// whichever comes first.
class AgentWindowFactory : public AgentWindows {
public:
    std::unique_ptr<AgentWindow> instantiateController(const QString& identifier) override;
    void activateIgnoringOtherApps() override;
};
