#pragma once

#include <QString>

// Who the running program is. Each program's main() sets it before anything
// else runs; it stands in for the bundle's information dictionary, so an empty
// field means the program named none.
class ProgramIdentity {
public:
    ProgramIdentity() = delete;

    static void set(const QString& bundleIdentifier, const QString& bundleName, const QString& applicationName);
    // The short version ("1.2.3") and the build ("45") that the version labels show.
    static void setVersion(const QString& versionNumber, const QString& buildNumber);

    static QString bundleIdentifier();
    static QString bundleName();
    static QString applicationName();
    static QString versionNumber();
    static QString buildNumber();
};
