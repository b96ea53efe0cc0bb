#pragma once

#include "AgentWindows.h"

// The agent's windows on the desktop, made by their identifiers.
class AgentWindowFactory : public AgentWindows {
public:
    std::unique_ptr<AgentWindow> instantiateController(const QString& identifier) override;
    void activateIgnoringOtherApps() override;
};
