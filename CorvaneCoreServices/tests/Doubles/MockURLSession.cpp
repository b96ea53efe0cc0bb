/*
 * Answers requests from values the test has set beforehand. dataTask() records the URL and body,
 * then picks one of three answers: a bad-URL error, an internal reply or the ordinary one, the
 * last two handed over through ScriptedDelivery. Whichever is chosen, the same task object comes
 * back, so its resumed mark carries over from one request to the next until the test replaces it.
 */
#include "Doubles/MockURLSession.h"

#include "Doubles/ScriptedDelivery.h"

namespace {

HTTPURLResponse responseFor(const URLRequest& request, int statusCode)
{
    HTTPURLResponse response;
    response.statusCode = statusCode;
    response.url = request.url;
    return response;
}

}  // namespace

HTTPURLResponse MockURLSession::successHttpURLResponse(const URLRequest& request)
{
    return responseFor(request, 200);
}

HTTPURLResponse MockURLSession::successHttpURLResponse201(const URLRequest& request)
{
    return responseFor(request, 201);
}

HTTPURLResponse MockURLSession::successHttpURLResponse(const URLRequest& request,
                                                       const std::optional<QMap<QString, QString>>& headerFields)
{
    HTTPURLResponse response = responseFor(request, 200);
    if (headerFields) {
        for (auto it = headerFields->cbegin(); it != headerFields->cend(); ++it)
            response.headers.add(it.key(), it.value());
    }
    return response;
}

HTTPURLResponse MockURLSession::failureHttpURLResponse(const URLRequest& request)
{
    return responseFor(request, 404);
}

HTTPURLResponse MockURLSession::ordinaryResponse(const URLRequest& request) const
{
    // An unset code becomes 0 and so ends in the 404 branch. The header fields go out only with a
    // 200; a 201 or 404 ignores them.
    switch (responseCode.value_or(0)) {
    case 200:
        if (httpHeaderFields && !httpHeaderFields->isEmpty())
            return successHttpURLResponse(request, httpHeaderFields);
        return successHttpURLResponse(request);
    case 201:
        return successHttpURLResponse201(request);
    default:
        return failureHttpURLResponse(request);
    }
}

std::optional<QByteArray> MockURLSession::bodyOf(const URLRequest& request)
{
    // A streamed body takes precedence: request.body is not consulted when both are set.
    if (!request.streamedBody)
        return request.body;
    return readStreamed(*request.streamedBody);
}

std::optional<QByteArray> MockURLSession::readStreamed(const StreamedBody& body, qint64 blockSize)
{
    StreamedBody::Reader reader(body);
    QByteArray bytes;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        // A read may fill only part of the block, so just the counted bytes are appended. With
        // full reads, 100000 bytes arrive as 65536 and 34464, then a count of 0 ends the loop. A
        // failed read drops what was gathered.
        const std::optional<qint64> count = reader.read(block.data(), block.size());
        if (!count)
            return std::nullopt;
        if (*count == 0)
            return bytes;
        bytes.append(block.constData(), *count);
    }
}

std::shared_ptr<SessionDataTaskProtocol> MockURLSession::dataTask(const URLRequest& request,
                                                                  SessionCompletionHandler completionHandler)
{
    m_lastURL = request.url;
    m_lastBody = bodyOf(request);
    // Checked first, so a request without a URL leaves skipInternalAPICalls set for the next one.
    if (request.url.isEmpty()) {
        completionHandler(std::nullopt, std::nullopt, URLError{URLError::Code::BadURL, QStringLiteral("no URL")});
    } else if (skipInternalAPICalls.value_or(false)) {
        const HTTPURLResponse internal = internalAPICallResponseCode == 201 ? successHttpURLResponse201(request)
                                                                            : successHttpURLResponse(request);
        ScriptedDelivery::deliver(request, completionHandler, internalAPIData, internal, nextError);
        // The handler has run by now, so a request it sent itself was still answered as internal.
        skipInternalAPICalls = false;
    } else {
        ScriptedDelivery::deliver(request, completionHandler, nextData, ordinaryResponse(request), nextError);
    }
    return nextDataTask;
}
