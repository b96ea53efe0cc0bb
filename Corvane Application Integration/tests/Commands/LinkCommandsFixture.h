#pragma once

#include "Commands/CommandProtocol.h"
#include "Launch/LaunchContext.h"
#include "RestV2/RestV2DownloadSupport.h"

#include "Login/ConnectionTestSupport.h"
#include "Session/SignInPorts.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Engine/StoreFixture.h"
#include "Support/FakeFileManager.h"
#include "Support/RecordingAlertPresenter.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

namespace LinkCommandsFixture {

using namespace RestV2DownloadSupport;

using ConnectionTestSupport::RecordingSignInWindow;

// The integration application signed in to the test server as JDOE through a
// token the server issued, with recorded alerts, notifications and termination
// requests, and a fake file manager on the session bus.
class LinkCommandsTest : public DownloadServerTest {
protected:
    using DownloadServerTest::DownloadServerTest;

    void SetUp() override
    {
        DownloadServerTest::SetUp();
        // As the application runs: without the unit-test marker alerts are shown and rows kept.
        qunsetenv("UnitTest");
        ApplicationTerminator::install(terminator);
        fileManager = std::make_unique<CorvaneTest::FakeFileManager>(CorvaneTest::currentHome().root() +
                                                                     "/file-manager.jsonl");
        ASSERT_TRUE(fileManager->isServing()) << fileManager->problems().toStdString();
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        AccessTokenRenewer::install(nullptr);
        SignInRecords::install(nullptr);
        SignInWindows::install(nullptr);
        ApplicationTerminator::install(nullptr);
        DownloadServerTest::TearDown();
    }

    // A session whose token the server refuses, with no renewal and a sign-in
    // window that ends with `response` and no token.
    std::shared_ptr<ConnectionTestSupport::CountingWindow> signInFailsWith(Global::ModalResponse response)
    {
        Global::setSAMLToken("refused-token");
        Global::handOverSession();
        AccessTokenRenewer::install(std::make_shared<ConnectionTestSupport::CountingRenewal>(QString()));
        SignInRecords::install(std::make_shared<ConnectionTestSupport::MemorySignInRecords>());
        auto window = std::make_shared<ConnectionTestSupport::CountingWindow>(nullptr, response, QString());
        SignInWindows::install(window);
        return window;
    }

    QStringList documentRequests() const { return requestTargets().filter("/documents/"); }

    template <typename Command>
    static CommandResult run(const QStringList& ids)
    {
        Command command;
        command.initialize({{"docs", ids}});
        return command.execute();
    }

    // The bytes of the document's version as the server holds them.
    QByteArray serverContent(const QString& document, int version) const
    {
        const QJsonObject state = server.control("GET", "/_test/documents/" + document).value("data").toObject();
        for (const QJsonValue& entry : state.value("versions").toArray())
            if (entry.toObject().value("version").toInt() == version)
                return QByteArray::fromBase64(entry.toObject().value("content_base64").toString().toLatin1());
        return {};
    }

    QJsonObject serverState(const QString& document) const
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject();
    }

    QStringList requestTargets(const QString& method = {}) const
    {
        QStringList targets;
        for (const QJsonObject& entry : requests())
            if (method.isEmpty() || entry.value("method").toString() == method)
                targets << entry.value("target").toString();
        return targets;
    }

    // The notices whose subtitle or text is `text`.
    qsizetype noticesWith(const QString& text) const
    {
        qsizetype count = 0;
        for (const UserNotification& notification : notifications->delivered())
            count += notification.subtitle == text || notification.informativeText == text ? 1 : 0;
        return count;
    }

    std::shared_ptr<StoreFixture::RecordingTerminator> terminator = std::make_shared<StoreFixture::RecordingTerminator>();
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    // Made by SetUp: a case that runs in a process of its own leaves the bus's name to that process.
    std::unique_ptr<CorvaneTest::FakeFileManager> fileManager;
};

}  // namespace LinkCommandsFixture
