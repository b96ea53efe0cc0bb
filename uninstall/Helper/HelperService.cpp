/*
 * Runs the privileged side of a conversation in request and reply lines. Start-up goes in a fixed
 * order: find the installation from the executable's own path, require root, open the log, check
 * the peer, then make the helper object. The loop reads a line, checks the peer again, decodes the
 * request, hands it to the helper and writes the reply. A refusal gives exit status 1 and the
 * other endings give 0; except after the clean-up request, the helper is told that the connection
 * ended.
 */
#include "HelperService.h"

#include "HelperLog.h"
#include "RemoteProcessProtocol.h"
#include "PeerCheck.h"
#include "PrivilegedTaskRunnerHelper.h"
#include "StreamIO.h"
#include "UninstallPaths.h"

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <climits>
#include <csignal>
#include <variant>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace HelperService {

namespace {

using RemoteProcessProtocol::Operation;

// The reply to a request, or its failure text.
std::variant<QJsonObject, QString> answer(const RemoteProcessProtocol::Request& request, PrivilegedTaskRunnerHelper& helper)
{
    const QJsonObject& arguments = request.arguments;
    switch (request.operation) {
    case Operation::getVersion: return QJsonObject{{"version", helper.getVersion()}};
    case Operation::getTotalNumberOfTasks: return QJsonObject{{"count", helper.getTotalNumberOfTasks()}};
    case Operation::getTotalNumberOfTasksFromStack: return QJsonObject{{"count", helper.getTotalNumberOfTasksFromStack()}};
    case Operation::runTaskNumber: {
        const QJsonValue number = arguments.value("number");
        // toInteger() gives 0 for a number with a fraction, so 2.5 is compared with 0.0 and
        // refused, while 3.0 matches and passes.
        if (!number.isDouble() || number.toDouble() != double(number.toInteger()) || !arguments.value("rollBack").isBool())
            return QStringLiteral("runTaskNumber needs an integer number and a Boolean rollBack");
        const auto reply = helper.runTaskNumber(number.toInteger(), arguments.value("rollBack").toBool());
        return QJsonObject{{"status", reply.status}, {"description", reply.description}, {"message", reply.message}};
    }
    case Operation::getLogsFilePath: return QJsonObject{{"path", helper.getLogsFilePath()}};
    case Operation::setUserLibraryPath: {
        if (!arguments.value("libraryPath").isString())
            return QStringLiteral("setUserLibraryPath needs a libraryPath text");
        using LibraryPath = PrivilegedTaskRunnerHelper::LibraryPath;
        const LibraryPath answer = helper.setUserLibraryPath(arguments.value("libraryPath").toString());
        // Two flags carry the answer: `set` makes status true, `busy` makes busy true, and another
        // answer leaves both false.
        return QJsonObject{{"status", answer == LibraryPath::set}, {"busy", answer == LibraryPath::busy}};
    }
    case Operation::DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent:
        return QJsonObject{{"status", helper.DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent()}};
    case Operation::setSessionState:
        if (!arguments.value("state").isObject())
            return QStringLiteral("setSessionState needs a state object");
        return QJsonObject{{"status", helper.setSessionState(arguments.value("state").toObject())}};
    case Operation::getSessionState: return QJsonObject{{"state", helper.getSessionState()}};
    // serve() handles the clean-up before it calls this function; one that got here would end in
    // the failure text below.
    case Operation::CleanupAndterminate: break;
    }
    return QStringLiteral("unknown request");
}

}  // namespace

std::optional<QString> installedSystemRoot()
{
    char target[PATH_MAX];
    // readlink() adds no terminating zero, so the length it returns is what bounds the text.
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (length <= 0)
        return std::nullopt;
    const QString executable = QFile::decodeName(QByteArray(target, length));
    const QString installed = '/' + UninstallPaths::installedHelper().relative;
    if (!executable.endsWith(installed))
        return std::nullopt;
    // What precedes the installed path is the root: "/mnt/x" followed by that path gives "/mnt/x".
    // For a helper installed directly under "/" nothing is left, which becomes "/".
    const QString root = executable.chopped(installed.size());
    return root.isEmpty() ? QStringLiteral("/") : root;
}

