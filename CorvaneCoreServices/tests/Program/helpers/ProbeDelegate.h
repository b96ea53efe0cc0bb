#pragma once

#include "Program/ProgramDescription.h"

// A program of the suite in miniature, for the start-up tests. It prints what
// happens to it on standard output, one line each:
//     took <launch argument>          (before the launch ends)
//     launched <application version> <build number>
//     opened <URL or file>
//     sent by a client                (after "opened", for what a client sent directly)
//     put the end off                 (and, a moment later, finishing)
//     will-terminate main|worker
// URLs steer it: "probe:quit" ends its event loop, "probe:terminate-from-worker"
// asks for the program's end from a thread of its own, "probe:hand-off" stops
// it taking URLs. Launch arguments that begin with "probe:at-launch" it takes
// before its launch ends. It runs once per user unless CORVANE_PROBE_MANY is
// set, asks to end as soon as it has launched when CORVANE_PROBE_END_AT_LAUNCH
// is set, and puts each request to end off for a moment of work when
// CORVANE_PROBE_DEFER_END is set.
class ProbeDelegate : public ProgramDelegate {
public:
    static ProgramDescription program();

    QStringList applicationWillFinishLaunching(const QStringList& launchArguments) override;
    void applicationDidFinishLaunching() override;
    void open(const QString& urlOrFile) override;
    void openFrom(const QString& urlOrFile, UrlSource source) override;
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
};
