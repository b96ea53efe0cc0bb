#pragma once

#include "UI/EditingShortcutApplication.h"

// The agent's application object: the editing shortcuts reach the focused
// control of any of its windows.
class CorvaneAgentApplication : public EditingShortcutApplication {
    Q_OBJECT
public:
    using EditingShortcutApplication::EditingShortcutApplication;
};
