#pragma once

#include "Platform/SessionProtocol.h"

#include <QByteArray>

#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A session for unit tests that must see any status, any body and any mix of
// response and error. Each request takes the next scripted reply, in order,
// and its completion handler runs on a thread of the session once the task is
// resumed, as a real session's does. A request for which no reply is left
// fails with a transport error. A 2xx body goes to the request's destination,
// as the real session streams it there.
class ScriptedURLSession : public SessionProtocol {
public:
    struct Reply {
        // None: the body comes without an HTTP response.
        std::optional<int> status = 200;
        // None: no body at all (a transport failure brings none).
        std::optional<QByteArray> body = QByteArray();
        HTTPHeaders headers;
        std::optional<URLError> error;

        static Reply json(int status, const QByteArray& body);
        static Reply transportError(URLError::Code code = URLError::Code::CannotConnectToHost);
    };

    ScriptedURLSession() = default;
    // Waits for the handlers still running.
    ~ScriptedURLSession() override;
    ScriptedURLSession(const ScriptedURLSession&) = delete;
    ScriptedURLSession& operator=(const ScriptedURLSession&) = delete;

    void enqueue(Reply reply);
    // Every request made so far, oldest first.
    std::vector<URLRequest> requests() const;

    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                      SessionCompletionHandler completionHandler) override;

private:
    static void answer(const URLRequest& request, const SessionCompletionHandler& handler, const Reply& reply);

    mutable std::mutex m_mutex;
    std::deque<Reply> m_replies;
    std::vector<URLRequest> m_requests;
    std::vector<std::thread> m_threads;
};
