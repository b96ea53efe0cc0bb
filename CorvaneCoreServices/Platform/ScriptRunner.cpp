/*
 * Maps a script's file name to its path in the script folder; the check, the run and the failure
 * text share that mapping and so mean the same file.
 */
#include "Platform/ScriptRunner.h"

#include "Platform/Folders.h"

#include <QFileInfo>

QString ScriptRunner::scriptPath(const QString& fileName)
{
    return Folders::scriptFolder() + '/' + fileName;
}

bool ScriptRunner::scriptExists(const QString& fileName)
{
    // True for a file without execute permission too, so run() can still fail to start it.
    return QFileInfo::exists(scriptPath(fileName));
}

ProcessResult ScriptRunner::run(const QString& fileName, const QStringList& arguments)
{
    return ProcessRunner::run(scriptPath(fileName), arguments);
}

QString ScriptRunner::failureDescription(const QString& fileName, const ProcessResult& result)
{
    const QString script = scriptPath(fileName);
    if (!result.started)
        return "The script " + script + " could not be started";
    // Trimmed so that status 3 with "no disk\n" ends as "status 3: no disk".
    const QString standardError = QString::fromUtf8(result.standardError).trimmed();
    const QString ending = result.crashed ? QStringLiteral("crashed")
                                          : "ended with status " + QString::number(result.exitCode);
    return "The script " + script + ' ' + ending + (standardError.isEmpty() ? QString() : ": " + standardError);
}
