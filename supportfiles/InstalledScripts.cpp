/*
 * Turns the file name a program was started by into a job and runs it with the caller's arguments.
 * The name is looked up in a fixed table, and what the job returns becomes the exit status. Jobs
 * that need a desktop tool go through runTool, and failures end in fail, which writes the error
 * line.
 */
#include "InstalledScripts.h"

#include "Foundation/StandardOutput.h"
#include "Platform/ProcessRunner.h"

#include <array>

namespace InstalledScripts {

namespace {

using Job = int (*)(const QString&, const QStringList&);

struct Script {
    const char* fileName;
    Job job;
};

const std::array<Script, 14>& scripts()
{
    // Several names share a job, which is why a job is told its name. The size is fixed: with
    // fewer than 14 rows the rest would hold null pointers.
    static const std::array<Script, 14> table{{
        {"WebBrowser.scpt", webBrowser},
        {".Mail.scpt", composeMail},
        {".Outlook.scpt", composeMail},
        {".DefaultMailClient.scpt", composeMail},
        {"AppleMailResponseOptions.scpt", respondToMail},
        {"OutlookResponseOptions.scpt", respondToMail},
        {"DefaultMailClientResponseOptions.scpt", respondToMail},
        {"CorvanePrint.scpt", print},
        {".Corvane.Common.scpt", commonLibrary},
        {".savedocument.scpt", withoutCounterpart},
        {".closedocument.scpt", withoutCounterpart},
        {"insert.scpt", withoutCounterpart},
        {"CorvaneEmailFiling.scpt", withoutCounterpart},
        {"CorvaneAppleEmailFiling.scpt", withoutCounterpart},
    }};
    return table;
}

}  // namespace

int run(const QString& fileName, const QStringList& arguments)
{
    for (const Script& script : scripts()) {
        // The match is exact, with case and leading dot: ".Mail.scpt" is found, "Mail.scpt" is
        // not.
        if (fileName == QLatin1String(script.fileName))
            return script.job(fileName, arguments);
    }
    return fail(WrongArguments, "no installed script is named " + fileName);
}

// Saving, closing and inserting into a document, and marking filed e-mails,
// drive the application that holds the document or the message.
int withoutCounterpart(const QString& script, const QStringList& /*arguments*/)
{
    return fail(NoCounterpart, script + ": no desktop application on Linux takes this request from another program");
}

int fail(ExitStatus status, const QString& line)
{
    printErrorLine(line);
    return status;
}

int runTool(const QString& script, const QString& program, const QStringList& arguments)
{
    const ProcessResult result = ProcessRunner::run(program, arguments);
    if (result.succeeded())
        return Succeeded;
    // A tool that never started has no exit code to report, so this case comes first.
    if (!result.started)
        return fail(Failed, script + ": " + program + " could not be started");
    // Folds line breaks into single blanks, which keeps the report on one line.
    const QString standardError = QString::fromUtf8(result.standardError).simplified();
    return fail(Failed, script + ": " + program + " ended with status " + QString::number(result.exitCode) +
                            (standardError.isEmpty() ? QString() : ": " + standardError));
}

}  // namespace InstalledScripts
