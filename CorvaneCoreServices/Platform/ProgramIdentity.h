#pragma once

#include <QString>

// Who the running program is. Each program's main() sets it before anything
// else runs; it stands in for the bundle's information dictionary, so an empty
// field means the program named none.
class ProgramIdentity {
public:
    ProgramIdentity() = delete;

    static void set(const QString& bundleIdentifier, const QString& bundleName, const QString& applicationName);

    static QString bundleIdentifier();
    static QString bundleName();
    static QString applicationName();
};
