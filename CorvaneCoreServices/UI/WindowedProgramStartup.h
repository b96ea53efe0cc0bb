#pragma once

#include "Program/ProgramDescription.h"

// The start-up routine of the programs with windows: the one of
// ProgramStartup, in a QApplication, with the framework's windows installed
// (alerts, the folder chooser, the sign-in windows). The sign-in windows are
// web views, so the web engine's environment is prepared for every such program.
//     return WindowedProgramStartup::run(argc, argv, program, delegate);
class WindowedProgramStartup {
public:
    WindowedProgramStartup() = delete;

    static int run(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate);

private:
    // The Qt presenters of the framework's ports; needs the QApplication.
    static void installWindowPorts();
};
