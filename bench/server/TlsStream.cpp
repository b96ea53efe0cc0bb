/*
 * Ties one OpenSSL session to an accepted socket; handshake has to succeed before any read or
 * write, and it also reports a session that could not be created.
 */
#include "TlsStream.h"

#include <unistd.h>

TlsStream::TlsStream(SSL_CTX* context, int socket)
    : m_ssl(SSL_new(context))
    , m_socket(socket)
{
    if (m_ssl)
        SSL_set_fd(m_ssl, socket);
}

TlsStream::~TlsStream()
{
    if (m_ssl) {
        // Sends the closing alert, so it needs both the session and the open socket.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    ::close(m_socket);
}

bool TlsStream::handshake()
{
    return m_ssl && SSL_accept(m_ssl) == 1;
}

size_t TlsStream::readSome(char* buffer, size_t capacity)
{
    size_t count = 0;
    return SSL_read_ex(m_ssl, buffer, capacity, &count) == 1 ? count : 0;
}

bool TlsStream::writeAll(const char* data, size_t size)
{
    // Without partial writes (the default), one call sends it all or fails.
    size_t written = 0;
    return size == 0 || SSL_write_ex(m_ssl, data, size, &written) == 1;
}
