#pragma once

#include "Platform/SessionProtocol.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>

// The synchronous exchange that every REST client operation makes: one
// request on the client's session, the caller blocked until its completion
// handler has run.
namespace RestExchange {

// The request's idle time-out: 60 s unless a test shortens it.
std::chrono::milliseconds requestTimeout();
void setRequestTimeout(std::chrono::milliseconds timeout);

// A request with the idle time-out that follows no redirect out of its origin.
URLRequest makeRequest(const QUrl& url, const QByteArray& method);

// Sends the request and blocks until `handler` has run on the session's thread.
// The wait ends exactly once, when the handler returns, whatever path it took;
// a session that called back twice would not run it again.
void sendAndWait(SessionProtocol& session, const URLRequest& request, SessionCompletionHandler handler);

}  // namespace RestExchange
