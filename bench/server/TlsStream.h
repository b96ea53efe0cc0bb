#pragma once

#include <openssl/ssl.h>

#include <cstddef>

// One accepted connection spoken over TLS with blocking calls; it owns the
// socket and closes it when it goes.
class TlsStream {
public:
    TlsStream(SSL_CTX* context, int socket);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    bool handshake();
    // Up to `capacity` bytes, as many as one read gives; 0 at the end of the
    // stream or on an error.
    size_t readSome(char* buffer, size_t capacity);
    bool writeAll(const char* data, size_t size);

private:
    SSL* m_ssl;
    int m_socket;
};
