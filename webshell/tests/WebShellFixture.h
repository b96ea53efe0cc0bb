#pragma once

#include "MainWindow.h"
#include "ViewController.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Engine/StoreFixture.h"
#include "Login/ConnectionTestSupport.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/ReachabilityMonitor.h"
#include "RestV1/RestApiVersion1.h"
#include "RestV2/RestApiVersion2.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/PageScript.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"
#include "TestServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace WebShellFixture {

using namespace std::chrono_literals;
using CorvaneTest::holds;
using CorvaneTest::textOf;

// `text` as a script's string literal.
inline QString scriptText(const QString& text)
{
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A network that goes and comes when the test says.
class FakeReachability : public ReachabilityMonitor {
public:
    Connection connection() const override { return m_connection; }
    bool startNotifier() override { return started = true; }
    void stopNotifier() override { started = false; }

    void become(Connection connection)
    {
        m_connection = connection;
        emit reachabilityChanged();
    }

    bool started = false;

private:
    Connection m_connection = Connection::WiFi;
};

// The web shell's window in this process against the test server, signed in
// as JDOE with a token the server issued, kept in memory as the programs
// share it; the web views trust the server as a user's system does. Alerts,
// notices, sign-ins and the end of the program are recorded; every log line is kept.
class WebShellTest : public testing::Test {
public:
    static QString header(const QJsonObject& entry, const QString& name)
    {
        return CorvaneTest::TestServerFixture::header(entry, name);
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        // As the program runs: without the unit-test marker alerts are shown.
        qunsetenv("UnitTest");
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        CorvaneTest::logEverythingTo(logFolder());
        ProgramIdentity::set(QStringLiteral("com.corvane.Corvane-Vell-2"), QStringLiteral("Tester"),
                             QStringLiteral("Corvane Vell"));
        Global::installPorts();
        NotificationController::installPorts();
        LoginManager::installSessionAccess();
        RestApiVersion2::install();
        RestApiVersion1::install();
        token = server.issueToken("JDOE");
        credentials = std::make_shared<ConnectionTestSupport::CredentialsStore>(
            SharedCredentials{server.serverName(), "JDOE", {}, {}, token, {}, {}, {}, {}});
        SharedCredentialsReader::install(credentials);
        SharedCredentialsPublisher::install(credentials);
        SignInRecords::install(std::make_shared<ConnectionTestSupport::MemorySignInRecords>());
        AccessTokenRenewer::install(std::make_shared<ConnectionTestSupport::CountingRenewal>(QString()));
        SignInWindows::install(signIn);
        ApplicationTerminator::install(terminator);
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        // The window's own lines, for a reader of a failure.
        if (HasFailure())
            for (const QString& line : log().split('\n'))
                if (line.contains("<CVV>") || line.contains("<UI:WEB>") || line.contains("<CRE:GBL>"))
                    std::cerr << line.toStdString() << '\n';
        window.reset();
        ApplicationTerminator::install(nullptr);
        SignInWindows::install(nullptr);
        AccessTokenRenewer::install(nullptr);
        SignInRecords::install(nullptr);
        SharedCredentialsReader::install(nullptr);
        SharedCredentialsPublisher::install(nullptr);
        LoginManager::dispose();
    }

    static QString logFolder() { return CorvaneTest::currentHome().root() + "/logs"; }
    static QString log() { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder())); }

    // The window as the program opens it: signed in, set up, shown.
    void open()
    {
        auto monitor = std::make_unique<FakeReachability>();
        network = monitor.get();
        window = std::make_unique<MainWindow>(std::move(monitor));
        view()->viewDidLoad();
        window->show();
    }

    ViewController* view() const { return window->viewController(); }

    // Waits for the `count`-th load of the web client to have asked the server for its session.
    bool waitForClientLoads(qsizetype count, std::chrono::milliseconds deadline = 20s) const
    {
        return CorvaneTest::waitUntil([&] { return reports("session").size() >= count; }, deadline);
    }

    // Asks the web client to post: {"from": "page" | "frame" | "popup", "posts": [{"handler", "body"}, ...]}.
    int post(const QJsonObject& command) const
    {
        const QJsonObject answer = server.control("POST", "/_test/web-client-posts", command);
        EXPECT_TRUE(answer.contains("data")) << QJsonDocument(answer).toJson().toStdString();
        return answer.value("data").toObject().value("seq").toInt();
    }

    static QJsonObject message(const QString& handler, const QJsonValue& body, const QString& from = "page")
    {
        return {{"from", from}, {"posts", QJsonArray{QJsonObject{{"handler", handler}, {"body", body}}}}};
    }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        for (const QJsonValue& entry : server.requestLog())
            entries.append(entry.toObject());
        return entries;
    }

    // The loads of the web client's page, oldest first.
    QList<QJsonObject> clientLoads(const QString& path = "/vell/web") const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requests())
            if (entry.value("path").toString() == path && header(entry, "Host") == server.serverName())
                found << entry;
        return found;
    }

    // What the web client, its frames and pop-ups reported that carries `key`, oldest first.
    QList<QUrlQuery> reports(const QString& key) const
    {
        QList<QUrlQuery> found;
        for (const QJsonObject& entry : requests()) {
            if (entry.value("path").toString() != "/web-client/report")
                continue;
            const QUrlQuery query(QUrl(entry.value("target").toString()).query(QUrl::FullyDecoded));
            if (query.hasQueryItem(key))
                found << query;
        }
        return found;
    }

    // Waits for the report of the post numbered `seq`.
    std::optional<QUrlQuery> reportOf(int seq) const
    {
        std::optional<QUrlQuery> found;
        CorvaneTest::waitUntil(
            [&] {
                for (const QUrlQuery& report : reports("seq"))
                    if (report.queryItemValue("seq").toInt() == seq)
                        found = report;
                return found.has_value();
            },
            20s);
        return found;
    }

    CorvaneTest::TestServerFixture server;
    QString token;
    std::shared_ptr<ConnectionTestSupport::CredentialsStore> credentials;
    std::shared_ptr<ConnectionTestSupport::RecordingSignInWindow> signIn =
        std::make_shared<ConnectionTestSupport::RecordingSignInWindow>(QString());
    std::shared_ptr<StoreFixture::RecordingTerminator> terminator = std::make_shared<StoreFixture::RecordingTerminator>();
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    std::unique_ptr<MainWindow> window;
    FakeReachability* network = nullptr;
};

}  // namespace WebShellFixture
