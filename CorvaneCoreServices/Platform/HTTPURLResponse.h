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
};
