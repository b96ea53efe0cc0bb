#pragma once

#include "Platform/HTTPHeaders.h"
#include "Platform/URLRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

#include <curl/curl.h>

// One exchange of a request and its response over libcurl, without following
// redirects. A data task keeps one transfer for all its hops, so that a redirect
// to the same server reuses the connection.
class CurlTransfer {
public:
    struct Outcome {
        CURLcode code = CURLE_OK;
        // The transfer was stopped because no byte moved for the request's time-out.
        bool idle = false;
        // The streamed body's file could not be read, or changed its size, while it was sent.
        bool bodyUnreadable = false;
        // The response's body went past what is held in memory (URLRequest::kMaximumBodyInMemory).
        bool bodyTooLarge = false;
        QString errorText;
        int statusCode = 0;
        QUrl url;
        HTTPHeaders headers;
        // Empty when the body went to the request's destination.
        QByteArray body;
    };

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Sends `request` as it is (the caller has added cookies); stops early when
    // `cancelled` turns true. A 2xx body with a destination is complete there
    // only when the outcome is CURLE_OK; after any failure it is removed, and a
    // failed write or close ends as CURLE_WRITE_ERROR with the file's error text.
    Outcome perform(const URLRequest& request, const std::atomic<bool>& cancelled);

private:
    CURL* m_handle;
};
