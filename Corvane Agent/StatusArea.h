#pragma once

#include <cstdint>

// The desktop's status area, where the agent keeps its item and the menu of
// its commands. The program installs the desktop's; the agent runs on
// without one.
class StatusArea {
public:
    virtual ~StatusArea() = default;

    // Puts the agent's item in the status area; false when the desktop has none.
    virtual bool showStatusItem() = 0;
    // The number of failed check-ins, which the item shows as the agent's badge.
    virtual void showBadgeCount([[maybe_unused]] std::int64_t count) {}
};
