#pragma once

#include <QString>

// Names that arrive from the server or from a link become one entry of a
// folder only through here: no "/" and no NUL can reach the path, and no name
// can be "." or "..", so the path never leaves its folder.
class SafeFileName {
public:
    SafeFileName() = delete;

    // The name with every "/" and NUL replaced by "_"; "." and ".." become
    // "_" and "__". Any other name, the empty one included, stays as it is.
    static QString of(const QString& name);

    // The path of the entry `name` (made safe as above) directly inside
    // `folder`; an empty name gives the entry "_".
    static QString pathIn(const QString& folder, const QString& name);
};
