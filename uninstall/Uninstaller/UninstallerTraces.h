#pragma once

#include <QString>
#include <QStringList>

// What the uninstaller writes for itself in the user's private folder: its log
// folder, its channel's socket and lock file, and the running-programs
// registry it enters. After a removal that completed they go as well, with the
// lock files that the suite's sign-in left there: the log
// names the user's documents and paths, and nothing of a removed suite may stay
// in the home (the private folder lies there without a runtime folder).
namespace UninstallerTraces {

// The log folder's name in the private folder.
QString logFolderName();
// The folders above the private folder that the home lacks (~/.cache without
// a runtime folder), deepest first: asked before the program's start makes them.
QStringList missingAboveThePrivateFolder();
// Removes them, and the registry, the private folder and of the folders
// `madeAbove` it those that the start made, where nothing else is in them;
// called once the program's channel and registry entry are given up.
void remove(const QString& bundleIdentifier, const QStringList& madeAbove);

}  // namespace UninstallerTraces
