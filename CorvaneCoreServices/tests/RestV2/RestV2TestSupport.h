#pragma once

#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Rest/RestApiFactory.h"
#include "Rest/RestExchange.h"
#include "RestV2/RestApiVersion2.h"
#include "Doubles/ScriptedURLSession.h"
#include "Session/Global.h"
#include "Support/ScriptedSessionState.h"
#include "Support/Wait.h"
#include "TestServerFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace RestV2TestSupport {

using namespace std::chrono_literals;

using CorvaneTest::completesWithin;

// The discovery reply of an authenticated JDOE of customer 42 with library LIB.
inline QByteArray discoveryBody(const QString& v2Url = QStringLiteral("https://127.0.0.1:1/api/v2"))
{
    return QStringLiteral(R"({"data":{"auth_status":"authenticated","user":{"customer_id":42,"id":"JDOE"},)"
                          R"("vell":{"preferred_library":"LIB","libraries":[{"alias":"LIB"}]},)"
                          R"("versions":[{"name":"v2","url":"%1"}]}})")
        .arg(v2Url)
        .toUtf8();
}

// A version-2 client on a scripted session, for the reply tables. The session
// state names a server that no request reaches ("127.0.0.1:1"), so only the
// scripted session answers.
class ScriptedClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        CorvaneTest::useScriptedSessionState(QStringLiteral("scripted-token"));
    }
    void TearDown() override { LoginManager::dispose(); }

    // A client whose discovery got `discovery` (by default a good one).
    template <typename Client = RestApiVersion2>
    std::unique_ptr<Client> makeClient(ScriptedURLSession::Reply discovery = ScriptedURLSession::Reply::json(200, discoveryBody()))
    {
        session.enqueue(std::move(discovery));
        return completesWithin(30s, [this] { return RestApiVersion2::make<Client>(session); });
    }

    ScriptedURLSession session;
};

// A test server the session points at, its CA trusted, with the version-2
// client installed in the factory and the login manager choosing version 2.
class RestV2ServerTest : public testing::Test {
protected:
    RestV2ServerTest() = default;
    // A server that starts from another data set.
    explicit RestV2ServerTest(CorvaneTest::TestServerFixture::Options options) : server(std::move(options)) {}

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        NotificationController::installPorts();
        Global::setServerURL(server.serverName());
        RestApiVersion2::install();
    }

    void TearDown() override
    {
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, {});
        LoginManager::dispose();
    }

    // The session signed in as the user, with a token the server issued,
    // handed over to the other programs as a sign-in does.
    QString signIn(const QString& user = QStringLiteral("JDOE"))
    {
        const QString token = server.issueToken(user);
        Global::setUserID(user);
        Global::setSAMLToken(token);
        Global::handOverSession();
        return token;
    }

    // A client from the factory, made on a thread with a deadline.
    std::unique_ptr<RestApiProtocol> client()
    {
        return completesWithin(60s, [] { return RestApiFactory::getRestApi(); });
    }

    template <typename Work>
    auto call(Work work) -> decltype(work())
    {
        return completesWithin(60s, std::move(work));
    }

    // Every request the server has logged, oldest first.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        for (const QJsonValue& entry : server.requestLog())
            entries.append(entry.toObject());
        return entries;
    }

    // The value of the request's header, or none.
    static std::optional<QString> header(const QJsonObject& entry, const QString& name)
    {
        for (const QJsonValue& field : entry.value(QStringLiteral("headers")).toArray()) {
            if (field.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return field.toArray().at(1).toString();
        }
        return std::nullopt;
    }

    QString libraryPath(const QString& rest) const { return QStringLiteral("/api/v2/customers/42/libraries/LIB/") + rest; }

    CorvaneTest::TestServerFixture server;
};

}  // namespace RestV2TestSupport
