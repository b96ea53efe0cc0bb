/*
 * Runs a chain of programs joined by pipes and collects what the last one prints. Arguments,
 * environment entries and pointer arrays are built first; then one child is forked per command,
 * its input being the read end the previous round left over. The parent drains the last pipe,
 * waits for the children in order and keeps the last one's status. When a chain breaks off early,
 * the commands already started are still waited for.
 */
#include "ProcessHelper.h"

#include "StreamIO.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What execve needs, made before the fork.
struct Exec {
    QByteArray path;
    std::vector<QByteArray> words;
    // The pointers lead into the bytes held by words, so words must stay unchanged as long as argv
    // is in use.
    std::vector<char*> argv;

    explicit Exec(const CliCommand& command) : path(QFile::encodeName(command.launchPath))
    {
        words.push_back(path);
        for (const QString& argument : command.arguments)
            words.push_back(argument.toUtf8());
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
};

std::vector<QByteArray> environmentFor(const std::optional<UserAccount>& user)
{
    std::vector<QByteArray> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    if (const QByteArray lang = qgetenv("LANG"); !lang.isEmpty())
        environment.push_back("LANG=" + lang);
    if (user) {
        environment.push_back("HOME=" + QFile::encodeName(user->home));
        environment.push_back("USER=" + user->name);
        environment.push_back("LOGNAME=" + user->name);
    }
    return environment;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal is reported the way shells do: signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Output that is not UTF-8 is still text: every byte that does not decode
// becomes the replacement character.
QString decoded(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); }

}  // namespace

ProcessHelper::ProcessHelper(QList<CliCommand> commands) : m_commands(std::move(commands)) {}

void ProcessHelper::setUser(const UserAccount& account) { m_user = account; }

ProcessHelper::Result ProcessHelper::execute()
{
    if (m_commands.isEmpty())
        return {{}, -1, CliError{CliError::Kind::no_TASKS, 0, {}}};

    std::vector<Exec> commands;
    for (const CliCommand& command : m_commands)
        commands.emplace_back(command);
    std::vector<QByteArray> environment = environmentFor(m_user);
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<pid_t> started;
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (const Exec& command : commands) {
        int output[2];
        // Close-on-exec keeps stray pipe ends out of the programs, while the copies dup2 makes
        // survive. A write end left open elsewhere would keep its reader from ever seeing the end.
        if (::pipe2(output, O_CLOEXEC) != 0)
            break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input, STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            // A failed drop to the user must not reach execve, or the command would run as root;
            // the child exits with 127 instead.
            if (!m_user || UserProcess::dropTo(*m_user))
                ::execve(command.path.constData(), const_cast<char* const*>(command.argv.data()), envp.data());
            ::_exit(127);
        }
        ::close(input);
        ::close(output[1]);
        input = output[0];
        if (pid < 0)
            break;
        started.push_back(pid);
    }
    const QByteArray bytes = StreamIO::readToEnd(input);
    ::close(input);
    int status = -1;
    for (const pid_t pid : started)
        status = waitFor(pid);
    if (started.size() < commands.size())
        status = 127;

    Result result{decoded(bytes), status, std::nullopt};
    if (commands.size() > 1 && status != 0)
        result.error = CliError{CliError::Kind::execute_FAILED, status, result.output};
    return result;
}