int serve(int input, int output, PrivilegedTaskRunnerHelper& helper, const PeerCheck::Peer& peer, HelperLog& log)
{
    std::optional<pid_t> foreign;
    // The reader pulls its bytes through PeerCheck::receive, which is given `foreign` to fill;
    // that is looked at once the loop has ended.
    StreamIO::LineReader reader(
        [&](char* buffer, size_t size) { return PeerCheck::receive(input, buffer, size, peer, &foreign); });
    const auto peerStillServes = [&] { return PeerCheck::stillServes(peer); };
    // The check holds `peer` by reference, so `peer` must outlive the helper's use of it.
    helper.setPeerCheck(peerStillServes);
    while (const std::optional<QByteArray> line = reader.next()) {
        // The line is read but not yet decoded here, so nothing in it is carried out once the peer
        // has stopped serving.
        if (!peerStillServes()) {
            StreamIO::writeAll(output, RemoteProcessProtocol::encodeRefusal());
            helper.connectionEnded();
            return 1;
        }
        QString error;
        std::optional<qint64> id;
        const std::optional<RemoteProcessProtocol::Request> request = RemoteProcessProtocol::decodeRequest(*line, &error, &id);
        // The one ending that writes no reply and does not call connectionEnded().
        if (request && request->operation == Operation::CleanupAndterminate) {
            helper.CleanupAndterminate();
            return 0;
        }
        const auto reply = request ? answer(*request, helper) : std::variant<QJsonObject, QString>(error);
        // A decoded request must come with its id, which is dereferenced here. An error passes the
        // optional on as it is, since a line that failed to decode may have given none.
        const QByteArray encoded = std::holds_alternative<QJsonObject>(reply)
            ? RemoteProcessProtocol::encodeReply(*id, std::get<QJsonObject>(reply))
            : RemoteProcessProtocol::encodeError(id, std::get<QString>(reply));
        // A reply that cannot be written ends the loop just as the end of input does, so
        // connectionEnded() still runs.
        if (!StreamIO::writeAll(output, encoded))
            break;
    }
    if (foreign) {
        log.system("Refusing a request of process " + QString::number(*foreign) + ": only the uninstaller's own are served");
        log.system(QLatin1String(RemoteProcessProtocol::kRefusal));
        StreamIO::writeAll(output, RemoteProcessProtocol::encodeRefusal());
        helper.connectionEnded();
        return 1;
    }
    helper.connectionEnded();
    return 0;
}

int run(const ServiceFactory& makeService)
{
    // A client that has gone makes a write fail; it must not end the helper
    // before it has put its log and backups in order.
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(022);
    ::openlog("corvane-uninstall-helper", LOG_PID, LOG_AUTHPRIV);
    ::syslog(LOG_NOTICE, "Starting PrivilegedTaskRunner....");
    const std::optional<QString> systemRoot = installedSystemRoot();
    if (!systemRoot || ::geteuid() != 0) {
        ::syslog(LOG_ERR, "The helper serves only as root, from its installed place");
        StreamIO::writeAll(STDOUT_FILENO, RemoteProcessProtocol::encodeRefusal());
        return 1;
    }
    HelperLog log(*systemRoot);
    log.write(QStringLiteral("Starting PrivilegedTaskRunner...."));
    // The log has to exist by now, because the check is handed it.
    const std::optional<PeerCheck::Peer> peer = PeerCheck::connectionIsValid(*systemRoot, log, STDIN_FILENO);
    if (!peer) {
        StreamIO::writeAll(STDOUT_FILENO, RemoteProcessProtocol::encodeRefusal());
        return 1;
    }
    // Declared after the log and so destroyed before it, since the helper is handed that log.
    const std::unique_ptr<PrivilegedTaskRunnerHelper> helper =
        makeService ? makeService(*systemRoot, peer->uid, log)
                    : std::make_unique<PrivilegedTaskRunnerHelper>(*systemRoot, peer->uid, log);
    return serve(STDIN_FILENO, STDOUT_FILENO, *helper, *peer, log);
}

}  // namespace HelperService
