#pragma once

#include "UI/EditingShortcutApplication.h"

// The application object of the integration application: the editing
// shortcuts reach the focused control of any of its windows.
class CorvaneApplicationIntegration : public EditingShortcutApplication {
    Q_OBJECT
public:
    using EditingShortcutApplication::EditingShortcutApplication;
};
