#pragma once

#include "Doubles/ScriptedURLSession.h"
#include "Login/LoginManager.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/Global.h"
#include "Support/ScriptedSessionState.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A version-1 client on a scripted session. The session state names a server
// that no request reaches, so the login manager finds no base address and
// only the scripted session answers.
class ScriptedV1Test : public testing::Test {
protected:
    void SetUp() override
    {
        CorvaneTest::useScriptedSessionState(QStringLiteral("session-token"));
        Global::setPassword(QStringLiteral("jane-secret"));
        client = std::make_unique<RestApiVersion1>(session);
    }
    void TearDown() override { LoginManager::dispose(); }

    template <typename Work>
    auto call(Work work) -> decltype(work())
    {
        using namespace std::chrono_literals;
        return CorvaneTest::completesWithin(30s, std::move(work));
    }

    ScriptedURLSession session;
    std::unique_ptr<RestApiVersion1> client;
};
