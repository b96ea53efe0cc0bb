/*
 * Gives the login tests a fixture with a running test server, a helper that records notifications,
 * and small HTTP and configuration tools. LoginServerTest points Global and the trusted CA at its
 * server and installs the helper; the test then uses LoginManager and reads back the server's
 * request log or the recorded notices. Teardown disposes of the manager and clears both installed
 * accesses, which are shared by the whole process.
 */
#pragma once

#include "Login/ApiHelperAccess.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/PropertyList.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"
#include "Session/LoginManagerAccess.h"
#include "TestServerFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <mutex>
#include <semaphore>
#include <vector>

namespace LoginTestSupport {

// Remembers the notifications the login manager delivers.
class RecordingHelper : public ApiHelperAccess {
public:
    struct Notice {
        bool success;
        QString action;
        QString msg;
        QString detailedErrorMsg;
    };

    ErrorInfo getErrorInfo(const QJsonValue&) const override { return {}; }
    void showDetailedNotificationAlertWithoutIcon(bool success, const QString& action, const QString& msg,
                                                  const QString& detailedErrorMsg) const override
    {
        const std::lock_guard lock(m_mutex);
        m_notices.push_back({success, action, msg, detailedErrorMsg});
    }
    // Returns a copy made under the lock, so a test can walk through it while another thread adds
    // a notice.
    std::vector<Notice> notices() const
    {
        const std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    // Mutable, like the list, because the overridden notification method is const and still has to
    // record.
    mutable std::mutex m_mutex;
    mutable std::vector<Notice> m_notices;
};

struct Fetched {
    int status = 0;  // 0: no answer
    HTTPHeaders headers;
    QByteArray body;
};

// One request through the product's session, waited for; redirects are read, not followed.
inline Fetched fetch(URLRequest request)
{
    request.redirectsStayInOrigin = true;
    Fetched fetched;
    // Starts at zero, so acquire blocks until the handler has run. That wait also keeps the locals
    // the handler captures by reference alive.
    std::binary_semaphore done{0};
    URLSession session;
    session
        .dataTask(request,
                  [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError>) {
                      if (response)
                          fetched = {response->statusCode, response->headers, data.value_or(QByteArray())};
                      // Released without a response too; otherwise a refused connection would hang
                      // the test instead of giving status 0.
                      done.release();
                  })
        ->resume();
    done.acquire();
    return fetched;
}

// The redirect the server's authorization endpoint answers with, not followed.
inline QUrl redirectOf(const QString& address, const QString& caFile)
{
    CURL* curl = curl_easy_init();
    const QByteArray url = address.toUtf8();
    const QByteArray ca = caFile.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    // Returning the full size tells curl the body was consumed; a smaller number would abort the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    QUrl location;
    if (curl_easy_perform(curl) == CURLE_OK) {
        char* target = nullptr;
        // Curl does not follow redirects by default and reports here where it would have gone. The
        // string belongs to the handle, so it is copied before the cleanup; without a redirect it
        // stays null and the result is an empty QUrl.
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
        if (target)
            location = QUrl(QString::fromUtf8(target));
    }
    curl_easy_cleanup(curl);
    return location;
}

// The user's configuration file with these keys.
inline void writeUserConfiguration(const QVariantMap& values)
{
    const QString path = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An empty string means success. A failed assertion leaves just this function, and the calling
    // test runs on.
    ASSERT_EQ(PropertyList::writeXmlFile(path, values), QString());
}

// A test server the session points at, its CA trusted by the URL session.
class LoginServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        // Set before any request goes out, as making the manager already contacts the server.
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        // Sign-ins hand the session to the other programs as a program does.
        NotificationController::installPorts();
        Global::setServerURL(server.serverName());
        ApiHelperAccess::install(helper);
    }

    void TearDown() override
    {
        LoginManager::dispose();
        ApiHelperAccess::install(nullptr);
        LoginManagerAccess::install(nullptr);
    }

    QString origin() const { return server.baseUrl(); }

    // Discovery requests the server has seen.
    int discoveryRequests() const
    {
        // Counts GET requests for exactly /api, so one for /api/v2 is left out.
        int count = 0;
        for (const QJsonValue& entry : server.requestLog()) {
            const QJsonObject request = entry.toObject();
            if (request.value("method").toString() == "GET" && request.value("path").toString() == "/api")
                ++count;
        }
        return count;
    }

    // GoogleTest builds a new fixture for each test, so the request log starts without entries
    // from earlier tests.
    CorvaneTest::TestServerFixture server;
    std::shared_ptr<RecordingHelper> helper = std::make_shared<RecordingHelper>();
};

}  // namespace LoginTestSupport
