#pragma once

#include "Program/ProgramDescription.h"

class QApplication;

// The start-up routine of the programs with windows: the one of
// ProgramStartup, in a QApplication, with the framework's windows installed
// (alerts, the folder chooser, the sign-in windows). The sign-in windows are
// web views, so the web engine's environment is prepared for every such program.
//     return WindowedProgramStartup::run(argc, argv, program, delegate);
// A program whose application object is of a class of its own names it:
//     return WindowedProgramStartup::runWith<TheApplication>(argc, argv, program, delegate);
class WindowedProgramStartup {
public:
    WindowedProgramStartup() = delete;

    static int run(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate);

    // The same in an application object of the program's own class, a QApplication
    // made from `argc` and `argv`.
    template <typename Application>
    static int runWith(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate)
    {
        prepareEnvironment();
        Application application(argc, argv);
        return runIn(application, program, delegate);
    }

private:
    static void prepareEnvironment();
    static int runIn(QApplication& application, const ProgramDescription& program, ProgramDelegate& delegate);
    // The Qt presenters of the framework's ports; needs the QApplication.
    static void installWindowPorts();
};
