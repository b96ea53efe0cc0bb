#pragma once

#include "UserAccount.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One command: an executable and its arguments, run without a shell, so no
// argument is ever read as shell syntax.
struct CliCommand {
    QString launchPath;
    QStringList arguments;
};

struct CliError {
    enum class Kind { execute_FAILED, no_TASKS };

    Kind kind = Kind::no_TASKS;
    int statusCode = 0;
    QString resultText;
};

// Runs commands, each one's output the next one's input, and gives the last
// one's output. Every process's standard input is the previous one's output,
// or nothing for the first: none ever reads the helper's own conversation. The
// last output is read to its end before the processes are waited for, so a
// command that writes more than a pipe holds does not stall the chain.
class ProcessHelper {
public:
    struct Result {
        // The last command's output, trimmed; a command that could not be
        // started counts as one that printed nothing and exited with 127.
        QString output;
        int exitStatus = -1;
        std::optional<CliError> error;
    };

    explicit ProcessHelper(QList<CliCommand> commands);

    // Runs the processes as `account` instead of root.
    void setUser(const UserAccount& account);

    // A single command's exit status is the caller's to read; a chain whose
    // last command did not exit with 0 gives execute_FAILED, no_TASKS an empty one.
    Result execute();

private:
    QList<CliCommand> m_commands;
    std::optional<UserAccount> m_user;
};
