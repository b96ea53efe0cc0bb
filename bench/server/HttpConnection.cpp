/*
 * Turns a TLS byte stream into a run of HTTP/1.1 requests and answers. nextRequest gathers a head
 * in m_buffer, parses it and leaves whatever came after it, which readBody hands out before it
 * reads the stream again. m_bodyLeft counts the body bytes still to come; the caller has to bring
 * it to zero, by reading or with skipBody, before another request can be taken. Once m_keepOpen is
 * false it stays false, and nextRequest gives nothing more.
 */
#include "HttpConnection.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kMaximumHead = 64 * 1024;

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    // The views need not end in a null character, so equal lengths are required first and then
    // bound the comparison.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::optional<RequestHead> parseHead(std::string_view text)
{
    RequestHead head;
    // find gives npos, the largest size_t, when there is no CRLF; min turns that into the end of
    // the text. The last line always takes this way, because nextRequest cuts the text before the
    // final CRLF CRLF.
    const size_t lineEnd = std::min(text.find("\r\n"), text.size());
    const std::string_view requestLine = text.substr(0, lineEnd);
    const size_t firstBlank = requestLine.find(' ');
    const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
    if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos)
        return std::nullopt;
    head.method = requestLine.substr(0, firstBlank);
    const std::string_view target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    head.path = target.substr(0, target.find('?'));
    for (size_t start = lineEnd + 2; start < text.size();) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        head.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
        start = end + 2;
    }
    // A body is measured by Content-Length alone, so a chunked one would have no known end here.
    if (head.header("Transfer-Encoding"))
        return std::nullopt;
    if (const std::optional<std::string> length = head.header("Content-Length")) {
        char* end = nullptr;
        head.contentLength = std::strtoull(length->c_str(), &end, 10);
        // strtoull stops at the first character it cannot use: for "12x" end points at the x and
        // the head is refused. An empty value would leave end on the terminator, hence its own
        // test.
        if (length->empty() || *end != '\0')
            return std::nullopt;
    }
    return head;
}

}  // namespace

std::optional<std::string> RequestHead::header(std::string_view name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (sameName(fieldName, name))
            return value;
    }
    return std::nullopt;
}

HttpConnection::HttpConnection(TlsStream& stream)
    : m_stream(stream)
{
}

std::optional<size_t> HttpConnection::bufferHead()
{
    char block[16 * 1024];
    for (;;) {
        // The whole buffer is searched each time, so a terminator split between two reads is still
        // found.
        const size_t end = m_buffer.find("\r\n\r\n");
        if (end != std::string::npos)
            return end;
        // Tested before the read, so the buffer can grow to 80 KiB: 64 KiB still passes, and one
        // more block of 16 KiB may follow.
        if (m_buffer.size() > kMaximumHead)
            return std::nullopt;
        const size_t count = m_stream.readSome(block, sizeof block);
        if (count == 0)
            return std::nullopt;
        m_buffer.append(block, count);
    }
}

std::optional<RequestHead> HttpConnection::nextRequest()
{
    if (!m_keepOpen || m_bodyLeft > 0)
        return std::nullopt;
    const std::optional<size_t> end = bufferHead();
    if (!end)
        return std::nullopt;
    std::optional<RequestHead> head = parseHead(std::string_view(m_buffer).substr(0, *end));
    m_buffer.erase(0, *end + 4);
    if (!head) {
        // Has to precede respond, so that sendHead announces the close.
        m_keepOpen = false;
        respond(400, "text/plain", "malformed request\n");
        return std::nullopt;
    }
    m_bodyLeft = head->contentLength;
    const std::optional<std::string> connection = head->header("Connection");
    m_keepOpen = !connection || !sameName(*connection, "close");
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    const std::optional<std::string> expect = head->header("Expect");
    // A client that sent Expect may hold its body back until this arrives, so it goes out before
    // the caller reads. sendHead would not do: it adds a Content-Length and, with the body unread,
    // ends the connection.
    if (expect && sameName(*expect, "100-continue") && !send(kContinue.data(), kContinue.size()))
        return std::nullopt;
    return head;
}

size_t HttpConnection::readBody(char* buffer, size_t capacity)
{
    // Stops at the end of this body, so the bytes of a following request stay where nextRequest
    // looks for them.
    const size_t wanted = size_t(std::min<uint64_t>(capacity, m_bodyLeft));
    if (wanted == 0)
        return 0;
    size_t count;
    // Bytes that arrived with the head come first. With 300 buffered, 5000 left and room for 1000,
    // this call gives 300 and the next one reads the stream.
    if (!m_buffer.empty()) {
        count = std::min(wanted, m_buffer.size());
        std::memcpy(buffer, m_buffer.data(), count);
        m_buffer.erase(0, count);
    } else {
        count = m_stream.readSome(buffer, wanted);
    }
    if (count == 0)
        m_keepOpen = false;
    m_bodyLeft -= count;
    return count;
}

size_t HttpConnection::readBodyFully(char* buffer, size_t capacity)
{
    size_t filled = 0;
    while (filled < capacity) {
        const size_t count = readBody(buffer + filled, capacity - filled);
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

bool HttpConnection::skipBody()
{
    char block[64 * 1024];
    while (m_bodyLeft > 0) {
        if (readBody(block, sizeof block) == 0)
            return false;
    }
    return true;
}

bool HttpConnection::sendHead(int status, std::string_view contentType, uint64_t length, std::string_view extraHeaders)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' + reasonOf(status) + "\r\n";
    head += "Content-Type: ";
    head += contentType;
    head += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    head += extraHeaders;
    // A body left unread ends the connection: its bytes cannot be told from the next request.
    if (m_bodyLeft > 0)
        m_keepOpen = false;
    if (!m_keepOpen)
        head += "Connection: close\r\n";
    head += "\r\n";
    return send(head.data(), head.size());
}

bool HttpConnection::respond(int status, std::string_view contentType, std::string_view body)
{
    return sendHead(status, contentType, body.size()) && send(body.data(), body.size());
}
