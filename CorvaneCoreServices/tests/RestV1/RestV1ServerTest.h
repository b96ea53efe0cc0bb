#pragma once

#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/PropertyList.h"
#include "Platform/URLSession.h"
#include "Rest/RestApiFactory.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/Global.h"
#include "Support/Wait.h"
#include "TestServerFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <semaphore>

// A v1-only test server that the session points at, with Jane's credentials
// in the session and the version-1 client installed in the factory.
class RestV1ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        Global::setServerURL(server.serverName());
        Global::setUserID(QStringLiteral("JDOE"));
        Global::setPassword(QStringLiteral("jane-secret"));
        ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
        RestApiVersion1::install();
    }

    void TearDown() override
    {
        LoginManager::dispose();
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
    }

    // The user's configuration switches logging on at the level that lets every line through.
    static void logEverything() { logAtLevel("3"); }

    // The user's configuration switches logging on at a level: "0" lets only Info lines through.
    static void logAtLevel(const char* level)
    {
        const QString path = Global::getConfigurationFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QVariantMap values{{"Enable Logging", true}, {"Log Level", level}};
        ASSERT_EQ(PropertyList::writeXmlFile(path, values), QString());
    }

    // A client from the factory after the login manager discovered the server as it is now.
    std::unique_ptr<RestApiProtocol> discoveredClient()
    {
        LoginManager::dispose();
        EXPECT_EQ(LoginManager::shared()->API_Version(), "v1");
        return RestApiFactory::getRestApi();
    }

    // The requests the server saw with this method and path, oldest first.
    QList<QJsonObject> requestsTo(const QString& method, const QString& path) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& entry : server.requestLog()) {
            const QJsonObject request = entry.toObject();
            if (request.value("method").toString() == method && request.value("path").toString() == path)
                found.append(request);
        }
        return found;
    }

    // The first header of that name; none when the request had none.
    static std::optional<QString> headerOf(const QJsonObject& request, const QString& name)
    {
        for (const QJsonValue& header : request.value("headers").toArray()) {
            if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return header.toArray().at(1).toString();
        }
        return std::nullopt;
    }

    // The session signed in as the user with a token the server issued,
    // handed over to the other programs as a sign-in does.
    QString signIn(const QString& user = QStringLiteral("JDOE"))
    {
        NotificationController::installPorts();
        const QString token = server.issueToken(user);
        Global::setUserID(user);
        Global::setSAMLToken(token);
        Global::handOverSession();
        return token;
    }

    // Runs the work on a thread of its own with a deadline, as a program's caller would.
    template <typename Work>
    static auto call(Work work) -> decltype(work())
    {
        using namespace std::chrono_literals;
        return CorvaneTest::completesWithin(60s, std::move(work));
    }

    // The status of a request with the token in the header, sent past the client.
    int statusWithToken(const QString& path, const QString& token, const QByteArray& method = "GET",
                        const QByteArray& body = {})
    {
        URLRequest request(QUrl(server.baseUrl() + path));
        request.method = method;
        if (!body.isEmpty())
            request.body = body;
        request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        request.headers.set(QStringLiteral("X-Auth-Token"), token);
        std::binary_semaphore done(0);
        int status = 0;
        URLSession::shared()
            .dataTask(request,
                      [&](std::optional<QByteArray>, std::optional<HTTPURLResponse> response, std::optional<URLError>) {
                          status = response ? response->statusCode : 0;
                          done.release();
                      })
            ->resume();
        done.acquire();
        return status;
    }

    CorvaneTest::TestServerFixture server;
};
