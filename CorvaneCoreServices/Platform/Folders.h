#pragma once

#include <QString>

// Where the suite keeps its files. The user domain lies under $HOME with the
// macOS layout kept; the local domain lies under a system root that is "/"
// unless CORVANE_SYSTEM_ROOT moves it. Every path is worked out afresh on each
// call, so a changed environment (a test's home) applies at once.
class Folders {
public:
    Folders() = delete;

    static QString home();
    static QString systemRoot();
    // An absolute path of the local domain, placed under the system root.
    static QString systemPath(const QString& absolutePath);

    static QString userLibrary();
    static QString userApplicationSupport();
    static QString userLogs();
    static QString userPreferences();
    static QString documents();
    // The desktop's Downloads folder (the user's XDG "DOWNLOAD" folder), ~/Downloads when none is named.
    static QString downloads();
    static QString desktop();

    static QString localLibrary();
    static QString localApplicationSupport();
    // "/Library/Application Support/Corvane", the product's folder of the local domain.
    static QString productSupport();
    // "/Library/Application Support/Corvane/Script", where the installed scripts lie.
    static QString scriptFolder();
    // "/Applications/Corvane".
    static QString productApplications();

    // The freedesktop Trash of the home: its "files" and "info" folders.
    static QString trash();
    static QString trashFiles();
    static QString trashInfo();
};
