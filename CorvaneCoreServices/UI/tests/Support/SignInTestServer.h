#pragma once

#include "Login/LoginManager.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace CorvaneTest {

// A test server the session points at; the login manager has discovered it.
class SignInServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        Global::setServerURL(server.serverName());
        loginManager = LoginManager::shared();
        ASSERT_FALSE(loginManager->LoginURL().isEmpty());
    }

    void TearDown() override { LoginManager::dispose(); }

    TestServerFixture server;
    std::shared_ptr<LoginManager> loginManager;
};

// Keeps what a window showed, for a reader of the test's folder.
inline void saveScreenshot(QWidget* window, const QString& name)
{
    window->grab().save(QDir(currentHome().root()).filePath(name + ".png"));
}

}  // namespace CorvaneTest
