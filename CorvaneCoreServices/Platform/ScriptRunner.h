#pragma once

#include "Platform/ProcessRunner.h"

#include <QString>
#include <QStringList>

// Runs the product's installed scripts: <script folder>/<file name> started
// with its positional arguments as an argument list, so no shell reads them.
// The caller waits until the script has ended.
class ScriptRunner {
public:
    ScriptRunner() = delete;

    static QString scriptPath(const QString& fileName);
    static bool scriptExists(const QString& fileName);

    // The run's outcome; a script that cannot be started is not `succeeded()`.
    static ProcessResult run(const QString& fileName, const QStringList& arguments);
    // What went wrong with a run that did not succeed, for the log.
    static QString failureDescription(const QString& fileName, const ProcessResult& result);
};
