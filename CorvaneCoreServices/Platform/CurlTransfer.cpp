#include "Platform/CurlTransfer.h"

#include "Platform/ResponseBodyFile.h"
#include "Platform/TrustStore.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// Where the body of the response at hand goes.
enum class BodySink {
    Memory,       // all of it (no destination was given)
    KeptPart,     // the first kMaximumKeptBody bytes, for the error readers
    Destination,  // the request's body destination
    Dropped,      // a redirect's body, which nobody reads
};

// What the callbacks of one exchange share.
struct Exchange {
    CurlTransfer::Outcome& outcome;
    const URLRequest& request;
    const std::atomic<bool>& cancelled;
    std::chrono::milliseconds idleLimit;
    ResponseBodyFile* destination;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t bytesMoved = 0;
    int responseStatus = 0;
    BodySink sink = BodySink::Memory;
    bool destinationFailed = false;
    std::optional<StreamedBody::Reader> upload = std::nullopt;
    // How often the request went out on a connection in this exchange.
    int sendings = 0;

    void noteActivity() { lastActivity = Clock::now(); }
};

size_t onUploadRead(char* buffer, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    const std::optional<qint64> read = exchange->upload->read(buffer, qint64(size * count));
    if (!read) {
        exchange->outcome.bodyUnreadable = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(*read);
}

// curl rewinds a body it must send again on the same hop; only a start from the beginning is asked for.
int onUploadSeek(void* context, curl_off_t offset, int origin)
{
    auto* exchange = static_cast<Exchange*>(context);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    exchange->upload.emplace(*exchange->request.streamedBody);
    return CURL_SEEKFUNC_OK;
}

size_t onBody(char* data, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    exchange->noteActivity();
    const qsizetype length = qsizetype(size * count);
    switch (exchange->sink) {
    case BodySink::Memory:
        if (length > URLRequest::kMaximumBodyInMemory - exchange->outcome.body.size()) {
            exchange->outcome.bodyTooLarge = true;
            return 0;
        }
        exchange->outcome.body.append(data, length);
        break;
    case BodySink::KeptPart:
        exchange->outcome.body.append(data, std::min(length, URLRequest::kMaximumKeptBody - exchange->outcome.body.size()));
        break;
    case BodySink::Destination:
        if (!exchange->destination->append(data, length)) {
            // Any count but the one handed over stops the transfer.
            exchange->destinationFailed = true;
            return 0;
        }
        break;
    case BodySink::Dropped:
        break;
    }
    return size * count;
}

// Only a request that changes nothing on the server may be sent again when the
// kept connection it went out on closes before its answer: the server may
// have carried out the first one and lost only the answer.
bool isRepeatable(const QByteArray& method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

// libcurl calls this whenever the request is about to go out on a connection:
// again after a kept connection closed under it, on a new one.
int onSending(void* context, char*, char*, int, int)
{
    auto* exchange = static_cast<Exchange*>(context);
    if (++exchange->sendings > 1 && !isRepeatable(exchange->request.method)) {
        exchange->outcome.lostAfterSending = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// A kept connection must not live on in the programs this one starts, where it
// would stay open for the server after this program closed it.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A request that goes out once only takes a connection that carried an answer
// moments ago: a server closes an idle connection after some seconds, and one
// that closes it just as the request arrives leaves the request unanswered.
constexpr long kSendOnceIdleSeconds = 2;

int statusOfLine(const QByteArray& statusLine)
{
    const QList<QByteArray> parts = statusLine.split(' ');
    return parts.size() > 1 ? parts[1].toInt() : 0;
}

// At the end of a response's header fields: where its body is to go.
bool chooseSink(Exchange& exchange)
{
    const int status = exchange.responseStatus;
    if (!exchange.destination) {
        exchange.sink = BodySink::Memory;
    } else if (status >= 300 && status < 400) {
        exchange.sink = BodySink::Dropped;
    } else if (status >= 200 && status < 300) {
        exchange.sink = BodySink::Destination;
        if (!exchange.destination->begin()) {
            exchange.destinationFailed = true;
            return false;
        }
    } else {
        exchange.sink = BodySink::KeptPart;
    }
    return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    exchange->noteActivity();
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response begins (after "100 Continue", say): only the last one counts.
        exchange->outcome.headers = HTTPHeaders();
        exchange->responseStatus = statusOfLine(line);
        return size * count;
    }
    if (line.isEmpty() && exchange->responseStatus >= 200)
        return chooseSink(*exchange) ? size * count : 0;
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        exchange->outcome.headers.add(QString::fromUtf8(line.left(colon).trimmed()),
                                      QString::fromUtf8(line.mid(colon + 1).trimmed()));
    return size * count;
}

// A transfer fails only after a whole time-out without a byte either way.
int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* exchange = static_cast<Exchange*>(context);
    if (exchange->cancelled)
        return 1;
    if (downloaded + uploaded != exchange->bytesMoved) {
        exchange->bytesMoved = downloaded + uploaded;
        exchange->noteActivity();
    }
    if (Clock::now() - exchange->lastActivity >= exchange->idleLimit) {
        exchange->outcome.idle = true;
        return 1;
    }
    return 0;
}

bool isSafeHeaderText(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// A field whose name or value would break the request's framing is left out, so
// text from outside cannot add header fields of its own.
HeaderList headerList(const HTTPHeaders& headers, const QStringList& omittedDefaults)
{
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers.fields()) {
        const QByteArray rawName = name.toUtf8();
        const QByteArray rawValue = value.toUtf8();
        if (rawName.isEmpty() || rawName.contains(':') || !isSafeHeaderText(rawName) || !isSafeHeaderText(rawValue))
            continue;
        // curl drops "Name:" as "remove this field"; "Name;" sends it empty.
        const QByteArray line = rawValue.isEmpty() ? rawName + ';' : rawName + ": " + rawValue;
        list = curl_slist_append(list, line.constData());
    }
    if (!headers.contains(QStringLiteral("Expect")))
        list = curl_slist_append(list, "Expect:");
    for (const QString& name : omittedDefaults) {
        // "Name:" tells curl to send no such field, its own default included.
        const QByteArray rawName = name.toUtf8();
        if (!headers.contains(name) && !rawName.isEmpty() && !rawName.contains(':') && isSafeHeaderText(rawName))
            list = curl_slist_append(list, (rawName + ':').constData());
    }
    return HeaderList(list);
}

// Large blocks keep a big file's upload near the line's speed.
constexpr long kUploadBlock = 1024 * 1024;

void setStreamedBody(CURL* handle, Exchange& exchange)
{
    const URLRequest& request = exchange.request;
    exchange.upload.emplace(*request.streamedBody);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.streamedBody->size()));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, onUploadRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, onUploadSeek);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBlock);
    if (request.method != "POST")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
}

