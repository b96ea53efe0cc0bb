/*
 * Turns an asynchronous data task into one blocking answer: the handler stores the outcome in a
 * shared exchange and then releases the semaphore the caller waits on.
 */
#include "Support/SessionRequests.h"

#include <memory>
#include <semaphore>

namespace CorvaneTest {

bool answeredThrough(SessionProtocol& session, const URLRequest& request, std::chrono::milliseconds deadline)
{
    // Shared with the handler, which may run after a wait that gave up.
    struct Exchange {
        std::binary_semaphore done{0};
        bool answered = false;
    };
    const auto exchange = std::make_shared<Exchange>();
    session
        .dataTask(request,
                  [exchange](std::optional<QByteArray>, std::optional<HTTPURLResponse> response,
                             std::optional<URLError> error) {
                      exchange->answered = response && !error;
                      exchange->done.release();
                  })
        ->resume();
    // The flag is read only after a successful acquire, so the handler's write is visible; a
    // timeout leaves it unread.
    return exchange->done.try_acquire_for(deadline) && exchange->answered;
}

}  // namespace CorvaneTest
