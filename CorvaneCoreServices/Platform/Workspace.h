#pragma once

#include <QString>

#include <optional>

// Opens documents in the application the desktop sets as default for their
// type. One editor per document: a document that is still open in an editor
// started here, held open by one of the user's processes, or marked by an
// office lock file is not opened a second time, since two editors would save
// over each other.
class Workspace {
public:
    Workspace() = delete;

    // A process told apart from a later one that reuses its id.
    struct Process {
        qint64 pid = 0;
        quint64 startTime = 0;  // clock ticks after boot; 0 when unknown
    };

    struct OpenResult {
        // The editor that has the document: the one started now, or the one
        // that had it already. A pid of 0 is an editor that cannot be named.
        std::optional<Process> process;
        bool wasAlreadyOpen = false;
        QString error;  // set when nothing has the document
        QString applicationName;  // of the application started now, as the desktop shows it
        // The program the application's desktop entry runs, as its executable's real path: a process that
        // the started one hands the document to runs it too. Empty when it cannot be told.
        QString program;
    };

    static OpenResult openFile(const QString& path);
};
