#pragma once

#include <QString>
#include <QStringList>

// The launch arguments as the application reads them. The desktop hands a
// link or a link file over as the one argument of the program; the application
// takes it out again, so its launch modes see a link launch the way they expect
// it, with the program path alone, and the link waits as the launch's open-URL.
struct LaunchArguments {
    // Entry 0 is the program path.
    QStringList arguments;
    // The `cvl:` link, or the file URL of the link file; empty for any other launch.
    QString openURL;

    bool operator==(const LaunchArguments&) const = default;

    // A launch whose one argument is a `cvl:` URL (any letter case) or names a
    // ".dlk" file (a path or a `file:` URL; any letter case, trailing blanks
    // allowed) is a link launch; any other keeps its arguments as they are.
    static LaunchArguments fromProcessArguments(const QStringList& processArguments);
};
