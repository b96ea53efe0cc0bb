#pragma once

#include <QString>

#include <sys/types.h>

// The modes of the suite's own folders and files: the logs, the checkout
// folder with its documents, side files and backups, the shared suites. They
// hold the user's documents and server replies with user names, so they are
// the user's alone.
class OwnFiles {
public:
    OwnFiles() = delete;

    static constexpr mode_t FolderMode = 0700;
    static constexpr mode_t FileMode = 0600;
    static constexpr mode_t ReadOnlyFileMode = 0400;

    // Creates the folder and every missing folder above it with FolderMode; a
    // folder that exists keeps its mode. False when the folder is not there afterwards.
    static bool makeFolder(const QString& path);
};
