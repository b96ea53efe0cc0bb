#pragma once

#include "Platform/CurlTransfer.h"

#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

// What a session keeps between its requests, so that the next request to a
// server goes out on the connection the last one left open, and a new
// connection resumes a TLS session instead of making a full handshake: the
// transfers that no request uses at the moment, each with the connections it
// keeps, and the TLS sessions and DNS answers that all of them share.
//
// libcurl cannot share one pool of connections between threads that transfer
// at the same time, so a request borrows a whole transfer for as long as it
// runs, preferably one that last went to the same server, and hands it back
// after. The TLS sessions and DNS answers are shared, each kind under a lock
// of its own.
//
// What is kept was checked against the authorities trusted at the time: when
// the trust changes (SSL_CERT_FILE names another file, or the file is
// replaced), nothing kept is used again, as after startAfresh().
class KeptConnections {
public:
    struct Kept;

    // A transfer for one request, handed back when it goes.
    class Borrowed {
    public:
        Borrowed(KeptConnections& owner, std::unique_ptr<Kept> kept);
        ~Borrowed();
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;

        CurlTransfer& transfer();

    private:
        KeptConnections& m_owner;
        std::unique_ptr<Kept> m_kept;
    };

    KeptConnections();
    ~KeptConnections();
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    // A transfer for a request to `url`.
    Borrowed borrow(const QUrl& url);

    // Closes what is kept, and forgets the TLS sessions and DNS answers: the
    // next request opens a connection of its own with a full handshake. A
    // transfer still in use is closed when it is handed back.
    void startAfresh();

private:
    struct Caches;

    void giveBack(std::unique_ptr<Kept> kept);
    // The caches of the present start, new ones when the trust changed; `dropped` takes what is no longer used.
    std::shared_ptr<Caches> presentCaches(std::vector<std::unique_ptr<Kept>>& dropped);

    std::mutex m_mutex;
    std::shared_ptr<Caches> m_caches;
    // Oldest first.
    std::vector<std::unique_ptr<Kept>> m_idle;
};
