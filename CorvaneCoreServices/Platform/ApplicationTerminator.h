#pragma once

#include <memory>

// Ends the running program the way its user interface would: the program's
// will-terminate step runs, then the process exits. Each program installs one
// at start-up; a library caller without one goes on running.
class ApplicationTerminator {
public:
    virtual ~ApplicationTerminator() = default;

    // Called from any thread; an implementation hands the request to the main thread.
    virtual void terminate() = 0;

    static void install(std::shared_ptr<ApplicationTerminator> terminator);
    static std::shared_ptr<ApplicationTerminator> installed();

    // Passes the request to the installed terminator; false when none is installed.
    static bool requestTermination();
};
