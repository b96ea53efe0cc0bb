#include "WindowClose.h"

#include "Messaging/NotificationController.h"
#include "Platform/Folders.h"
#include "Platform/RunningPrograms.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/WindowKeys.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"
#include "TestServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>


namespace {

using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 11_1) corvane-vell/10.4.0 AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/14.0.2 Safari/605.1.15 ZuvEruviro");

// The built web shell as the agent starts it, for a user signed in as JDOE:
// the session's server and token in the shared records and the keyring, the
// agent running, the web views trusting the server as the user's system does.
class WebShellProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        NotificationController::installPorts();
        token = server.issueToken("JDOE");
        Global::setServerURL(server.serverName());
        Global::setUserID("JDOE");
        Global::setSAMLToken(token);
        Global::handOverSession();
        // This process stands in for the running agent, which the web shell looks for first.
        ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellagent", "Corvane Agent"));
        // As the user's session gives it, with the test's certificate authority.
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("UnitTest");
        const QString noPrograms = CorvaneTest::currentHome().root() + "/no-programs";
        QDir().mkpath(noPrograms);
        environment.insert("CORVANE_APP_DIR", noPrograms);
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the window's tests need an X display";
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override { RunningPrograms::unregisterCurrentProcess(); }

    std::unique_ptr<TestProcess> start() const
    {
        auto process = std::make_unique<TestProcess>(CorvaneTest::builtProgram("corvane-vell"),
                                                     QStringList{"Open", server.serverName(), "", "/vell/web"},
                                                     environment);
        EXPECT_TRUE(process->started());
        return process;
    }

    QList<QJsonObject> clientLoads() const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& entry : server.requestLog())
            if (entry.toObject().value("path").toString() == "/vell/web")
                found << entry.toObject();
        return found;
    }

    bool waitForClientLoad() const
    {
        return CorvaneTest::waitUntil([&] { return !clientLoads().isEmpty(); }, 30s);
    }

    static QString header(const QJsonObject& entry, const QString& name)
    {
        return CorvaneTest::TestServerFixture::header(entry, name);
    }

    static QString log()
    {
        QFile file(Folders::userLogs() + "/Corvane/Corvane Vell-0.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The program's window whose whole title is `title`, once it is shown (within 20 s).
    static QString windowTitled(const TestProcess& process, const QString& title)
    {
        QString found;
        CorvaneTest::waitUntil(
            [&] {
                TestProcess search(QStandardPaths::findExecutable("xdotool"),
                                   {"search", "--onlyvisible", "--pid", QString::number(process.processId()), "--name",
                                    "^" + QRegularExpression::escape(title) + "$"});
                search.waitForExit(10s);
                found = QString::fromUtf8(search.standardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
                return !found.isEmpty();
            },
            20s);
        return found;
    }

    bool registered(qint64 pid) const
    {
        const QList<RunningProgram> running = RunningPrograms::list();
        return std::any_of(running.begin(), running.end(), [&](const RunningProgram& program) {
            return program.pid == pid && program.bundleIdentifier == "com.corvane.Corvane-Vell-2";
        });
    }

    CorvaneTest::TestServerFixture server;
    QString token;
    QProcessEnvironment environment;
};

TEST_F(WebShellProgram, ShowsTheSignedInWebClientOnceAndEndsWithItsWindow)
{
    const auto shell = start();
    ASSERT_TRUE(waitForClientLoad()) << log().toStdString() << shell->standardError().toStdString();
    const QJsonObject load = clientLoads().first();
    QStringList sent = header(load, "Cookie").split("; ");
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"cvToken=" + token, "token=" + token}));
    EXPECT_EQ(header(load, "User-Agent"), kUserAgent);
    for (const QJsonValue& request : server.requestLog())
        EXPECT_EQ(header(request.toObject(), "Host"), server.serverName());
    const QString window = windowTitled(*shell, "Corvane Vell [" + server.serverName() + "]");
    ASSERT_FALSE(window.isEmpty()) << log().toStdString();
    EXPECT_TRUE(registered(shell->processId()));

    // A second start, as the agent makes it, hands over to the window that runs.
    const auto second = start();
    ASSERT_TRUE(second->waitForExit(20s));
    EXPECT_EQ(second->exitCode(), 0) << second->standardError().toStdString();
    EXPECT_TRUE(shell->running());
    EXPECT_EQ(clientLoads().size(), 1);

    ASSERT_TRUE(WebShellProgramTest::requestClose(window));

    ASSERT_TRUE(shell->waitForExit(20s)) << log().toStdString();
    EXPECT_EQ(shell->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell->exitCode(), 0);
    EXPECT_FALSE(registered(shell->processId()));
}

TEST_F(WebShellProgram, EndsCleanlyWhenTheAgentEndsTheWebShells)
{
    const auto shell = start();
    ASSERT_TRUE(waitForClientLoad()) << log().toStdString() << shell->standardError().toStdString();
    const qint64 pid = shell->processId();

    // As the agent does at log-out and quit: a termination request to each running web shell.
    EXPECT_TRUE(Global::quitCorvaneVellApps(true));

    ASSERT_TRUE(shell->waitForExit(20s)) << log().toStdString();
    EXPECT_EQ(shell->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell->exitCode(), 0);
    EXPECT_FALSE(registered(pid));
}

// No session, and the user signs in through the browser, whose return comes to
// a loopback address the web shell serves while it waits: the server refuses
// the sign-in. The shell ends at once, the refusal told, without the alert
// that it cannot connect (which would not be true, and would keep it open).
TEST_F(WebShellProgram, ARefusedBrowserSignInEndsItWithoutAConnectionAlert)
{
    Global::setSAMLToken(QString());
    Global::handOverSession();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(probe.serverPort());
    probe.close();
    ConfigurationFixtures::writeUser({{"Enable Logging", true},
                                      {"Log Level", "3"},
                                      {"Enable Chrome Browser Authentication", true},
                                      {"Chrome Browser Authentication Callback", callback}});
    environment.insert("CORVANE_BROWSER", CorvaneTest::builtProgram("corvane-test-browser"));
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "deny"}}));

    const auto shell = start();
    ASSERT_TRUE(CorvaneTest::pressOn(shell->processId(), "^Sign In", "Return")) << log().toStdString();

    ASSERT_TRUE(shell->waitForExit(20s)) << "an alert keeps the shell: " << log().toStdString();
    EXPECT_EQ(shell->exitCode(), 0);
    EXPECT_EQ(log().count("**Login failed - The user denied access"), 1) << log().toStdString();
    EXPECT_TRUE(clientLoads().isEmpty());
}

}  // namespace
