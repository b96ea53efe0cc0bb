/*
 * Talks to one client process line by line and builds a fixture on it that has the installed
 * helper run tasks. Requests are counted from 1 and an answer is found by its number, so awaited
 * and posted requests can be mixed on one Client. SetUp puts the test client in the uninstaller's
 * place, startClient runs it there with the paths of pkexec and the helper, and runTasks sends it
 * a range of tasks.
 */
#include "HelperRun.h"

#include "Support/TestHome.h"
#include "UninstallerConstants.h"

#include <QJsonDocument>

#include <csignal>

using namespace CorvaneTest;

namespace HelperTest {

namespace {

constexpr auto kAnswerWait = std::chrono::seconds(60);

}  // namespace

Client::Client(const QString& program, uid_t uid, const QStringList& arguments, const QProcessEnvironment& environment)
    : m_process(runAsUser(uid, program, arguments, environment))
{
}

QJsonObject Client::request(const QString& line)
{
    m_process->writeInput(line.toUtf8() + '\n');
    // The comma ends the number, so the wait for answer 1 does not take "n":12, for it.
    const QString printed = m_process->waitForLine(QStringLiteral("\"n\":%1,").arg(++m_sent), kAnswerWait);
    if (printed.isEmpty()) {
        ADD_FAILURE() << "no answer to " << line.toStdString() << "; the client said: "
                      << m_process->standardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(printed.toUtf8()).object();
}

void Client::post(const QString& line)
{
    m_process->writeInput(line.toUtf8() + '\n');
    // Counted although nobody waits, or the next request would take this line's answer for its
    // own.
    ++m_sent;
}

void Client::kill()
{
    ::kill(pid_t(m_process->processId()), SIGKILL);
    EXPECT_TRUE(m_process->waitForExit(kAnswerWait));
}

bool Client::waitForExit()
{
    m_process->writeInput("end\n");
    return m_process->waitForExit(kAnswerWait);
}

void HelperRun::SetUp()
{
    // The base class installs the suite first; the client then replaces the uninstaller of that
    // install.
    SuiteForUser::SetUp();
    installProgram(builtProgram("corvane-test-uninstall-client"), installedUninstaller());
}

std::unique_ptr<Client> HelperRun::startClient(uid_t uid, const QString& program, const QProcessEnvironment& additions)
{
    QProcessEnvironment environment = usersEnvironment();
    environment.insert(additions);
    return std::make_unique<Client>(program.isEmpty() ? installedUninstaller() : program, uid,
                                    QStringList{pkexec(), installedHelper()}, environment);
}

std::unique_ptr<Client> HelperRun::startClientForUser()
{
    std::unique_ptr<Client> client = startClient();
    EXPECT_EQ(client->answer("setUserLibraryPath " + homePath("Library")), true);
    return client;
}

void HelperRun::runTasks(Client& client, qint64 first, qint64 last, bool rollBack)
{
    // Both ends are run, in either direction: 3 to 1 runs 3, 2, 1, and equal bounds run one task.
    const qint64 step = first <= last ? 1 : -1;
    for (qint64 number = first; number != last + step; number += step) {
        const QJsonObject reply =
            client.answer("runTaskNumber " + QString::number(number) + (rollBack ? " true" : " false")).toObject();
        SCOPED_TRACE("task " + std::to_string(number) + ": " + reply.value("message").toString().toStdString());
        EXPECT_EQ(reply.value("status"), true);
        EXPECT_EQ(reply.value("description"), UninstallerConstants::task(number)->value("description"));
    }
}

}  // namespace HelperTest
