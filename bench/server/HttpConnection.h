#pragma once

#include "TlsStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RequestHead {
    std::string method;
    std::string path;  // the target without its query
    std::vector<std::pair<std::string, std::string>> headers;
    uint64_t contentLength = 0;

    // The first field of that name, whatever its case.
    std::optional<std::string> header(std::string_view name) const;
};

// The HTTP/1.1 side of a connection: requests one after another, each body
// read in blocks as the caller asks for it, answers with a Content-Length.
class HttpConnection {
public:
    explicit HttpConnection(TlsStream& stream);

    // The next request's head; none at the end of the stream or when the head
    // is malformed (after a 400), which ends the connection.
    std::optional<RequestHead> nextRequest();
    // The next bytes of the present request's body, at most `capacity`; 0 once
    // it is all read or the stream ended early.
    size_t readBody(char* buffer, size_t capacity);
    // Fills `buffer` unless the body ends first; the count read.
    size_t readBodyFully(char* buffer, size_t capacity);
    uint64_t bodyLeft() const { return m_bodyLeft; }
    // Reads the rest of the body and drops it; false when the stream ended first.
    bool skipBody();

    // `extraHeaders` are whole lines, each ending in CRLF.
    bool sendHead(int status, std::string_view contentType, uint64_t length, std::string_view extraHeaders = {});
    bool send(const char* data, size_t size) { return m_stream.writeAll(data, size); }
    bool respond(int status, std::string_view contentType, std::string_view body);
    bool respondJson(int status, std::string_view json) { return respond(status, "application/json", json); }
    // Whether another request may follow on this connection.
    bool keepsOpen() const { return m_keepOpen; }

private:
    // Reads from the stream until the buffer holds a whole head; its end, or none.
    std::optional<size_t> bufferHead();

    TlsStream& m_stream;
    std::string m_buffer;  // read but not yet taken: a head, then the start of its body
    uint64_t m_bodyLeft = 0;
    bool m_keepOpen = true;
};
