#pragma once

#include "TestClient.h"
#include "TestServerFixture.h"

#include <QUuid>

#include <gtest/gtest.h>

// A running server with the default data set and a client that trusts its CA.
class ServerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.problems().toStdString(); }

    // An access token from the password grant.
    QString signIn(const QString& user, const QString& password)
    {
        const HttpResponse reply = client.postForm("/auth/oauth2/token",
                                                   formEncoded({{"username", user}, {"password", password},
                                                                {"grant_type", "password"},
                                                                {"client_id", "VellforMac"}, {"scope", "user"}}));
        return reply.json().value("access_token").toString();
    }
    QString signInJane() { return signIn("JDOE", "jane-secret"); }
    // A multipart upload with the headers and body layout of the suite's clients.
    HttpResponse sendUpload(const QByteArray& method, const QString& path, const QJsonObject& profile,
                            const QString& fileName, const QByteArray& bytes, const QString& token)
    {
        const QByteArray boundary = "----------" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        return client.send(method, path,
                           {"Content-Type: multipart/form-data; boundary=" + boundary, "Accept: application/json",
                            "Connection: Keep-Alive", "X-Auth-Token: " + token.toUtf8()},
                           clientMultipart(boundary, profile, fileName, bytes));
    }
    QString signInRichard() { return signIn("RROE", "richard-secret"); }

    CorvaneTest::TestServerFixture server;
    TestClient client{server.baseUrl(), server.caFile()};
};

// The same server with Jane signed in, her access token in `jane`.
class JaneSignedInTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        jane = signInJane();
        ASSERT_FALSE(jane.isEmpty());
    }

    QString jane;
};
