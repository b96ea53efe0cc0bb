#pragma once

#include "Platform/HTTPHeaders.h"
#include "Platform/StreamedBody.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class ResponseBodyFile;

// What a data task sends.
struct URLRequest {
    URLRequest() = default;
    explicit URLRequest(QUrl requestUrl, QByteArray requestMethod = "GET")
        : url(std::move(requestUrl))
        , method(std::move(requestMethod))
    {
    }

    QUrl url;
    QByteArray method = "GET";
    HTTPHeaders headers;
    // No body sends none; an empty one is sent as an empty body.
    std::optional<QByteArray> body;
    // When set, sent in place of `body` with its size as Content-Length, read
    // while it goes out; a redirect hop that keeps the body sends it again.
    std::shared_ptr<const StreamedBody> streamedBody;
    // The request fails when no byte moves for this long; a transfer that keeps
    // moving may take as long as it needs.
    std::chrono::milliseconds timeoutInterval = std::chrono::seconds(60);
    // Header fields that the session would add by itself (such as "Accept") and
    // that this request goes without.
    QStringList omittedDefaultHeaders;
    // Header fields that carry a secret besides those the session always treats so
    // ("Authorization", "X-Auth-Token" ...): never sent on to another host on a redirect.
    QStringList credentialHeaders;
    // When set, no redirect is followed out of the request's origin (scheme, host
    // and port) nor to http: the redirect's own response is the reply.
    bool redirectsStayInOrigin = false;
    // Where the body of a 2xx answer goes as it arrives, instead of memory;
    // the handler then gets an empty body. The bodies of other answers stay
    // in memory, at most kMaximumKeptBody bytes of them.
    std::shared_ptr<ResponseBodyFile> bodyDestination;
    static constexpr qsizetype kMaximumKeptBody = 1024 * 1024;
    // Without a destination the whole body is held in memory, up to this size:
    // far above any reply the server gives as JSON or a property list. A longer
    // body fails the transfer instead of taking the program's memory.
    static constexpr qsizetype kMaximumBodyInMemory = 64 * 1024 * 1024;
};
