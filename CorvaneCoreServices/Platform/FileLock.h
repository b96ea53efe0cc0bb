#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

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
    // The lock when it comes free within `limit`, else none: for a caller that
    // must not hang behind a holder that stopped (a program halted in a debugger
    // or by the job control of its terminal keeps its lock).
    static std::unique_ptr<FileLock> takeWithin(const QString& lockFilePath, std::chrono::milliseconds limit,
                                                mode_t mode = 0600);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or locked.
    bool held() const;

private:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Waits for the lock until `deadline`; without one, for as long as it takes.
    FileLock(const QString& lockFilePath, mode_t mode, Deadline deadline);
    static std::unique_ptr<FileLock> heldOrNone(std::unique_ptr<FileLock> lock);

    int m_fd = -1;
};
