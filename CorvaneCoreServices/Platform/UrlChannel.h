#pragma once

#include "Platform/UrlSource.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class FileLock;
class QLocalServer;
class QThread;

// Hands URLs to the suite's programs, the way a desktop hands a custom-scheme
// URL to the application that registered it. A running program takes them on a
// local socket in the user's private folder, named after its bundle identifier;
// only processes of the same user may connect.
//
// A message is one line. The line names its source first: the mark byte 0x01,
// "desktop" or "client", the byte 0x02, then the URL. A line without the mark
// (the form of earlier senders) counts as from the desktop, so no sender gains
// more than a link may ask for by leaving the mark out.
class UrlChannel {
public:
    UrlChannel() = delete;

    // The socket path of a program.
    static QString socketPath(const QString& bundleIdentifier);

    // Gives the URL to the running instance of the program; false when none took
    // it: none listens, it refused, or it did not answer within `timeout`. Only
    // an answered URL counts as given, so a sender that is refused may start the
    // program anew without the URL being lost or taken twice.
    static bool sendToRunningInstance(const QString& bundleIdentifier, const QString& url,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                      UrlSource source = UrlSource::Desktop);


    // Gives the URL to the program that registered its scheme: to the running
    // instance, else by starting the program with the URL as its argument.
    // True when a program took the URL or was started with it.
    static bool open(const QString& url);
};

// The receiving side, one per program: emits each URL that another process
// sent, on the thread the receiver lives in. The connections are taken and
// answered on a thread of the receiver's own, so that a sender has its answer
// at once even while the program's thread is busy (a sign-in wait, a quit);
// the URL then waits for that thread.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    explicit UrlReceiver(QObject* parent = nullptr);
    ~UrlReceiver() override;

    // False when the socket cannot be made, or another instance already holds
    // the program's channel; it stays held until the receiver stops listening
    // or is destroyed.
    bool listen(const QString& bundleIdentifier);
    // Gives the channel up: a URL sent afterwards finds no one listening, and one
    // whose sender still waits for the answer counts as refused. Another
    // instance may then listen. A program that ends stops listening first, so
    // that nothing is answered that it will not act on.
    void stopListening();

signals:
    void urlReceived(const QString& url, UrlSource source);

private:
    void accept(QLocalServer& server);
    std::unique_ptr<FileLock> m_owner;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread.
    QLocalServer* m_server = nullptr;
};
