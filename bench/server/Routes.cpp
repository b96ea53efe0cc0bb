// The routes a check-out and a check-in take, in the shapes the document
// server gives: discovery, a document's operations, the check-out that
// answers with the document's bytes and the new version that takes a file.
// Besides them a sink that reads a body and drops it, the reference for how
// fast a body can be sent at all.
#include "Routes.h"

#include "UploadedFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The document is read and sent in blocks of this size, 1 MiB.
constexpr size_t kBlock = 1024 * 1024;

// Splits at each slash after the leading one: "/a/b" gives "a" and "b", and "/a/" gives "a" and an
// empty segment. The segments are views into the path, which has to outlive them.
std::vector<std::string_view> segmentsOf(std::string_view path)
{
    std::vector<std::string_view> segments;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// A document route of either tree: "/api/v1/documents/<id>/<action>" or
// "/api/v2/customers/<c>/libraries/<l>/documents/<id>/<action>".
struct DocumentRoute {
    // Both are views into the request's path, valid only as long as the RequestHead they came
    // from.
    std::string_view document;
    std::string_view action;
};

std::optional<DocumentRoute> documentRoute(std::string_view path)
{
    const std::vector<std::string_view> s = segmentsOf(path);
    // The size test comes first and keeps the indexes in range. It also turns away a trailing
    // slash, which would add a sixth, empty segment.
    const bool v1 = s.size() == 5 && s[0] == "api" && s[1] == "v1" && s[2] == "documents";
    // For example "/api/v2/customers/42/libraries/LIB/documents/LIB!7.1/checkout" has nine
    // segments. The customer and the library, s[3] and s[5], may be anything.
    const bool v2 = s.size() == 9 && s[0] == "api" && s[1] == "v2" && s[2] == "customers" && s[4] == "libraries" &&
                    s[6] == "documents";
    if (!v1 && !v2)
        return std::nullopt;
    // In both trees the id and the action are the last two segments.
    return DocumentRoute{s[s.size() - 2], s.back()};
}

std::string jsonString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        // Control characters are dropped, not escaped. The cast matters where char is signed:
        // without it the bytes of UTF-8 text from 0x80 up would count as negative and be lost.
        if (static_cast<unsigned char>(c) >= 0x20)
            quoted += c;
    }
    return quoted + '"';
}

std::string errorJson(std::string_view code, std::string_view message)
{
    return R"({"error":{"code":)" + jsonString(code) + R"(,"message":)" + jsonString(message) + "}}";
}

// Reads the rest of the body before answering, so that the connection can take another request
// after an error. The result tells whether the answer was sent, not whether the request succeeded;
// when the body breaks off, no answer is sent.
bool refuse(HttpConnection& connection, const RequestHead& request, int status, std::string_view message)
{
    // The message is a view without a sure terminator, so its length is passed along for %.*s.
    std::fprintf(stderr, "refused %s %s: %d %.*s\n", request.method.c_str(), request.path.c_str(), status,
                 int(message.size()), message.data());
    return connection.skipBody() &&
           connection.respondJson(status, errorJson("E" + std::to_string(status), message));
}

// Looks through a Cookie header such as "a=1; X-Auth-Token=abc", which gives "abc"; the result is
// empty when the name is not there. The name has to match in case, unlike a header's.
std::string cookieToken(std::string_view cookies)
{
    constexpr std::string_view kName = "X-Auth-Token=";
    for (size_t start = 0; start < cookies.size();) {
        const size_t end = std::min(cookies.find(';', start), cookies.size());
        std::string_view item = cookies.substr(start, end - start);
        // For an item of blanks alone find_first_not_of gives npos, and min then removes the whole
        // item.
        item.remove_prefix(std::min(item.find_first_not_of(' '), item.size()));
        if (item.substr(0, kName.size()) == kName)
            return std::string(item.substr(kName.size()));
        start = end + 1;
    }
    return {};
}

bool signedIn(const RequestHead& request, const ServerSettings& settings)
{
    // When the header is present it decides alone: a wrong token there is not made good by a right
    // cookie.
    if (const std::optional<std::string> header = request.header("X-Auth-Token"))
        return *header == settings.token;
    const std::optional<std::string> cookies = request.header("Cookie");
    return cookies && cookieToken(*cookies) == settings.token;
}

