#pragma once

#include <QString>

namespace WebShellProgramTest {

// Asks the X window to close, as a window manager does when the user presses
// its close button; false when the display cannot be reached.
bool requestClose(const QString& windowId);

}  // namespace WebShellProgramTest