void setMethodAndBody(CURL* handle, Exchange& exchange)
{
    const URLRequest& request = exchange.request;
    const QByteArray& method = request.method;
    if (request.streamedBody) {
        setStreamedBody(handle, exchange);
    } else if (request.body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->constData());
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    }
}

// curl's own low-speed check would end a slow but steady trickle once its
// average falls under the limit; the idle rule lives in the progress callback,
// which curl calls about once a second even while the line is silent.
void setTimeouts(CURL* handle, std::chrono::milliseconds idleLimit)
{
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(idleLimit.count()));
}

void setTls(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    TrustStore::apply(handle);
}

// A body on disk is complete only after a transfer that ended well and a checked close.
void settleDestination(Exchange& exchange)
{
    if (exchange.sink != BodySink::Destination && !exchange.destinationFailed)
        return;
    CurlTransfer::Outcome& outcome = exchange.outcome;
    if (outcome.code == CURLE_OK && !exchange.destinationFailed && exchange.destination->finish())
        return;
    if (exchange.destinationFailed || outcome.code == CURLE_OK) {
        outcome.code = CURLE_WRITE_ERROR;
        outcome.errorText = exchange.destination->error();
    }
    exchange.destination->discard();
}

}  // namespace

CurlTransfer::CurlTransfer(CURLSH* caches)
    : m_handle(curl_easy_init())
    , m_caches(caches)
{
}

CurlTransfer::~CurlTransfer()
{
    curl_easy_cleanup(m_handle);
}

CurlTransfer::Outcome CurlTransfer::perform(const URLRequest& request, const std::atomic<bool>& cancelled)
{
    Outcome outcome;
    if (!m_handle) {
        outcome.code = CURLE_OUT_OF_MEMORY;
        return outcome;
    }
    const std::chrono::milliseconds idleLimit =
        request.timeoutInterval.count() > 0 ? request.timeoutInterval : URLRequest().timeoutInterval;
    Exchange exchange{outcome, request, cancelled, idleLimit, request.bodyDestination.get()};
    // Until a response's header fields say otherwise, a body with a destination is not kept whole in memory.
    exchange.sink = exchange.destination ? BodySink::KeptPart : BodySink::Memory;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toEncoded();
    const HeaderList headers = headerList(request.headers, request.omittedDefaultHeaders);

    // A reset keeps the connections, the handle's caches and its share.
    curl_easy_reset(m_handle);
    m_lastUrl = request.url;
    curl_easy_setopt(m_handle, CURLOPT_SHARE, m_caches);
    curl_easy_setopt(m_handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(m_handle, CURLOPT_PREREQFUNCTION, onSending);
    curl_easy_setopt(m_handle, CURLOPT_PREREQDATA, &exchange);
    if (!isRepeatable(request.method))
        curl_easy_setopt(m_handle, CURLOPT_MAXAGE_CONN, kSendOnceIdleSeconds);
    curl_easy_setopt(m_handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers.get());
    setMethodAndBody(m_handle, exchange);
    setTimeouts(m_handle, idleLimit);
    setTls(m_handle);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);

    outcome.code = curl_easy_perform(m_handle);
    outcome.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(outcome.code));
    if (outcome.bodyUnreadable)
        outcome.errorText = QStringLiteral("The file being sent could not be read or changed its size.");
    if (outcome.lostAfterSending)
        outcome.errorText =
            QStringLiteral("The connection closed before the server answered; the request was not sent again.");
    if (outcome.bodyTooLarge) {
        outcome.body = QByteArray();
        outcome.errorText = QStringLiteral("The reply is longer than the %1 bytes a reply may hold.")
                                .arg(URLRequest::kMaximumBodyInMemory);
    }
    settleDestination(exchange);

    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    outcome.statusCode = int(status);
    const char* effectiveUrl = nullptr;
    curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    outcome.url = effectiveUrl ? QUrl::fromEncoded(effectiveUrl) : request.url;
    // The options point into this call's buffers; none may outlive it.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    return outcome;
}
