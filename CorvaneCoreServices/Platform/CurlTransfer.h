#pragma once

#include "Platform/HTTPHeaders.h"
#include "Platform/URLRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

#include <curl/curl.h>

// Exchanges of a request and its response over libcurl, one at a time,
// without following redirects. A transfer keeps the connections it opened for
// its next exchange (see KeptConnections), so only its first request to a
// server pays for the TCP and TLS handshakes.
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
        // The connection closed before an answer to a request that may change the server's data, which
        // therefore was not sent again: the server may have carried it out.
        bool lostAfterSending = false;
        QString errorText;
        int statusCode = 0;
        QUrl url;
        HTTPHeaders headers;
        // Empty when the body went to the request's destination.
        QByteArray body;
    };

    // `caches` (TLS sessions and DNS answers shared with other transfers) must outlive the transfer.
    explicit CurlTransfer(CURLSH* caches = nullptr);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Sends `request` as it is (the caller has added cookies); stops early when
    // `cancelled` turns true. A 2xx body with a destination is complete there
    // only when the outcome is CURLE_OK; after any failure it is removed, and a
    // failed write or close ends as CURLE_WRITE_ERROR with the file's error text.
    // A request that may change the server's data (any but GET, HEAD and
    // OPTIONS) goes out once: where libcurl would send it again on a new
    // connection after the kept one closed, the outcome is a lost connection.
    Outcome perform(const URLRequest& request, const std::atomic<bool>& cancelled);

    // The address of the last exchange, whose connection the transfer keeps.
    const QUrl& lastUrl() const { return m_lastUrl; }

private:
    CURL* m_handle;
    CURLSH* m_caches;
    QUrl m_lastUrl;
};
