#pragma once

#include <QString>

// The suite's programs that run in the user's session. The uninstaller quits
// them as the user before the removal takes them, and starts them again as
// the user when it rolls back: the helper runs as root, and a program that it
// started would run as root, outside the user's session.
namespace UserPrograms {

struct Outcome {
    bool succeeded = true;
    QString message;
    // How many processes there were to quit.
    int found = 0;
};

// Asks this user's processes of the installed program to end, and waits a
// little for them.
Outcome quit(const QString& executable);
// Whether this user runs the installed program.
bool runs(const QString& executable);
// Starts the installed program for this user; nothing when it is not installed.
Outcome start(const QString& executable);

}  // namespace UserPrograms
