/*
 * Starts the helper process and holds a conversation with it over one socket. The operations other
 * than CleanupAndterminate() go through call(), which takes the mutex, sends a numbered request
 * and waits for the reply of the same number, so one request is under way at a time. When the
 * stream ends, readLine() closes the socket and sets m_socket to -1; from then on calls fail at
 * once, and waitForEnd() can collect the exit status.
 */
#include "HelperClient.h"

#include <QJsonValue>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Operation = RemoteProcessProtocol::Operation;

// The longest that one waitForEnd() polls before it gives up and leaves the process running.
constexpr std::chrono::seconds kEndWait(10);

}  // namespace

// The socket must be closed before the wait, as that is what ends the helper's input. The wait can
// hold the destructor for about ten seconds. No lock is taken, so no other thread may still be
// using the object.
HelperClient::~HelperClient()
{
    if (m_socket >= 0) {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
    }
    if (m_pid > 0)
        waitForEnd();
}

bool HelperClient::start(const QString& launcher, const QStringList& arguments)
{
    const std::lock_guard lock(m_mutex);
    int ends[2];
    // A socket rather than pipes, so that a helper that has gone makes a send
    // fail instead of raising SIGPIPE in the uninstaller.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The helper serves only what this process itself sends: the kernel names
    // the sender of every request from the first one on.
    const int on = 1;
    if (::setsockopt(ends[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    // `argv` will point into these byte arrays, so `words` has to stay alive and unchanged until
    // posix_spawn() has returned.
    std::vector<QByteArray> words{launcher.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lack the close-on-exec flag, so the helper keeps 0 and 1 while both
    // original ends close in it. It thus holds no copy of this side's end, which would hide the
    // end of its input.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // posix_spawn() returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        ::close(ends[0]);
        fail(launcher + ": " + QString::fromLocal8Bit(std::strerror(spawned)));
        return false;
    }
    // Set only after a successful spawn: after a failed first start hasEnded() stays false and
    // there is no process to wait for.
    m_pid = pid;
    m_started = true;
    m_socket = ends[0];
    m_reader.emplace(m_socket);
    return true;
}

std::optional<QString> HelperClient::getVersion()
{
    const auto reply = call(Operation::getVersion);
    // Nothing means that the call failed. A reply that lacks the field gives an empty text
    // instead, and in the operations below 0, false or an empty object.
    return reply ? std::optional(reply->value("version").toString()) : std::nullopt;
}

std::optional<qint64> HelperClient::getTotalNumberOfTasks()
{
    const auto reply = call(Operation::getTotalNumberOfTasks);
    return reply ? std::optional(reply->value("count").toInteger()) : std::nullopt;
}

std::optional<qint64> HelperClient::getTotalNumberOfTasksFromStack()
{
    const auto reply = call(Operation::getTotalNumberOfTasksFromStack);
    return reply ? std::optional(reply->value("count").toInteger()) : std::nullopt;
}

std::optional<HelperClient::TaskReply> HelperClient::runTaskNumber(qint64 number, bool rollBack)
{
    const auto reply = call(Operation::runTaskNumber, {{"number", number}, {"rollBack", rollBack}});
    if (!reply)
        return std::nullopt;
    // A false status here is the task's own result, told apart from a failed conversation, which
    // gives nothing.
    return TaskReply{reply->value("status").toBool(), reply->value("description").toString(),
                     reply->value("message").toString()};
}

std::optional<QString> HelperClient::getLogsFilePath()
{
    const auto reply = call(Operation::getLogsFilePath);
    return reply ? std::optional(reply->value("path").toString()) : std::nullopt;
}

std::optional<HelperClient::LibraryPathReply> HelperClient::setUserLibraryPath(const QString& libraryPath)
{
    const auto reply = call(Operation::setUserLibraryPath, {{"libraryPath", libraryPath}});
    if (!reply)
        return std::nullopt;
    return LibraryPathReply{reply->value("status").toBool(), reply->value("busy").toBool()};
}

std::optional<bool> HelperClient::DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent()
{
    const auto reply = call(Operation::DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent);
    return reply ? std::optional(reply->value("status").toBool()) : std::nullopt;
}

std::optional<bool> HelperClient::setSessionState(const QJsonObject& state)
{
    const auto reply = call(Operation::setSessionState, {{"state", state}});
    return reply ? std::optional(reply->value("status").toBool()) : std::nullopt;
}

std::optional<QJsonObject> HelperClient::getSessionState()
{
    const auto reply = call(Operation::getSessionState);
    return reply ? std::optional(reply->value("state").toObject()) : std::nullopt;
}

std::optional<int> HelperClient::CleanupAndterminate()
{
    // Bypasses call() because no reply is matched: the end of the stream is the answer. Gives the
    // exit status, or nothing when the helper was ended by a signal or outlasts the wait.
    const std::lock_guard lock(m_mutex);
    if (m_socket < 0)
        return std::nullopt;
    if (!send(RemoteProcessProtocol::encode({m_nextId++, Operation::CleanupAndterminate, {}}))) {
        drainAfterEnd();
        return waitForEnd();
    }
    // Whatever comes before the end is of no more use.
    while (readLine()) {
    }
    return waitForEnd();
}

QString HelperClient::refusal() const
{
    const std::lock_guard lock(m_mutex);
    return m_refusal;
}

QString HelperClient::lastError() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool HelperClient::hasEnded() const
{
    const std::lock_guard lock(m_mutex);
    // m_started tells a helper that is over from one that was never started, since the socket is
    // closed in both cases.
    return m_started && m_socket < 0;
}

std::optional<int> HelperClient::exitStatus()
{
    const std::lock_guard lock(m_mutex);
    if (m_socket >= 0)
        return std::nullopt;
    // The first call after the end may wait and reaps the process, which sets m_pid to 0; later
    // calls give the stored status.
    return m_pid > 0 ? waitForEnd() : m_exitStatus;
}

std::optional<QJsonObject> HelperClient::call(Operation operation, const QJsonObject& arguments)
{
    const std::lock_guard lock(m_mutex);
    if (m_socket < 0) {
        // Keeps the earlier reason, so repeated calls after the end still report why it ended.
        fail(m_lastError.isEmpty() ? QStringLiteral("the helper is not running") : m_lastError);
        return std::nullopt;
    }
    const qint64 id = m_nextId++;
    if (!send(RemoteProcessProtocol::encode({id, operation, arguments}))) {
        drainAfterEnd();
        return std::nullopt;
    }
    const std::optional<QByteArray> line = readLine();
    if (!line)
        return std::nullopt;
    const std::optional<RemoteProcessProtocol::Message> message = RemoteProcessProtocol::decodeMessage(*line);
    // Looked at before the number is compared, so a refusal is taken whatever number it carries.
    if (message && !message->refused.isEmpty()) {
        // The helper ends after its refusal.
        m_refusal = message->refused;
        drainAfterEnd();
        return std::nullopt;
    }
    if (!message || message->id != id) {
        fail("the helper answered out of turn: " + QString::fromUtf8(*line));
        return std::nullopt;
    }
    // An error concerns this request alone: the socket stays open and the next call can go ahead.
    if (!message->error.isEmpty()) {
        m_lastError = message->error;
        return std::nullopt;
    }
    return message->reply;
}

bool HelperClient::send(const QByteArray& line)
{
    qsizetype sent = 0;
    while (sent < line.size()) {
        // The socket may take only part of a line: if 60 of 100 bytes went, the next round sends
        // the other 40 from offset 60. MSG_NOSIGNAL turns a closed peer into an error.
        const ssize_t written = ::send(m_socket, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail("the helper has gone: " + QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        sent += written;
    }
    return true;
}

std::optional<QByteArray> HelperClient::readLine()
{
    std::optional<QByteArray> line = m_reader->next();
    if (!line) {
        ::close(m_socket);
        // Keeps later calls from using a descriptor number that the system may have given to
        // something else by then.
        m_socket = -1;
        if (m_refusal.isEmpty())
            fail(QStringLiteral("the helper has ended"));
    }
    return line;
}

// A helper that has gone may have said why before it went (its refusal); the
// rest of its output is read to the end, which ends the conversation.
void HelperClient::drainAfterEnd()
{
    // Saved because the readLine() that meets the end can replace m_lastError with its general
    // text; the first error is put back below unless a refusal explains more.
    const QString error = m_lastError;
    while (const std::optional<QByteArray> line = readLine()) {
        const std::optional<RemoteProcessProtocol::Message> message = RemoteProcessProtocol::decodeMessage(*line);
        if (message && !message->refused.isEmpty())
            m_refusal = message->refused;
    }
    fail(m_refusal.isEmpty() ? error : m_refusal);
}

void HelperClient::fail(const QString& error) { m_lastError = error; }

std::optional<int> HelperClient::waitForEnd()
{
    // The helper runs as root, so it cannot be killed from here; it ends by
    // itself once its input is closed.
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    // Polls every 10 ms, as a blocking waitpid() could not keep the deadline.
    while (m_pid > 0) {
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            // Forgotten at once, since the system may give the number to another process after the
            // reaping.
            m_pid = 0;
            m_exitStatus = WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
            return m_exitStatus;
        }
        // The child can no longer be waited for, for example because it was reaped elsewhere, so
        // its status is lost.
        if (ended < 0 && errno != EINTR) {
            m_pid = 0;
            return std::nullopt;
        }
        // m_pid stays set here, so a later exitStatus() starts a new wait.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}
