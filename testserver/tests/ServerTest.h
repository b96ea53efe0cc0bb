#pragma once

#include "TestClient.h"
#include "TestServerFixture.h"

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
    QString signInRichard() { return signIn("RROE", "richard-secret"); }

    CorvaneTest::TestServerFixture server;
    TestClient client{server.baseUrl(), server.caFile()};
};
