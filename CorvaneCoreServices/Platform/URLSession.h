#pragma once

#include "Platform/CookieJar.h"
#include "Platform/SessionProtocol.h"

#include <memory>

// The session that reaches servers over HTTPS. Each resumed task runs on a
// thread of its own. TLS is always verified, against the system's authorities
// or the file that SSL_CERT_FILE names. Redirects are followed, but a body and
// the header fields that carry credentials go only to the origin they were meant
// for, and no redirect leads from https to http. The session keeps its
// connections, TLS sessions and DNS answers between requests (KeptConnections);
// a request that changes the server's data is never sent twice.
class URLSession : public SessionProtocol {
public:
    // `cookies` must outlive the session.
    explicit URLSession(CookieJar& cookies = CookieJar::shared());
    // Cancels the tasks still running (their handlers get `Cancelled`) and waits
    // for them; so it must not run inside one of this session's handlers.
    ~URLSession() override;
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The session of the process, with the process's cookie jar.
    static URLSession& shared();

    std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                      SessionCompletionHandler completionHandler) override;

    // Keeps nothing of the requests so far: the next one opens a new connection
    // with a full handshake. For a sign-out and a change of the server, after
    // which nothing of the old session is to carry over.
    void startAfresh();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
