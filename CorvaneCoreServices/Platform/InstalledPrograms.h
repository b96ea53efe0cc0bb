#pragma once

#include <QString>

// The suite's programs are installed executables, not application bundles:
// a bundle identifier resolves to <program folder>/<executable>. The program
// folder is <system root>/opt/corvane/bin unless CORVANE_APP_DIR names another,
// so a test can put a recording stand-in in a program's place.
class InstalledPrograms {
public:
    InstalledPrograms() = delete;

    static QString programFolder();
    // The executable's file name for a bundle identifier of the suite (letter
    // case ignored); empty for any other identifier.
    static QString executableName(const QString& bundleIdentifier);
    // The executable's file name for a program title of the suite ("Corvane
    // Agent"), matched exactly; empty for any other text.
    static QString executableNameForTitle(const QString& title);
    // The full path, whether or not the program is installed; empty when unknown.
    static QString executablePath(const QString& bundleIdentifier);
    static bool isInstalled(const QString& bundleIdentifier);
    // Where the files installed with a program lie, its bundle's resources:
    // <system root>/opt/corvane/share/<executable>; empty when unknown.
    static QString resourceFolder(const QString& bundleIdentifier);
};
