// The uninstaller's part in the helper's tests: a test installs it in the
// installed uninstaller's place and runs it as the test user. It starts the
// helper through the launcher and helper path it is given, then reads one
// request a line from its standard input ("runTaskNumber 5 true",
// "setUserLibraryPath /home/u/Library") and prints each answer as a JSON line
// {"n": <line number>, "answer": ..., "error": ..., "refusal": ...}; the line
// "end" ends it.
//
// With CORVANE_TEST_CLIENT_HAND_OVER set it hands the conversation on, as a
// program that drives a real uninstaller's helper would: once the helper is
// started, a child process of its own holds the conversation while this
// process, the helper's parent, only waits for it.

#include "HelperClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QJsonValue answer(HelperClient& client, const QString& request)
{
    const QString operation = request.section(' ', 0, 0);
    const QString rest = request.section(' ', 1);
    const auto orNull = [](const auto& value) { return value ? QJsonValue(*value) : QJsonValue(); };
    if (operation == "getVersion")
        return orNull(client.getVersion());
    if (operation == "getTotalNumberOfTasks")
        return orNull(client.getTotalNumberOfTasks());
    if (operation == "getTotalNumberOfTasksFromStack")
        return orNull(client.getTotalNumberOfTasksFromStack());
    if (operation == "getLogsFilePath")
        return orNull(client.getLogsFilePath());
    if (operation == "setUserLibraryPath") {
        const auto reply = client.setUserLibraryPath(rest);
        return reply ? QJsonValue(reply->status) : QJsonValue();
    }
    if (operation == "DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent")
        return orNull(client.DeleteApplicationCorvaneFolderIfDiskAppsAreNotPresent());
    if (operation == "CleanupAndterminate")
        return orNull(client.CleanupAndterminate());
    if (operation == "runTaskNumber") {
        const auto reply = client.runTaskNumber(rest.section(' ', 0, 0).toLongLong(), rest.section(' ', 1) == "true");
        if (!reply)
            return {};
        return QJsonObject{{"status", reply->status}, {"description", reply->description}, {"message", reply->message}};
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    HelperClient client;
    const bool started = client.start(QString::fromLocal8Bit(argv[1]), {QString::fromLocal8Bit(argv[2])});
    if (started && qEnvironmentVariableIsSet("CORVANE_TEST_CLIENT_HAND_OVER")) {
        const pid_t driver = ::fork();
        if (driver > 0) {
            int status = 0;
            ::waitpid(driver, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
    }
    QTextStream input(stdin);
    for (int n = 1; started; ++n) {
        const QString request = input.readLine();
        if (request.isNull() || request == "end")
            break;
        const QJsonObject line{{"n", n}, {"answer", answer(client, request)}, {"error", client.lastError()},
                               {"refusal", client.refusal()}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return started ? 0 : 1;
}
