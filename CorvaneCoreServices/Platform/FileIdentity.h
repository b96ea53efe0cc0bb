#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include <sys/stat.h>

// Which file a path names and the state its content is in, as the file system
// tells it: a save that writes in place changes the size or the times, one that
// renames a new file over the old one changes the inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{};

    // None when the path names nothing or no regular file (links are followed).
    static std::optional<FileIdentity> of(const QString& path);
    static std::optional<FileIdentity> ofDescriptor(int descriptor);
    static FileIdentity from(const struct stat& status);

    // The same file with its content in the same state.
    bool operator==(const FileIdentity& other) const;
    // The same inode: a rename keeps it, and changes only its change time.
    bool isSameFile(const FileIdentity& other) const;
    // The same inode with the same size and modification time.
    bool hasSameContentState(const FileIdentity& other) const;

    QDateTime modificationDate() const;

    // Whether the last change lies before the current tick of the clock the
    // file system stamps changes with. That clock ticks coarsely, so a write in
    // the tick of the last one can leave both times as they were; only once the
    // tick has passed does every later write show.
    bool isSettled() const;
    // Waits, a few ticks at most, until the file at `path` is settled; its identity then, else none.
    static std::optional<FileIdentity> settled(const QString& path);
};
