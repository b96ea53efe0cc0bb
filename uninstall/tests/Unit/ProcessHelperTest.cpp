/*
 * Runs real system programs through the command runner and checks the output, exit status and
 * error kind that come back. Further tests check what a command gets from its parent: none of the
 * parent's standard input and, when a user is set, that user's ids and home folder. Switching to
 * another user needs root.
 */
#include "ProcessHelper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(ProcessHelper, AChainReadsTheLastOutputToItsEndAndChecksOnlyTheChainsStatus)
{
    struct Case {
        const char* name;
        QList<CliCommand> commands;
        // Expected without surrounding white space: "  42\n" comes back as "42".
        QString output;
        int exitStatus;
        // Empty where no error is expected. A lone command ending with 1 or 127 reports only its
        // status, while a chain of two ending with 3 also gives an error.
        std::optional<CliError::Kind> error;
    };
    // In the first case 1000000 bytes pass between the programs, far more than a Linux pipe holds
    // by default, so head can finish only while wc is reading.
    const Case cases[] = {
        // More than a pipe holds passes through the chain.
        {"chain", {{"/usr/bin/head", {"-c", "1000000", "/dev/zero"}}, {"/usr/bin/wc", {"-c"}}}, "1000000", 0, std::nullopt},
        {"a single command that fails still gives its output", {{"/bin/sh", {"-c", "printf '  42\\n'; exit 1"}}}, "42", 1,
         std::nullopt},
        {"a chain whose last command fails", {{"/bin/echo", {"x"}}, {"/bin/sh", {"-c", "cat; exit 3"}}}, "x", 3,
         CliError::Kind::execute_FAILED},
        {"a program that cannot be started", {{"/nonexistent/program", {}}}, "", 127, std::nullopt},
        {"no command", {}, "", -1, CliError::Kind::no_TASKS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessHelper::Result result = ProcessHelper(c.commands).execute();
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.error ? std::optional(result.error->kind) : std::nullopt, c.error);
    }
}

TEST(ProcessHelper, ACommandNeverReadsTheHelpersInput)
{
    // The helper's input is the uninstaller's conversation; a command must not see any of it.
    int conversation[2];
    ASSERT_EQ(::pipe(conversation), 0);
    ASSERT_EQ(::write(conversation[1], "request\n", 8), 8);
    // Kept so that the real standard input is back in place before the checks and for later tests.
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(conversation[0], STDIN_FILENO);
    const ProcessHelper::Result result = ProcessHelper(QList<CliCommand>{{"/bin/cat", {}}}).execute();
    ::dup2(saved, STDIN_FILENO);
    EXPECT_EQ(result.output, "");
    char left[16];
    // All 8 bytes of the request are still in the pipe, so the command took none.
    EXPECT_EQ(::read(conversation[0], left, sizeof left), 8);
}

TEST(ProcessHelper, ACommandForTheUserRunsWithTheUsersIdsOnly)
{
    const std::optional<UserAccount> nobody = UserAccount::forUid(65534);
    ASSERT_TRUE(nobody);
    ProcessHelper command(QList<CliCommand>{{"/bin/sh", {"-c", "id -u; id -G; echo $HOME"}}});
    command.setUser(*nobody);
    const ProcessHelper::Result result = command.execute();
    EXPECT_EQ(result.exitStatus, 0);
    const QStringList lines = result.output.split('\n');
    // The script prints three lines. A line break left at the end of the output would add a
    // fourth, empty element.
    ASSERT_EQ(lines.size(), 3) << result.output.toStdString();
    EXPECT_EQ(lines[0], "65534");
    // Whole ids are compared, so a group such as 100 does not count as root's group 0.
    EXPECT_FALSE(lines[1].split(' ').contains("0"));
    EXPECT_EQ(lines[2], nobody->home);
}
