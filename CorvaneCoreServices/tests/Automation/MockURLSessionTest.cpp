#include "Doubles/MockURLSession.h"

#include "Platform/ResponseBodyFile.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Collects what the handler was given. The called flag tells a handler that never ran from one
// that ran with three empty values.
struct Answer {
    bool called = false;
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
};

class MockSession : public testing::Test {
protected:
    // The handler writes to a local variable by reference, which holds only because it runs before
    // dataTask() returns. A session that answered later would write to a variable that no longer
    // exists.
    Answer request(const QString& url)
    {
        Answer answer;
        m_task = session.dataTask(URLRequest(QUrl(url)), [&](auto data, auto response, auto error) {
            answer.called = true;
            answer.data = std::move(data);
            answer.response = std::move(response);
            answer.error = std::move(error);
        });
        return answer;
    }

    MockURLSession session;
    // Keeps the returned task, so tests can compare it with the session's nextDataTask and resume
    // it.
    std::shared_ptr<SessionDataTaskProtocol> m_task;
};

const QString kUrl = QStringLiteral("https://dms.example/api/v2/documents/Active!1.1");

}  // namespace

TEST_F(MockSession, ANewSessionAnswersNotFoundWithoutDataOrError)
{
    const Answer answer = request(kUrl);
    ASSERT_TRUE(answer.called);
    EXPECT_FALSE(answer.data);
    ASSERT_TRUE(answer.response);
    // Not found is delivered as a response with a status; the error stays empty.
    EXPECT_EQ(answer.response->statusCode, 404);
    EXPECT_EQ(answer.response->url, QUrl(kUrl));
    EXPECT_TRUE(answer.response->headers.isEmpty());
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(session.lastURL(), QUrl(kUrl));
}

TEST_F(MockSession, TheResponseCodeChoosesTheResponse)
{
    session.nextData = QByteArray("{\"data\":[]}");
    session.setHttpURLResponse(200);
    Answer answer = request(kUrl);
    EXPECT_EQ(answer.response->statusCode, 200);
    EXPECT_TRUE(answer.response->headers.isEmpty());
    EXPECT_EQ(answer.data, QByteArray("{\"data\":[]}"));

    session.httpHeaderFields = QMap<QString, QString>{{"X-Auth-Token", "t"}, {"Content-Type", "application/json"}};
    answer = request(kUrl);
    EXPECT_EQ(answer.response->statusCode, 200);
    // Header lookup ignores case: the field was stored as X-Auth-Token.
    EXPECT_EQ(answer.response->value("x-auth-token"), "t");
    EXPECT_EQ(answer.response->value("Content-Type"), "application/json");

    session.httpHeaderFields = QMap<QString, QString>();
    EXPECT_TRUE(request(kUrl).response->headers.isEmpty());

    session.setHttpURLResponse(201);
    answer = request(kUrl);
    EXPECT_EQ(answer.response->statusCode, 201);
    EXPECT_TRUE(answer.response->headers.isEmpty());
    EXPECT_EQ(answer.data, session.nextData);

    // Unlike 200 and 201, the code 500 is not passed on: the answer is 404.
    session.setHttpURLResponse(500);
    EXPECT_EQ(request(kUrl).response->statusCode, 404);
}

TEST_F(MockSession, AnInternalCallAnswersOneRequestOnly)
{
    session.setHttpURLResponse(200);
    session.nextData = QByteArray("ordinary");
    // The switch applies to one request and resets itself, so the second request below gets the
    // ordinary code and data again.
    session.skipInternalAPICalls = true;
    session.internalAPICallResponseCode = 201;
    session.internalAPIData = QByteArray("internal");

    Answer answer = request(kUrl);
    EXPECT_EQ(answer.response->statusCode, 201);
    EXPECT_EQ(answer.data, QByteArray("internal"));
    EXPECT_EQ(session.skipInternalAPICalls, false);

    answer = request(kUrl + "/next");
    EXPECT_EQ(answer.response->statusCode, 200);
    EXPECT_EQ(answer.data, QByteArray("ordinary"));
    EXPECT_EQ(session.lastURL(), QUrl(kUrl + "/next"));

    // The switch has to be set again for another internal answer. Here the internal code 404 does
    // not come through, and the status is 200.
    session.skipInternalAPICalls = true;
    session.internalAPICallResponseCode = 404;
    EXPECT_EQ(request(kUrl).response->statusCode, 200);
}

