#pragma once

#include <QByteArray>

#include <ostream>

namespace WatcherPolling {

// What the test editor adds to the document when it saves on its own.
inline const QByteArray kEditorLine = "saved by the test editor\n";

// How the user ends the session with the editor.
enum class Ending {
    Quits,           // "close" ends the program
    ClosesAndRuns,   // "close" lets the document go; the program keeps running
    OnItsOwn,        // the editor saves and ends without commands
};

// An editor as users have them, opened through the desktop by the watcher, and
// the saves the user makes with it, 6 s apart.
struct EditorRow {
    const char* name;
    const char* mode;
    int saves;
    Ending ending;
};

inline void PrintTo(const EditorRow& row, std::ostream* out) { *out << row.name; }

inline const EditorRow kEditors[] = {
    {"WritesPartPausesAndWritesTheRest", "pausing:1500", 5, Ending::Quits},
    {"WritesPartPausesLongAndWritesTheRest", "pausing:3000", 5, Ending::Quits},
    {"WritesAtOnceAndKeepsTheDescriptorAMoment", "lingering:1200", 3, Ending::Quits},
    {"WritesAtOnceAndKeepsTheDescriptorLonger", "lingering:2500", 3, Ending::Quits},
    {"ReadsSlowlyAtItsStartThenKeepsNothing", "reading:2500", 3, Ending::Quits},
    {"SavesOnceAndQuitsWithinASecond", "quick", 0, Ending::OnItsOwn},
    {"SavesByRenameAndKeepsNothingOpen", "rename", 3, Ending::Quits},
    {"KeepsTheDescriptorFromOpenToClose", "hold", 3, Ending::ClosesAndRuns},
    {"KeepsALockFile", "lockfile", 3, Ending::ClosesAndRuns},
};

}  // namespace WatcherPolling
