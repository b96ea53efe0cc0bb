#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

namespace WatcherPolling {

// What the test editor adds to the document when it saves on its own.
inline const QByteArray kEditorLine = "saved by the test editor\n";

// How the user ends the session with the editor.
enum class Ending {
    Quits,           // "close" ends the program
    ClosesAndRuns,   // "close" lets the document go; the program keeps running
    OnItsOwn,        // the editor saves and ends, or ends, without commands
    // The running instance the document was handed to closes its tab
    // ("close-tab"), runs on a while, and quits ("close").
    TabClosedThenQuits,
};

// What happens to the document while the process the desktop started lives.
enum class DuringLaunch {
    Nothing,
    InstanceSaves,       // the instance it handed the document to saves it
    SameBytesRewritten,  // another program writes the same bytes anew, by rename
};

// An editor as users have them, opened through the desktop by the watcher, and
// the saves the user makes with it, 6 s apart.
struct EditorRow {
    const char* name;
    const char* mode;  // of the program the desktop starts
    int saves;
    Ending ending;
    // The mode of the editor of the same program that runs already and takes
    // the document from the desktop's process; none where that process is the
    // editor. An instance that keeps nothing open shows the document only by
    // running, so the user is told that its end is the close.
    const char* instance = nullptr;
    DuringLaunch duringLaunch = DuringLaunch::Nothing;
};

inline void PrintTo(const EditorRow& row, std::ostream* out) { *out << row.name; }

// Whether the session with the editor changes the document: a new version, else a release alone.
inline bool editsDocument(const EditorRow& row)
{
    return row.saves > 0 || row.duringLaunch == DuringLaunch::InstanceSaves || QByteArray(row.mode) == "quick";
}

// The editor's close is learnt from:
inline const EditorRow kEditors[] = {
    // the program's end: a save's descriptor, held only while it writes, is no sign of the editor's;
    {"WritesPartPausesAndWritesTheRest", "pausing:1500", 5, Ending::Quits},
    {"WritesPartPausesLongAndWritesTheRest", "pausing:3000", 5, Ending::Quits},
    {"WritesAtOnceAndKeepsTheDescriptorAMoment", "lingering:1200", 3, Ending::Quits},
    {"WritesAtOnceAndKeepsTheDescriptorLonger", "lingering:2500", 3, Ending::Quits},
    {"ReadsSlowlyAtItsStartThenKeepsNothing", "reading:2500", 3, Ending::Quits},
    {"SavesByRenameAndKeepsNothingOpen", "rename", 3, Ending::Quits},
    // the end of the process the desktop started, once the launcher's life has
    // passed without another process of its program taking the document;
    {"SavesOnceAndQuitsWithinASecond", "quick", 0, Ending::OnItsOwn},
    {"GlancedAtAndClosedWithinASecond", "glance", 0, Ending::OnItsOwn},
    // the descriptor or the lock file let go, the program running on;
    {"KeepsTheDescriptorFromOpenToClose", "hold", 3, Ending::ClosesAndRuns},
    {"KeepsALockFile", "lockfile", 3, Ending::ClosesAndRuns},
    // the end of the instance that took the document, which is told to the user.
    {"HandsToARunningInstanceThatKeepsNothingOpen", "launcher", 3, Ending::TabClosedThenQuits, "rename"},
    {"HandsToAnInstanceThatSavesWhileTheLauncherLives", "launcher:4000", 2, Ending::TabClosedThenQuits, "rename",
     DuringLaunch::InstanceSaves},
    {"HandsOverWhileAnotherProgramRewritesTheSameBytes", "launcher:4000", 2, Ending::TabClosedThenQuits, "rename",
     DuringLaunch::SameBytesRewritten},
};

}  // namespace WatcherPolling
