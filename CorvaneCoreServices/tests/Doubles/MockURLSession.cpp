#include "Doubles/MockURLSession.h"

#include "Platform/ResponseBodyFile.h"

namespace {

// A 2xx body goes to the request's destination, as the real session streams it
// there; the handler then gets an empty body, or a write error naming the file.
struct Delivery {
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
};

Delivery delivered(const URLRequest& request, std::optional<QByteArray> data, HTTPURLResponse response,
                   std::optional<URLError> error)
{
    ResponseBodyFile* destination = request.bodyDestination.get();
    const bool success = response.statusCode >= 200 && response.statusCode < 300;
    if (!destination || !data)
        return {std::move(data), std::move(response), std::move(error)};
    if (!success)
        return {data->left(URLRequest::kMaximumKeptBody), std::move(response), std::move(error)};
    if (destination->begin() && destination->append(data->constData(), data->size()) && destination->finish())
        return {QByteArray(), std::move(response), std::move(error)};
    destination->discard();
    return {std::nullopt, std::nullopt, URLError{URLError::Code::CannotWriteToFile, destination->error()}};
}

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

std::shared_ptr<SessionDataTaskProtocol> MockURLSession::dataTask(const URLRequest& request,
                                                                  SessionCompletionHandler completionHandler)
{
    m_lastURL = request.url;
    if (request.url.isEmpty()) {
        completionHandler(std::nullopt, std::nullopt, URLError{URLError::Code::BadURL, QStringLiteral("no URL")});
    } else if (skipInternalAPICalls.value_or(false)) {
        const HTTPURLResponse internal = internalAPICallResponseCode == 201 ? successHttpURLResponse201(request)
                                                                            : successHttpURLResponse(request);
        Delivery delivery = delivered(request, internalAPIData, internal, nextError);
        completionHandler(std::move(delivery.data), std::move(delivery.response), std::move(delivery.error));
        skipInternalAPICalls = false;
    } else {
        Delivery delivery = delivered(request, nextData, ordinaryResponse(request), nextError);
        completionHandler(std::move(delivery.data), std::move(delivery.response), std::move(delivery.error));
    }
    return nextDataTask;
}
