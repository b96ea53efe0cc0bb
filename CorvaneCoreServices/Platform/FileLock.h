#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

// An exclusive advisory lock (flock) on a lock file, held from construction
// until destruction, for a read-modify-write that other processes of the user
// also do. The lock file is created with `mode` when missing and is left in
// place: removing it would let two writers lock different files.
class FileLock {
public:
    explicit FileLock(const QString& lockFilePath, mode_t mode = 0600);
    // The lock when it is free at once, else none: for a lock held for a
    // program's life, where waiting would mean waiting for the other to end.
    static std::unique_ptr<FileLock> tryToTake(const QString& lockFilePath, mode_t mode = 0600);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or locked.
    bool held() const;

private:
    enum class Waiting { Block, Never };
    FileLock(const QString& lockFilePath, mode_t mode, Waiting waiting);

    int m_fd = -1;
};
