#pragma once

#include "Messaging/NotificationController.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApvEduridr.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace LegacyClientTestSupport {

// What one completion got, and how often it ran. The operation waits for its
// completion, so the caller reads this after the operation without a lock.
struct Delivery {
    int calls = 0;
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;

    CorvaneRestApvEduridr::Completion completion()
    {
        return [this](std::optional<QByteArray> d, std::optional<HTTPURLResponse> r, std::optional<URLError> e) {
            ++calls;
            data = std::move(d);
            response = std::move(r);
            error = std::move(e);
        };
    }
};

// Hands every task to the process's session and counts them in a counter that
// may outlive the session; a slow one holds each reply back for a while.
class CountingSession : public SessionProtocol {
public:
    explicit CountingSession(std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0),
                             std::chrono::milliseconds replyDelay = {})
        : m_count(std::move(count))
        , m_replyDelay(replyDelay)
    {
    }

    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                      SessionCompletionHandler completionHandler) override
    {
        ++*m_count;
        if (m_replyDelay == std::chrono::milliseconds{})
            return URLSession::shared().dataTask(request, std::move(completionHandler));
        return URLSession::shared().dataTask(
            request, [delay = m_replyDelay, handler = std::move(completionHandler)](auto data, auto response, auto error) {
                std::this_thread::sleep_for(delay);
                handler(std::move(data), std::move(response), std::move(error));
            });
    }

    int tasks() const { return *m_count; }

private:
    std::shared_ptr<std::atomic<int>> m_count;
    std::chrono::milliseconds m_replyDelay;
};

// One line of the log: level, tag, function and the message as written (quoted).
struct LogLine {
    QString level;
    QString tag;
    QString function;
    QString message;
    bool operator==(const LogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogLine& line)
{
    return out << "<" << line.level.toStdString() << "> <" << line.tag.toStdString() << "> "
               << line.function.toStdString() << ": " << line.message.toStdString();
}

// The legacy client on the session's server, a test server with its CA trusted.
class LegacyServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        NotificationController::installPorts();
        Global::setServerURL(server.serverName());
        client().initSession();
    }

    static CorvaneRestApvEduridr& client() { return CorvaneRestApvEduridr::shared(); }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        for (const QJsonValue& entry : server.requestLog())
            entries.append(entry.toObject());
        return entries;
    }

    // The values of each header of a logged request, by lower-case name.
    static QMultiMap<QString, QString> headersOf(const QJsonObject& entry)
    {
        QMultiMap<QString, QString> headers;
        for (const QJsonValue& field : entry.value(QStringLiteral("headers")).toArray())
            headers.insert(field.toArray().at(0).toString().toLower(), field.toArray().at(1).toString());
        return headers;
    }

    static QByteArray bodyOf(const QJsonObject& entry)
    {
        return QByteArray::fromBase64(entry.value(QStringLiteral("body_base64")).toString().toLatin1());
    }

    // Every line logged from here on goes to the test's log folder.
    void captureLog()
    {
        m_logFolder = QDir::homePath() + QStringLiteral("/logs");
        CorvaneTest::logEverythingTo(m_logFolder);
    }

    QList<LogLine> loggedLines() const
    {
        static const QRegularExpression form(QStringLiteral(R"(<(\w+)> <([^>]*)> \S+ (\S+)\(\)\[\d+\]: (.*)$)"));
        QList<LogLine> lines;
        for (const QString& text : QString::fromUtf8(CorvaneTest::loggedContent(m_logFolder)).split('\n')) {
            const QRegularExpressionMatch match = form.match(text);
            if (match.hasMatch())
                lines.append({match.captured(1), match.captured(2), match.captured(3), match.captured(4)});
        }
        return lines;
    }

    QByteArray loggedText() const { return CorvaneTest::loggedContent(m_logFolder); }

    CorvaneTest::TestServerFixture server;

private:
    QString m_logFolder;
};

}  // namespace LegacyClientTestSupport
