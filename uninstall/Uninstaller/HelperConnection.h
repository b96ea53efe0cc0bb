#pragma once

#include "HelperClient.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AdminAuthorizer;

// The uninstaller's one connection to its privileged helper. The helper's
// answers take their time (a task moves whole folders, a user's program is
// given time to end), so the conversation runs on a thread of its own and the
// window stays responsive meanwhile. Requests run there one after another in
// the order they were sent; each answer is handed to the main thread.
//
// The end of the helper's output invalidates the connection: a request that
// was waiting for an answer reports failed(), and so does every later one.
// Answers that arrive after the connection was destroyed are dropped.
class HelperConnection : public QObject {
    Q_OBJECT
public:
    // Starts `helper` through `authorizer`, on the connection's thread. The
    // answers are handed to `context`, on its thread.
    HelperConnection(QObject* context, std::shared_ptr<AdminAuthorizer> authorizer, const QString& helper);
    // Ends the conversation: the helper sees the end of its input.
    ~HelperConnection() override;

    // Runs `request` on the connection's thread, then `reply` with its answer
    // on the main thread; a request that got no answer reports failed() instead.
    template <typename Answer>
    void send(std::function<std::optional<Answer>(HelperClient&)> request, std::function<void(const Answer&)> reply)
    {
        run([this, request = std::move(request), reply = std::move(reply)](HelperClient& client) {
            std::optional<Answer> answer = request(client);
            if (answer) {
                QMetaObject::invokeMethod(
                    m_context,
                    [alive = std::weak_ptr<bool>(m_alive), reply, answer = *answer] {
                        if (alive.lock())
                            reply(answer);
                    },
                    Qt::QueuedConnection);
            }
            return answer.has_value();
        });
    }

    // Asks the helper to clean up and end once the requests sent before are
    // answered, and waits up to `deadline` for its end. Main thread only.
    void finish(std::chrono::milliseconds deadline);

signals:
    void failed(const QString& error);
    // The helper ended before it answered anything, and the exit status of its
    // start says that the administrator's authorization was refused.
    void authorizationRefused(int exitStatus);
    // The helper has ended: nothing more reaches it.
    void invalidated();

private:
    void run(std::function<bool(HelperClient&)> job);
    // On the connection's thread, after a request without an answer.
    void reportFailure();

    QObject* m_context;
    std::shared_ptr<AdminAuthorizer> m_authorizer;
    // Read on the context's thread only, where the connection is destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QThread m_thread;
    // Lives on m_thread; runs the requests there.
    std::unique_ptr<QObject> m_worker;
    // Used on m_thread only, like the two flags below.
    std::unique_ptr<HelperClient> m_client;
    bool m_answered = false;
    bool m_ended = false;
};
