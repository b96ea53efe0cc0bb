#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The desktop's file manager in the place of the workspace's file viewer,
// reached through org.freedesktop.FileManager1 on the session bus, which every
// common Linux file manager serves.
class FileViewer {
public:
    FileViewer() = delete;

    // Opens the folder of each item in a file-manager window with the item
    // selected. False when no file manager took the request (none on the bus,
    // or none answered in time); `problem` then says why, for the log.
    static bool activateFileViewerSelecting(const QList<QUrl>& urls, QString* problem = nullptr);
};
