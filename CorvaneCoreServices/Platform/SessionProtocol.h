#pragma once

#include "Platform/HTTPURLResponse.h"
#include "Platform/URLError.h"
#include "Platform/URLRequest.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

// A request prepared by a session; nothing is sent before `resume()`.
class SessionDataTaskProtocol {
public:
    virtual ~SessionDataTaskProtocol() = default;
    // Starts the request. Further calls do nothing.
    virtual void resume() = 0;
};

// Runs once when the request ends, on a thread of the session, never the thread
// that resumed the task, so that thread may block until it has run. An answer
// from the server brings its body (possibly empty) and response; a failure
// brings only the error.
using SessionCompletionHandler = std::function<void(
    std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError> error)>;

// The way the framework reaches a server, so that tests can put a double in its place.
class SessionProtocol {
public:
    virtual ~SessionProtocol() = default;
    virtual std::shared_ptr<SessionDataTaskProtocol> dataTask(const URLRequest& request,
                                                              SessionCompletionHandler completionHandler) = 0;
};
