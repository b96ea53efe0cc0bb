#pragma once

#include "Platform/HTTPHeaders.h"

#include <QUrl>

// The response of an HTTP request, after any redirects.
struct HTTPURLResponse {
    int statusCode = 0;
    // The URL that answered, which differs from the request's after a redirect.
    QUrl url;
    HTTPHeaders headers;

    std::optional<QString> value(const QString& headerName) const { return headers.value(headerName); }

    // "HTTP <code> <reason>", as the status line gives it ("HTTP 503 Service
    // Unavailable"); the code alone for a status without a common reason.
    static QString statusLine(int statusCode);
};
