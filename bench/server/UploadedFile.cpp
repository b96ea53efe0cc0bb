/*
 * Stores the file part of a multipart upload without holding it in memory. receiveFilePart
 * collects the start of the body until fileStart finds the file's first byte, then writes
 * everything after it to disk, closing delimiter included. cutClosingDelimiter finally shortens
 * the file, so the stream itself need not be searched. The file has to be the second and last
 * part, since any later part would be stored with it.
 */
#include "UploadedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 1024 * 1024;

std::string failure(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Where the file part's bytes begin in `head`: after the headers of the part
// that the second delimiter opens; none while `head` does not reach so far.
std::optional<size_t> fileStart(const std::string& head, const std::string& delimiter)
{
    const size_t first = head.find(delimiter);
    const size_t second = first == std::string::npos ? first : head.find(delimiter, first + delimiter.size());
    const size_t headersEnd = second == std::string::npos ? second : head.find("\r\n\r\n", second);
    if (headersEnd == std::string::npos)
        return std::nullopt;
    return headersEnd + 4;
}

// Cuts the closing delimiter (and the line end after it) off the end of the
// file; false when the body did not end with one.
bool cutClosingDelimiter(int descriptor, const std::string& delimiter)
{
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    const std::string closing = "\r\n" + delimiter + "--";
    // With the boundary "abc" the closing text has 9 bytes and the tail 11, leaving room for a
    // final CRLF. A stored size of 1011 ending in CRLF is cut to 1000, and so is one of 1009
    // without it.
    const off_t tailSize = std::min<off_t>(size, off_t(closing.size() + 2));
    std::string tail(size_t(tailSize), '\0');
    if (size < 0 || ::pread(descriptor, tail.data(), tail.size(), size - tailSize) != tailSize)
        return false;
    const size_t at = tail.rfind(closing);
    if (at == std::string::npos)
        return false;
    const std::string_view rest = std::string_view(tail).substr(at + closing.size());
    if (!rest.empty() && rest != "\r\n")
        return false;
    return ::ftruncate(descriptor, size - tailSize + off_t(at)) == 0;
}

}  // namespace

std::string receiveFilePart(HttpConnection& connection, std::string_view boundary, const std::string& path)
{
    const std::string delimiter = "--" + std::string(boundary);
    std::vector<char> block(kBlock);
    std::string head;
    std::optional<size_t> start;
    while (!(start = fileStart(head, delimiter))) {
        const size_t count = connection.readBody(block.data(), block.size());
        if (count == 0 || head.size() > kBlock)
            return "no file part in the body's first megabyte";
        head.append(block.data(), count);
    }
    // Opened only once a file part is found, so an unusable body leaves an earlier file as it was.
    // Reading is needed too, for the pread of the tail.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return failure("cannot create " + path, errno);
    std::string problem;
    // The last block read into head usually runs on into the file, so those bytes are written
    // first.
    if (!writeAll(descriptor, head.data() + *start, head.size() - *start))
        problem = failure("cannot write " + path, errno);
    while (problem.empty() && connection.bodyLeft() > 0) {
        const size_t count = connection.readBodyFully(block.data(), block.size());
        // Bytes were still due, so a count of 0 means the stream ended.
        if (count == 0)
            problem = "the body ended early";
        else if (!writeAll(descriptor, block.data(), count))
            problem = failure("cannot write " + path, errno);
    }
    if (problem.empty() && !cutClosingDelimiter(descriptor, delimiter))
        problem = "the body does not end with its closing delimiter";
    // close can report a write error that came late; an earlier problem is kept in preference.
    if (::close(descriptor) != 0 && problem.empty())
        problem = failure("cannot write " + path, errno);
    return problem;
}