// Answers signed-in and other clients alike, differing only in what it tells them, which is why
// answer calls it ahead of its token check.
bool discovery(HttpConnection& connection, const RequestHead& request, const ServerSettings& settings)
{
    std::string versions = R"([{"name":"v1","url":)" + jsonString(settings.origin + "/api/v1") + "}";
    if (!settings.version1Only)
        versions += R"(,{"name":"v2","url":)" + jsonString(settings.origin + "/api/v2") + "}";
    // The data object stays open here; the two returns below add the sign-in fields and the
    // closing braces.
    std::string data = R"({"versions":)" + versions + "]";
    if (!settings.version1Only)
        data += R"(,"capabilities":["oauth"])";
    if (!signedIn(request, settings))
        return connection.respondJson(200, R"({"data":)" + data + R"(,"auth_status":"not-authenticated"}})");
    data += R"(,"auth_status":"authenticated","user":{"customer_id":42,"id":"JDOE"})"
            R"(,"vell":{"preferred_library":"LIB","libraries":[{"alias":"LIB"}]}})";
    return connection.respondJson(200, R"({"data":)" + data + "}");
}

bool sendDocument(HttpConnection& connection, const RequestHead& request, const ServerSettings& settings)
{
    // The body goes first: sendHead would otherwise close the connection because of the unread
    // bytes.
    if (!connection.skipBody())
        return false;
    const int descriptor = ::open(settings.documentPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        return refuse(connection, request, 500, "cannot open the document: " + std::string(std::strerror(errno)));
    }
    // From here on the client expects exactly this many bytes, so a later failure can only be
    // shown by ending the connection.
    bool sent = connection.sendHead(200, "application/octet-stream", uint64_t(status.st_size),
                                    "Content-Disposition: attachment; filename=\"Report.docx\"\r\n");
    std::vector<char> block(kBlock);
    for (off_t offset = 0; sent && offset < status.st_size;) {
        const ssize_t count = ::pread(descriptor, block.data(), block.size(), offset);
        // A count of 0 before st_size means the file has become shorter. The promised length
        // cannot be met then, and the false result makes the caller drop the connection.
        sent = count > 0 && connection.send(block.data(), size_t(count));
        offset += count;
    }
    ::close(descriptor);
    return sent;
}

// Takes the value up to the next parameter and without its quotes: multipart/form-data;
// boundary="abc"; x=y gives abc. Empty when there is no such parameter, which receiveVersion
// refuses.
std::string boundaryOf(const RequestHead& request)
{
    const std::string type = request.header("Content-Type").value_or(std::string());
    constexpr std::string_view kParameter = "boundary=";
    const size_t at = type.find(kParameter);
    if (at == std::string::npos)
        return {};
    std::string boundary = type.substr(at + kParameter.size());
    boundary = boundary.substr(0, boundary.find(';'));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return boundary;
}

// The id of the next version of `document` ("<library>!<number>.<version>").
std::string nextVersionId(std::string_view document)
{
    // One counter for all documents, atomic because each connection runs on its own thread. The
    // first upload to "LIB!7.1" gives "LIB!7.3", and the next, to whichever document, ends in 4.
    static std::atomic<int> lastVersion{2};
    const std::string_view base = document.substr(0, document.rfind('.'));
    return std::string(base) + '.' + std::to_string(++lastVersion);
}

bool receiveVersion(HttpConnection& connection, const RequestHead& request, const ServerSettings& settings,
                    std::string_view document)
{
    const std::string boundary = boundaryOf(request);
    if (boundary.empty())
        return refuse(connection, request, 400, "the upload is no multipart body");
    // An empty string means success, and then the body has been read to its end. After a problem
    // part of it may be left, which refuse skips.
    const std::string problem = receiveFilePart(connection, boundary, settings.receivedPath);
    if (!problem.empty())
        return refuse(connection, request, 400, problem);
    return connection.respondJson(201, R"({"data":{"id":)" + jsonString(nextVersionId(document)) + "}}");
}

bool drop(HttpConnection& connection)
{
    return connection.skipBody() && connection.respondJson(201, R"({"data":{}})");
}

}  // namespace

bool answer(HttpConnection& connection, const RequestHead& request, const ServerSettings& settings)
{
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (get && request.path == "/api")
        return discovery(connection, request, settings);
    // Every route below needs the token; discovery above does not.
    if (!signedIn(request, settings))
        return refuse(connection, request, 401, "Session expired");
    if (post && request.path == "/discard")
        return drop(connection);
    const std::optional<DocumentRoute> route = documentRoute(request.path);
    if (route && get && route->action == "operations")
        return connection.skipBody() && connection.respondJson(200, R"({"data":{"create_new_version":true,"unlock":true}})");
    if (route && post && route->action == "checkout")
        return sendDocument(connection, request, settings);
    if (route && post && route->action == "versions")
        return receiveVersion(connection, request, settings, route->document);
    // Also reached by a known document route with the wrong method, such as a GET of a checkout.
    return refuse(connection, request, 404, "no such route");
}
