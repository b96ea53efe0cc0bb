#pragma once

#include <QString>

// The two ways an item leaves the user's folders. In the user's freedesktop
// Trash an item lies in "files/" under a name of its own, with
// "info/<name>.trashinfo" telling where it came from and when it was deleted,
// so a file manager can put it back.
class Trash {
public:
    Trash() = delete;

    // Moves the item (a symbolic link itself, not its target) into the Trash,
    // under its own name or, when that is taken, "<stem>.<n>.<extension>".
    // The empty text on success, else what went wrong; on failure the item stays.
    static QString moveToTrash(const QString& path);
    // The same for an item that was moved aside first: it is named and
    // recorded as the item at `originalPath`, where a file manager puts it back.
    static QString moveToTrash(const QString& path, const QString& originalPath);

    // The other way out: removes the item for good (a folder with all it
    // holds). The empty text on success, else what went wrong.
    static QString deletePermanently(const QString& path);

    // One of the two, as the caller's setting says.
    static QString remove(const QString& path, bool permanently);
};
