#pragma once

#include "Platform/FileIdentity.h"

#include <QList>
#include <QString>

// Removes a user's file only while it is the one the caller knows: a save that
// lands first, written in place or renamed over the file, keeps it where it is.
// The file is first renamed aside within its folder and checked there, so a
// save that lands during the removal finds the path free and stays too; a
// file that a program holds open for writing stays as well.
namespace GuardedRemoval {

enum class Outcome {
    Removed,
    // Not the file the caller knows (or no file at all): left in place.
    Changed,
    // It could not be removed and stays where it was.
    Failed,
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QString error;  // with Failed
};

// Moves the file to the Trash, or deletes it with `permanently`, when it still has `expected`.
Result remove(const QString& path, const FileIdentity& expected, bool permanently);

// A file that a removal left aside when its program ended in the middle of it, and the path it came from.
struct Leftover {
    QString aside;
    QString path;
};
// The leftovers in the folder: files set aside by a process that is gone (or whose id now names a process
// started since). A removal under way in a running program is none.
QList<Leftover> leftovers(const QString& folder);

enum class PutAway {
    Trashed,
    PutBack,
    // Its path is taken (a later save): it stays where it is.
    Kept,
    Failed,
};
struct PutAwayResult {
    PutAway outcome = PutAway::Failed;
    QString error;  // with Failed
};
// A leftover whose bytes are safe elsewhere (`held`) finishes its removal: to the Trash, recorded as the file
// at its path, or for good with `permanently`. Any other goes back to its path where that is free.
PutAwayResult putAway(const Leftover& leftover, bool held, bool permanently);

}  // namespace GuardedRemoval
