#include "EngineServerFixture.h"

#include "CuttingRelay.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>

#include <csignal>

using namespace EngineServerFixture;

namespace {

// Large enough that the upload is still going out when the relay cuts it.
const QByteArray kLargeEdit = QByteArray(512 * 1024, 'e') + "\nend of the edit\n";
constexpr qint64 kCutAfterBytes = 64 * 1024;

QJsonObject uploadFault(const QJsonObject& reply)
{
    QJsonObject fault = reply;
    fault.insert("method", "POST");
    fault.insert("path", "/versions$");
    return fault;
}

class EngineCheckInServerFaults : public EngineServerTest {
protected:
    void writeLargeEdit() { saveLocalCopy(kLargeEdit); }

    // The session talks to the server through `port` (the server's own, or a relay's in front of it).
    void routeThrough(quint16 port)
    {
        const QString name = QStringLiteral("127.0.0.1:%1").arg(port);
        const QString offered = port == server.port() ? QString() : "https://" + name + "/api/v2";
        ASSERT_TRUE(server.setSwitches(QJsonObject{{"discovery_v2_url", offered}}));
        Global::setServerURL(name);
        Global::handOverSession();
        // The login manager keeps the address of its first discovery.
        LoginManager::dispose();
        LoginManager::shared();
    }

    // After the fault is gone, the next run's check-in finishes with exactly one new version.
    void expectTheNextRunFinishes()
    {
        server.control("DELETE", "/_test/faults");
        CheckInAndCheckOutManager nextRun;
        EXPECT_TRUE(checkIn(CheckInOptions::NewVersion, &nextRun).status);
        ASSERT_EQ(versionsOnServer().size(), 3);
        EXPECT_EQ(latestOnServer(), kLargeEdit);
        EXPECT_FALSE(checkedOutOnServer());
        expectFinished();
    }
};

}  // namespace

TEST_F(EngineCheckInServerFaults, NoFaultOnTheUploadLosesTheEdit)
{
    struct Case {
        const char* name;
        QJsonObject fault;  // on the upload; none for the dropped connection
        bool dropsTheConnection;
        std::chrono::milliseconds requestTimeout;
        int signInWindows;
        int notifications;
    };
    const Case cases[] = {
        {"server error", uploadFault({{"status", 503}, {"body", R"({"error":{"code":"E503","message":"Busy"}})"}}),
         false, 60s, 0, 1},
        // Never answered in time, so never stored.
        {"reply slower than the request time-out", uploadFault({{"status", 503}, {"delay_ms", 10000}}), false, 3000ms,
         0, 1},
        {"connection dropped mid-upload", {}, true, 60s, 0, 1},
        {"sign-in expired",
         uploadFault({{"status", 401}, {"body", R"({"error":{"code":"E401","message":"Expired"}})"}}), false, 60s, 1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        checkOutLocalCopy();
        writeLargeEdit();
        std::unique_ptr<CorvaneTest::CuttingRelay> relay;
        if (c.dropsTheConnection) {
            relay = std::make_unique<CorvaneTest::CuttingRelay>(server.port(), kCutAfterBytes);
            ASSERT_NE(relay->port(), 0);
            routeThrough(relay->port());
        } else {
            ASSERT_TRUE(server.addFault(c.fault));
        }
        RestExchange::setRequestTimeout(c.requestTimeout);
        const int windowsBefore = session->window->calls;
        const auto notifiedBefore = notificationTexts().size();

        EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);

        RestExchange::setRequestTimeout(60s);
        if (relay) {
            EXPECT_GE(relay->cuts(), 1);
            routeThrough(server.port());
        }
        EXPECT_EQ(localContent(), kLargeEdit);
        EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Temporary failure");
        EXPECT_TRUE(isRetryCandidate());
        EXPECT_EQ(session->window->calls - windowsBefore, c.signInWindows);
        EXPECT_EQ(notificationTexts().size() - notifiedBefore, c.notifications);
        EXPECT_EQ(versionsOnServer().size(), 2);

        expectTheNextRunFinishes();
    }
}

// Checks in the local copy from a process of its own, with the session the
// test hands over in the environment; the exit code tells whether it finished.
CORVANE_TEST_CHILD_MODE(EngineCheckInServerProcess)
{
    qunsetenv("UnitTest");
    const QString serverName = qEnvironmentVariable("CORVANE_TEST_SERVER_NAME");
    // The programs load the session from the shared credentials.
    ServerSession session(serverName, qEnvironmentVariable("CORVANE_TEST_TOKEN"));
    Global::GetUserCredentials();
    RestApiVersion2::install();
    LoginManager::shared();
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    Global::handOverSession();
    CheckInAndCheckOutManager engine;
    return engine.checkInDocument(DocumentID, qEnvironmentVariable("CORVANE_LOCAL_COPY")).status ? 0 : 1;
}

TEST_F(EngineCheckInServerFaults, AProcessKilledWhileItsUploadWaitsLeavesFileAndRowForAFreshProcess)
{
    checkOutLocalCopy();
    writeLargeEdit();
    // The reply is held back far beyond the moment the test kills the process.
    ASSERT_TRUE(server.addFault(uploadFault({{"status", 503}, {"delay_ms", 50000}})));
    QProcessEnvironment environment = CorvaneTest::childEnvironment("EngineCheckInServerProcess");
    environment.insert("CORVANE_TEST_SERVER_NAME", server.serverName());
    environment.insert("CORVANE_TEST_TOKEN", Global::SAMLToken());
    environment.insert("CORVANE_LOCAL_COPY", localCopy());
    clearRequests();

    {
        CorvaneTest::TestProcess killed(QCoreApplication::applicationFilePath(), {}, environment);
        const auto uploadArrived = [&] {
            return documentRequests().find(NewVersion.toStdString()) != std::string::npos;
        };
        ASSERT_TRUE(CorvaneTest::waitUntil(uploadArrived, 30s));
        ASSERT_EQ(::kill(pid_t(killed.processId()), SIGKILL), 0);
        killed.waitForExit(10s);
        EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    }

    EXPECT_EQ(localContent(), kLargeEdit);
    EXPECT_EQ(rowText(PersistentAttribute::currentstate), "uploadingAsNewVersion");
    EXPECT_EQ(versionsOnServer().size(), 2);

    server.control("DELETE", "/_test/faults");
    CorvaneTest::TestProcess fresh(QCoreApplication::applicationFilePath(), {}, environment);
    ASSERT_TRUE(fresh.waitForExit(60s));
    EXPECT_EQ(fresh.exitCode(), 0) << fresh.standardError().toStdString();
    ASSERT_EQ(versionsOnServer().size(), 3);
    EXPECT_EQ(latestOnServer(), kLargeEdit);
    EXPECT_FALSE(checkedOutOnServer());
    expectFinished();
}
