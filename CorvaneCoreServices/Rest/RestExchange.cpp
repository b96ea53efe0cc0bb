/*
 * Makes an asynchronous session request synchronous. makeRequest applies the shared time-out and
 * the redirect rule; sendAndWait starts the task and blocks on a semaphore until the handler has
 * run.
 */
#include "Rest/RestExchange.h"

#include <atomic>
#include <memory>
#include <semaphore>

namespace {

constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(60);
// Atomic, since requests may be made on several threads; a change affects only requests made
// afterwards.
std::atomic<std::chrono::milliseconds::rep> g_timeoutMs{kDefaultTimeout.count()};

// Held by shared_ptr, so a late second callback still finds it after sendAndWait has returned.
struct Completion {
    std::binary_semaphore done{0};
    std::atomic<bool> taken{false};
};

}  // namespace

std::chrono::milliseconds RestExchange::requestTimeout() { return std::chrono::milliseconds(g_timeoutMs.load()); }

void RestExchange::setRequestTimeout(std::chrono::milliseconds timeout) { g_timeoutMs.store(timeout.count()); }

URLRequest RestExchange::makeRequest(const QUrl& url, const QByteArray& method)
{
    URLRequest request(url, method);
    request.timeoutInterval = requestTimeout();
    // A redirect elsewhere would carry the session's token out of the server.
    request.redirectsStayInOrigin = true;
    return request;
}

void RestExchange::sendAndWait(SessionProtocol& session, const URLRequest& request, SessionCompletionHandler handler)
{
    const auto completion = std::make_shared<Completion>();
    const auto task = session.dataTask(
        request, [completion, handler = std::move(handler)](std::optional<QByteArray> data,
                                                            std::optional<HTTPURLResponse> response,
                                                            std::optional<URLError> error) {
            if (completion->taken.exchange(true))
                return;
            handler(std::move(data), std::move(response), std::move(error));
            // Released only after the handler returns, so the caller's locals that the handler
            // refers to stay alive while it runs.
            completion->done.release();
        });
    task->resume();
    // Calling this on the thread that delivers the callback would wait forever.
    completion->done.acquire();
}
