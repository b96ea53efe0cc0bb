#pragma once

#include <QString>

// The user's own folder for sockets and temporary copies: under
// $XDG_RUNTIME_DIR, else ~/.cache, never the shared /tmp. It is made with mode
// 0700 and is trusted only while it is a real folder (not a symbolic link)
// owned by this user with no access for others.
class PrivateFolder {
public:
    PrivateFolder() = delete;

    static QString path();
    // Creates the folder when missing and checks it; empty when it cannot be trusted.
    static QString ensure();
    // A folder of that name in it, made with mode 0700 when missing and checked
    // the same way; empty when either cannot be trusted.
    static QString ensureSubfolder(const QString& name);
    // Whether `path` is a real folder (no symbolic link), owned by this user, with
    // no access for others; `isFolder` false checks a real file the same way.
    static bool isTrusted(const QString& path, bool isFolder = true);
};
