#pragma once

#include "Program/ProgramDescription.h"

// A program of the suite in miniature, for the start-up tests. It prints what
// happens to it on standard output, one line each:
//     launched <application version> <build number>
//     opened <URL or file>
//     will-terminate main|worker
// URLs steer it: "probe:quit" ends its event loop, "probe:terminate-from-worker"
// asks for the program's end from a thread of its own, "probe:hand-off" stops
// it taking URLs. It runs once per user unless CORVANE_PROBE_MANY is set, and
// asks to end as soon as it has launched when CORVANE_PROBE_END_AT_LAUNCH is set.
class ProbeDelegate : public ProgramDelegate {
public:
    static ProgramDescription program();

    void applicationDidFinishLaunching() override;
    void open(const QString& urlOrFile) override;
    void applicationWillTerminate() override;
};
