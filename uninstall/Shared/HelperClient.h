#pragma once

#include "RemoteProcessProtocol.h"
#include "StreamIO.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <mutex>
#include <optional>

// The uninstaller's end of the conversation with the privileged helper (the
// protocol is described in RemoteProcessProtocol.h). It starts the helper through a
// launcher (pkexec with the helper's installed path as its argument), sends one
// request at a time and waits for its reply. Every call blocks until the reply
// came or the helper ended; a caller that must stay responsive keeps the client
// on a thread of its own. Calls from several threads take turns.
//
// A call gives no value once the helper ended, refused the peer, or answered
// with a failure or something that is no reply; lastError() then says what.
class HelperClient {
public:
    struct TaskReply {
        bool status = false;
        QString description;
        QString message;
    };

    HelperClient() = default;
    // Ends the conversation: the helper sees the end of its input and ends.
    ~HelperClient();
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    // Starts `launcher` with `arguments`, its standard input and output
    // connected to this client. False when it could not be started.
    bool start(const QString& launcher, const QStringList& arguments);

    std::optional<QString> getVersion();
    std::optional<qint64> getTotalNumberOfTasks();
    std::optional<qint64> getTotalNumberOfTasksFromStack();
    std::optional<TaskReply> runTaskNumber(qint64 number, bool rollBack);
    std::optional<QString> getLogsFilePath();
    struct LibraryPathReply {
        bool status = false;
        // Refused because the helper of an earlier run of the user's still works on it.
        bool busy = false;
    };
    std::optional<LibraryPathReply> setUserLibraryPath(const QString& libraryPath);
    std::optional<bool> DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent();
    std::optional<bool> setSessionState(const QJsonObject& state);
    std::optional<QJsonObject> getSessionState();
    // Asks the helper to clean up and end; gives its exit status once it ended.
    std::optional<int> CleanupAndterminate();

    // The helper's refusal text, once it refused this peer; else empty.
    QString refusal() const;
    QString lastError() const;

    // Whether the helper, once started, has ended: its output came to an end.
    bool hasEnded() const;
    // Once the helper has ended, the exit status of what the launcher started
    // (pkexec's own when it started no helper); none while it runs, or when
    // it did not exit in time.
    std::optional<int> exitStatus();

private:
    std::optional<QJsonObject> call(RemoteProcessProtocol::Operation operation, const QJsonObject& arguments = {});
    bool send(const QByteArray& line);
    std::optional<QByteArray> readLine();
    void drainAfterEnd();
    void fail(const QString& error);
    std::optional<int> waitForEnd();

    mutable std::mutex m_mutex;
    pid_t m_pid = 0;
    int m_socket = -1;
    qint64 m_nextId = 1;
    bool m_started = false;
    std::optional<int> m_exitStatus;
    std::optional<StreamIO::LineReader> m_reader;
    QString m_refusal;
    QString m_lastError;
};
