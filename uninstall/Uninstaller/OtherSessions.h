#pragma once

#include <QString>

// Whether a program of the suite runs in another session than the
// uninstaller's: for another user, or for this user in another login session
// as logind counts them (where there is no logind, only other users count).
// A process counts by the executable it runs: its own user's by the file
// itself; another user's, whose executable is hidden, by the name the kernel
// gives it from that file together with the command line that started it
// from the installed path, never by the command line alone, which its starter
// chose, nor by a bare name, which any program of that name has.
namespace OtherSessions {

bool runsElsewhere(const QString& executable);

}  // namespace OtherSessions
