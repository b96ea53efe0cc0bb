#pragma once

#include "Platform/FileIdentity.h"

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

}  // namespace GuardedRemoval
