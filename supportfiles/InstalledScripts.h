#pragma once

#include <QString>
#include <QStringList>

// The product's installed scripts. One executable stands under every script
// file name of the script folder and does the job of the name it was started
// by, with the caller's positional arguments taken exactly as given.
namespace InstalledScripts {

enum ExitStatus : int {
    Succeeded = 0,
    Failed = 1,
    // The job drives a desktop application in a way Linux has no counterpart for.
    NoCounterpart = 2,
    WrongArguments = 64,
};

// Runs the script of `fileName`; gives its exit status. Every status but
// Succeeded comes with one line on standard error.
int run(const QString& fileName, const QStringList& arguments);

// The statuses with their line on standard error.
int fail(ExitStatus status, const QString& line);
// Runs a desktop tool for the script `script`; a tool that fails or cannot be started fails the script.
int runTool(const QString& script, const QString& program, const QStringList& arguments);

// The jobs, each given the file name it was started by and its arguments.
int webBrowser(const QString& script, const QStringList& arguments);
int composeMail(const QString& script, const QStringList& arguments);
int respondToMail(const QString& script, const QStringList& arguments);
int print(const QString& script, const QStringList& arguments);
int commonLibrary(const QString& script, const QStringList& arguments);
int withoutCounterpart(const QString& script, const QStringList& arguments);

}  // namespace InstalledScripts