TEST_F(MockSession, TheConfiguredErrorComesWithEveryAnswer)
{
    session.nextError = URLError{URLError::Code::TimedOut, "timed out"};
    session.nextData = QByteArray("body");
    // This preset gives way to the response built for the request: the answer has 201 and kUrl,
    // not 302 and the other address.
    session.response = HTTPURLResponse{302, QUrl("https://elsewhere.example"), {}};
    session.setHttpURLResponse(201);
    Answer answer = request(kUrl);
    EXPECT_EQ(answer.error, session.nextError);
    EXPECT_EQ(answer.data, QByteArray("body"));
    EXPECT_EQ(answer.response->statusCode, 201);
    EXPECT_EQ(answer.response->url, QUrl(kUrl));

    // With the internal switch on, the status is 200 instead of the 201 set above, but the
    // configured error still comes along.
    session.skipInternalAPICalls = true;
    answer = request(kUrl);
    EXPECT_EQ(answer.error, session.nextError);
    EXPECT_EQ(answer.response->statusCode, 200);
}

TEST_F(MockSession, TheHandlerHasRunBeforeTheTaskIsResumed)
{
    const Answer answer = request(kUrl);
    EXPECT_TRUE(answer.called);
    EXPECT_EQ(m_task, session.nextDataTask);
    EXPECT_FALSE(session.nextDataTask->resumeWasCalled());
    // Both pointers refer to one task, so resuming through m_task is visible through nextDataTask.
    m_task->resume();
    EXPECT_TRUE(session.nextDataTask->resumeWasCalled());

    // The same task until it is replaced.
    request(kUrl);
    EXPECT_EQ(m_task, session.nextDataTask);
    // A fresh task starts without a recorded resume, so a test that needs a clean record has to
    // replace it.
    session.nextDataTask = std::make_shared<MockURLSessionDataTask>();
    request(kUrl);
    EXPECT_EQ(m_task, session.nextDataTask);
    EXPECT_FALSE(session.nextDataTask->resumeWasCalled());
}

TEST_F(MockSession, ARequestWithoutAURLGetsABadURLError)
{
    session.setHttpURLResponse(200);
    // A null string makes an empty URL. The configured 200 is ignored and the handler gets an
    // error without a response.
    const Answer answer = request(QString());
    ASSERT_TRUE(answer.called);
    EXPECT_FALSE(answer.response);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, URLError::Code::BadURL);
    EXPECT_EQ(session.lastURL(), QUrl());
}

TEST_F(MockSession, ASuccessfulBodyGoesToTheRequestsDestination)
{
    const QString folder = CorvaneTest::currentHome().home();
    session.nextData = QByteArray("document bytes");
    const struct {
        int code;
        std::optional<QByteArray> data;
        bool onDisk;
    } cases[] = {{200, QByteArray(), true}, {404, QByteArray("document bytes"), false}};
    for (const auto& c : cases) {
        session.responseCode = c.code;
        URLRequest request{QUrl(kUrl)};
        request.bodyDestination = std::make_shared<ResponseBodyFile>(folder);
        std::optional<QByteArray> data;
        m_task = session.dataTask(request, [&](auto d, auto, auto) { data = std::move(d); });
        EXPECT_EQ(data, c.data) << c.code;
        ASSERT_EQ(request.bodyDestination->isComplete(), c.onDisk) << c.code;
        // Only a completed body can be moved, so the 404 case has no file to examine.
        if (c.onDisk) {
            ASSERT_EQ(request.bodyDestination->moveTo(folder + "/body", ResponseBodyFile::Placement::Replace),
                      ResponseBodyFile::MoveOutcome::Moved);
            QFile file(folder + "/body");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "document bytes");
        }
    }

    // A folder that cannot take the body gives a write error instead of an answer.
    session.responseCode = 200;
    URLRequest request{QUrl(kUrl)};
    // This subfolder was not created, so the body cannot be stored there. Despite the code 200,
    // the handler gets the write error and no response.
    request.bodyDestination = std::make_shared<ResponseBodyFile>(folder + "/missing");
    std::optional<URLError> error;
    std::optional<HTTPURLResponse> response;
    m_task = session.dataTask(request, [&](auto, auto r, auto e) {
        response = std::move(r);
        error = std::move(e);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::Code::CannotWriteToFile);
    EXPECT_FALSE(response);
}
