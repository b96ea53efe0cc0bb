#pragma once

#include "Launch/LaunchArguments.h"

#include <QMap>
#include <QString>

#include <optional>

// What the application's launch left for the parts that carry its one action
// out: the launch arguments, the launch query parameters and the folder a
// download link writes into. Process-wide; the program's main() sets it once,
// tests set it directly. Any thread may read and write it.
class LaunchContext {
public:
    LaunchContext() = delete;

    static void setLaunchArguments(const LaunchArguments& launch);
    // The arguments as the launch modes read them (a link taken out).
    static QStringList arguments();
    static QString openURL();

    // The launch query parameters. Nothing fills them in this application, so
    // the launch modes never take a mode from them.
    static QMap<QString, QString> getOutputParameters();

    // The folder chosen for a download link. Absent while there is no
    // application delegate (a program other than the application); the empty
    // text when no folder was chosen.
    static std::optional<QString> selectedDirectoryforDocumentDownload();
    static void setSelectedDirectoryforDocumentDownload(const std::optional<QString>& folder);
};
