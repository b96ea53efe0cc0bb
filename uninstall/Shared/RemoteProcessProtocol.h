#pragma once

#include "Foundation/RawValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

// The conversation between the uninstaller and its privileged helper.
//
// The uninstaller starts the installed helper through pkexec (the polkit action
// com.corvane.UninstallerHelper, administrator's password) and speaks to it over
// one end of a socket pair, the helper's standard input and output: one JSON
// object per line, UTF-8, compact, each ended by "\n". The helper serves only
// the process at the other end, which must be its parent running the installed
// uninstaller as the user whom PKEXEC_UID names, and only what that process
// itself sends; anything else gets the refusal line and the helper ends.
//
//   request   {"id": <integer>, "op": "<operation>", "args": {<arguments>}}
//   reply     {"id": <the request's id>, "reply": {<fields>}}
//   failure   {"id": <the request's id, or absent>, "error": "<text>"}
//             for a line that is no request or names no operation below
//   refusal   {"refused": "Codesign certificate validation failed"}
//             once, instead of any reply, when the peer check fails
//
// Requests are answered one by one, in order, each exactly once; the client
// sends the next after the reply to the previous. CleanupAndterminate has no
// reply: the helper ends, and the end of its output stands for the reply.
//
//   operation                                   args                            reply
//   getVersion                                  -                               {"version": text}
//   getTotalNumberOfTasks                       -                               {"count": integer}, 14
//   getTotalNumberOfTasksFromStack              -                               {"count": integer}
//   runTaskNumber                               {"number": integer,             {"status": bool,
//                                                "rollBack": bool}               "description": text,
//                                                                                "message": text}
//   CleanupAndterminate                         -                               none
//   getLogsFilePath                             -                               {"path": text}
//   setUserLibraryPath                          {"libraryPath": text}           {"status": bool, "busy": bool}
//   DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent   -                   {"status": bool}
//   setSessionState                             {"state": object}               {"status": bool}
//   getSessionState                             -                               {"state": object}
//
// runTaskNumber's description is the task's text to show; its message says
// what happened ("Successfully completed Task", "Invalid Path" when nothing was
// there to remove, or the reason of a failure). The client counts the tasks
// run for a rollback with getTotalNumberOfTasksFromStack and asks for them
// again, newest first, with rollBack true; the helper undoes exactly what it
// did in this conversation and answers true for a task that did not run.
// setUserLibraryPath must name the user's own ~/Library before any task that
// works on the user's files (the launch agents' units, the user-level list):
// until it does, those tasks answer false. It also takes over a run of that
// user's that an earlier helper left unfinished (killed, or its uninstaller
// was): its tasks then count in getTotalNumberOfTasksFromStack, so the client
// can put back what it moved or complete the removal. While the helper of that
// run still works on it (its uninstaller was killed in a task), the answer
// waits until that helper has ended; it is false with "busy" true when that
// takes minutes, and then this helper works on none of the user's files.
// Tasks with nothing to do on this system answer true with a "Skipped: " message.
// DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent deletes only after a
// completed removal and answers false otherwise. setSessionState keeps in the
// run's record how the user's session was before the run (SessionState.h); a
// run keeps each field as it was first given, also once a later helper took it
// over, and getSessionState gives them ({} when none), so that a put back
// after a kill leaves the session as it was. A run that did not complete and
// changed the session is kept, also with everything it moved back, until the
// client says with "putBack" that the session is as it was.
namespace RemoteProcessProtocol {

enum class Operation {
    getVersion, getTotalNumberOfTasks, getTotalNumberOfTasksFromStack, runTaskNumber, CleanupAndterminate,
    getLogsFilePath, setUserLibraryPath, DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent, setSessionState,
    getSessionState,
};

// The helper's version, compiled into both programs: the uninstaller compares
// the running helper's answer with its own.
QString helperVersion();

// The helper's answer to a peer that fails the check.
inline constexpr const char* kRefusal = "Codesign certificate validation failed";

struct Request {
    qint64 id = 0;
    Operation operation = Operation::getVersion;
    QJsonObject arguments;
};

// One line of the helper's output.
struct Message {
    std::optional<qint64> id;
    QJsonObject reply;
    QString error;
    QString refused;
};

QByteArray encode(const Request& request);
QByteArray encodeReply(qint64 id, const QJsonObject& reply);
QByteArray encodeError(std::optional<qint64> id, const QString& error);
QByteArray encodeRefusal();

// A request line, without its line break; on failure `error` says why and
// `id` holds the line's id when it had one.
std::optional<Request> decodeRequest(QByteArrayView line, QString* error, std::optional<qint64>* id);
// A line of the helper's output, without its line break; none for a line that is no message.
std::optional<Message> decodeMessage(QByteArrayView line);

}  // namespace RemoteProcessProtocol

template <>
struct RawValueTable<RemoteProcessProtocol::Operation> {
    using enum RemoteProcessProtocol::Operation;
    static constexpr auto entries = std::to_array<TextEntry<RemoteProcessProtocol::Operation>>({
        {getVersion, u"getVersion"},
        {getTotalNumberOfTasks, u"getTotalNumberOfTasks"},
        {getTotalNumberOfTasksFromStack, u"getTotalNumberOfTasksFromStack"},
        {runTaskNumber, u"runTaskNumber"},
        {CleanupAndterminate, u"CleanupAndterminate"},
        {getLogsFilePath, u"getLogsFilePath"},
        {setUserLibraryPath, u"setUserLibraryPath"},
        {DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent, u"DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent"},
        {setSessionState, u"setSessionState"},
        {getSessionState, u"getSessionState"},
    });
};
