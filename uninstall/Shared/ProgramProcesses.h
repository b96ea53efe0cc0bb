#pragma once

#include <QString>

#include <sys/types.h>

#include <chrono>

// Ends the processes that one user runs from one executable, found in /proc by
// the executable they run (also when it was replaced or removed since), never
// by a name that any program may give itself.
namespace ProgramProcesses {

struct Ending {
    int found = 0;
    // Still running when the wait ended.
    int remaining = 0;
};

// Asks each such process to end (SIGTERM) and waits up to `deadline` for them.
Ending terminate(const QString& executable, uid_t uid, std::chrono::milliseconds deadline);
// How many such processes run.
int count(const QString& executable, uid_t uid);

}  // namespace ProgramProcesses
