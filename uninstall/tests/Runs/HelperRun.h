#pragma once

#include "SuiteForUser.h"
#include "UserProcesses.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace HelperTest {

// The uninstaller's part, run as a user: each request line gets one answer.
class Client {
public:
    Client(const QString& program, uid_t uid, const QStringList& arguments, const QProcessEnvironment& environment);

    // The answer to one request line ("runTaskNumber 3 false"); the line
    // printed also carries "error" and "refusal".
    QJsonObject request(const QString& line);
    QJsonValue answer(const QString& line) { return request(line).value("answer"); }
    // Sends a request line without waiting for its answer.
    void post(const QString& line);
    // Ends the conversation and waits for the client's end.
    bool waitForExit();
    // Kills the client, as a user or the system may kill the uninstaller.
    void kill();

private:
    std::unique_ptr<CorvaneTest::TestProcess> m_process;
    int m_sent = 0;
};

// A test of the installed helper. The client is put in the installed
// uninstaller's place and run as the test user, so the helper's parent is
// that installed program, as in real use.
class HelperRun : public SuiteForUser {
protected:
    void SetUp() override;

    // The client started through the stand-in pkexec as `uid`, from `program`
    // (by default the installed uninstaller's place).
    std::unique_ptr<Client> startClient(uid_t uid = kUser, const QString& program = {},
                                        const QProcessEnvironment& additions = {});
    // setUserLibraryPath with the test user's library, as the uninstaller starts.
    std::unique_ptr<Client> startClientForUser();

    // Runs tasks first to last, forwards or backwards, expecting each to
    // answer with its status true and the table's text.
    void runTasks(Client& client, qint64 first, qint64 last, bool rollBack);
};

}  // namespace HelperTest
