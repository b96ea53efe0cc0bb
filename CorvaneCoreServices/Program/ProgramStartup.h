#pragma once

#include "Program/ProgramDescription.h"

#include <functional>

class QCoreApplication;
class UrlReceiver;

// The one start-up routine of the suite's programs. A program's main() names
// the program and its delegate and hands over:
//     return ProgramStartup::run(argc, argv, program, delegate);
// Programs with windows start through WindowedProgramStartup instead.
class ProgramStartup {
public:
    ProgramStartup() = delete;

    // The whole life of a program without windows; gives its exit status.
    static int run(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate);

    // What the process needs before its application object is made; run() and
    // the windowed start-up call it.
    static void prepareProcess();

    // The same in an application object the caller made. `installWindowPorts`
    // runs after the framework's own ports, also in a start that only hands its
    // arguments to the running instance.
    static int runIn(QCoreApplication& application, const ProgramDescription& program, ProgramDelegate& delegate,
                     const std::function<void()>& installWindowPorts = {});

private:
    static void setIdentity(const ProgramDescription& program);
    static void installSessionPorts();
    static int runEventLoop(QCoreApplication& application, const ProgramDescription& program,
                            ProgramDelegate& delegate, UrlReceiver& receiver);
};
