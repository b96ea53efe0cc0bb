#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The programs the link benchmark starts, and how it learns that one ended.
namespace LinkProcesses {

// Runs the program to its end; false, said with its error output, unless it ended well.
bool runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
// Hands the target to the desktop as a browser does, without waiting.
bool xdgOpen(const QString& target, const QProcessEnvironment& environment);
// Whether the process ended (gone, or waiting for its parent to read its end).
bool ended(qint64 pid);

}  // namespace LinkProcesses
