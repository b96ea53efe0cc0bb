#pragma once

#include "Platform/SessionProtocol.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// A data task that only records that it was resumed.
class MockURLSessionDataTask : public SessionDataTaskProtocol {
public:
    void resume() override { m_resumeWasCalled = true; }
    bool resumeWasCalled() const { return m_resumeWasCalled; }

private:
    bool m_resumeWasCalled = false;
};

// A scripted session for unit tests of code that takes a SessionProtocol. It
// answers every request at once: the completion handler has run, on the
// caller's thread, before dataTask() returns, and before the caller resumes
// the task, so a caller that waits for the handler finds it done already.
//
// An ordinary request gets `nextData` with a response chosen by `responseCode`
// (200, 201, anything else or none 404); `nextError` comes with every answer.
// A request with a body destination gets a 2xx body written there, as the
// real session does.
// With `skipInternalAPICalls` set, the next request is an internal call instead:
// it gets `internalAPIData` with 201 when `internalAPICallResponseCode` says so,
// else 200, and the flag goes back to false.
class MockURLSession : public SessionProtocol {
public:
    std::optional<QByteArray> nextData;
    std::optional<URLError> nextError;
    // Kept for the test; the session never hands it out.
    std::optional<HTTPURLResponse> response;
    std::optional<int> responseCode;
    std::optional<QMap<QString, QString>> httpHeaderFields;
    std::optional<bool> skipInternalAPICalls;
    std::optional<int> internalAPICallResponseCode;
    std::optional<QByteArray> internalAPIData;
    // Returned by every request until replaced.
    std::shared_ptr<MockURLSessionDataTask> nextDataTask = std::make_shared<MockURLSessionDataTask>();

    // The URL of the most recent request.
    const std::optional<QUrl>& lastURL() const { return m_lastURL; }
    // The body of the most recent request as it would go out, a streamed one read from its file.
    const std::optional<QByteArray>& lastBody() const { return m_lastBody; }

    // The bytes a request sends; none for a request without a body or a
    // streamed one whose file can no longer be read whole.
    static std::optional<QByteArray> bodyOf(const URLRequest& request);
    // A streamed body read through in blocks of `blockSize`; none when a read fails.
    static std::optional<QByteArray> readStreamed(const StreamedBody& body, qint64 blockSize = 64 * 1024);

    static HTTPURLResponse successHttpURLResponse(const URLRequest& request);
    static HTTPURLResponse successHttpURLResponse201(const URLRequest& request);
    static HTTPURLResponse successHttpURLResponse(const URLRequest& request,
                                                  const std::optional<QMap<QString, QString>>& headerFields);
    static HTTPURLResponse failureHttpURLResponse(const URLRequest& request);
    void setHttpURLResponse(int code) { responseCode = code; }

    // A request without a URL gets no data and no response, only a bad-URL error.
    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                      SessionCompletionHandler completionHandler) override;

private:
    HTTPURLResponse ordinaryResponse(const URLRequest& request) const;

    std::optional<QUrl> m_lastURL;
    std::optional<QByteArray> m_lastBody;
};
