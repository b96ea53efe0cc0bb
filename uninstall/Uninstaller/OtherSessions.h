#pragma once

#include <QString>

// Whether a program of the suite runs in another session than the
// uninstaller's: for another user, or for this user in another login session
// as logind counts them (where there is no logind, only other users count).
// Other users' processes show their command line but not their executable,
// so a process counts when it was started by the program's installed path,
// or by its bare file name.
namespace OtherSessions {

bool runsElsewhere(const QString& executable);

}  // namespace OtherSessions
