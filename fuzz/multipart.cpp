// The multipart bodies the test server reads from the clients' uploads: the
// first line is the request's content type, the rest its body.
#include "Multipart.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    if (lineEnd < 0)
        return 0;
    const QByteArray contentType = input.left(lineEnd);
    const QByteArray body = input.mid(lineEnd + 1);
    for (const TestServer::MultipartPart& part : TestServer::parseMultipart(contentType, body)) {
        // A part is a piece of the body, never text of its own.
        if (!body.contains(part.headers) || !body.contains(part.content))
            std::abort();
    }
    return 0;
}
