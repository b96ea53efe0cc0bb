/*
 * Plays queued replies to requests in order, each on a thread of its own. dataTask() only wraps
 * the work; resume() runs it, noting the request, taking the front reply and starting a thread
 * that hands the reply to ScriptedDelivery. One mutex guards the replies, requests and threads.
 */
#include "ScriptedURLSession.h"

#include "Doubles/ScriptedDelivery.h"

namespace {

class ScriptedTask : public SessionDataTaskProtocol {
public:
    explicit ScriptedTask(std::function<void()> start)
        : m_start(std::move(start))
    {
    }
    void resume() override
    {
        // The member is emptied before the call, so a second resume() does nothing and a task uses
        // up one reply at most.
        if (auto start = std::exchange(m_start, nullptr))
            start();
    }

private:
    std::function<void()> m_start;
};

}  // namespace

ScriptedURLSession::Reply ScriptedURLSession::Reply::json(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return reply;
}

ScriptedURLSession::Reply ScriptedURLSession::Reply::transportError(URLError::Code code)
{
    Reply reply;
    // A new Reply starts with status 200 and an empty body, so both must be cleared.
    reply.status = std::nullopt;
    reply.body = std::nullopt;
    reply.error = URLError{code, QStringLiteral("Could not connect to the server.")};
    return reply;
}

ScriptedURLSession::~ScriptedURLSession()
{
    const std::lock_guard lock(m_mutex);
    for (std::thread& thread : m_threads)
        thread.join();
}

void ScriptedURLSession::enqueue(Reply reply)
{
    const std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

std::vector<URLRequest> ScriptedURLSession::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::shared_ptr<SessionDataTaskProtocol> ScriptedURLSession::dataTask(const URLRequest& request,
                                                                      SessionCompletionHandler completionHandler)
{
    // The task holds a bare pointer to the session and must not be resumed after the session is
    // gone.
    return std::make_shared<ScriptedTask>([this, request, completionHandler] {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // Unknown tells an exhausted script from transportError()'s default code.
        Reply reply = Reply::transportError(URLError::Code::Unknown);
        if (!m_replies.empty()) {
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        }
        // The thread works on copies, so the handler runs without needing the mutex.
        m_threads.emplace_back([request, completionHandler, reply] { answer(request, completionHandler, reply); });
    });
}

void ScriptedURLSession::answer(const URLRequest& request, const SessionCompletionHandler& handler, const Reply& reply)
{
    std::optional<HTTPURLResponse> response;
    if (reply.status)
        response = HTTPURLResponse{*reply.status, request.url, reply.headers};
    ScriptedDelivery::deliver(request, handler, reply.body, response, reply.error);
}
