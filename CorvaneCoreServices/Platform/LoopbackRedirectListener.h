#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

// Serves an http redirect address of the loopback interface (RFC 8252, 7.3)
// for the browser's return from a sign-in, on a thread of its own, so that it
// reaches a program whose main thread waits for that return meanwhile. Only
// 127.0.0.1 (or [::1]) is listened on, never another interface.
//
// Each GET of the address's path goes to the handler, on the listener's
// thread, with the address as the browser asked for it (query included); the
// handler's answer is the page the browser shows, and whether the listener is
// done. Done, or once its lifetime has passed, it stops listening.
class LoopbackRedirectListener {
public:
    struct Answer {
        bool done = false;
        int status = 200;
        QString page;  // HTML
    };
    using Handler = std::function<Answer(const QUrl& redirect)>;

    struct Started;

    // Whether `address` is an http address of the loopback interface, which the
    // program that receives it must serve itself.
    static bool isLoopbackAddress(const QUrl& address);
    // Listens on the address's port; without a listener when the port cannot be
    // listened on (another program holds it), with the reason.
    static Started listen(const QUrl& address, Handler handler, std::chrono::milliseconds lifetime);

    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Whether it still takes connections.
    bool isListening() const;

    struct Shared;

private:
    LoopbackRedirectListener(std::unique_ptr<QThread> thread, std::shared_ptr<Shared> shared);

    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<Shared> m_shared;
};

struct LoopbackRedirectListener::Started {
    std::unique_ptr<LoopbackRedirectListener> listener;
    QString failure;
};
