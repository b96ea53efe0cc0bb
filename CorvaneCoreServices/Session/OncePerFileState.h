#pragma once

#include <QString>

// Lets a warning about a file reach the user once for each state of the file,
// so code that meets the same broken file again and again does not flood the
// user with alerts. A rewrite, a replacement or a change of the file's mode
// makes a new state, which may warn again.
class OncePerFileState {
public:
    OncePerFileState() = delete;

    // True the first time the process asks for the file as it now is.
    static bool first(const QString& path);

    // The file as it now is: its path, identity, size, modification time and mode.
    static QString stateOf(const QString& path);
};
