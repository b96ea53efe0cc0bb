#include "Platform/URLSession.h"

#include "Platform/CurlTransfer.h"
#include "Platform/HandlerCourier.h"
#include "Platform/KeptConnections.h"
#include "Platform/UrlOrigin.h"

#include <QNetworkCookie>

#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <signal.h>

namespace {

constexpr int kMaxRedirects = 16;

const QStringList kCredentialHeaders = {
    QStringLiteral("Authorization"), QStringLiteral("Proxy-Authorization"), QStringLiteral("X-Auth-Token"),
    QStringLiteral("Cookie"), QStringLiteral("Set-Cookie"),
};

class DataTask;

struct Completion {
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
};

Completion failure(URLError::Code code, const QString& description)
{
    return {std::nullopt, std::nullopt, URLError{code, description}};
}

URLError::Code errorCode(const CurlTransfer::Outcome& outcome)
{
    if (outcome.idle)
        return URLError::Code::TimedOut;
    if (outcome.bodyUnreadable)
        return URLError::Code::Unknown;
    if (outcome.bodyTooLarge)
        return URLError::Code::DataLengthExceedsMaximum;
    if (outcome.lostAfterSending)
        return URLError::Code::NetworkConnectionLost;
    switch (outcome.code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return URLError::Code::Cancelled;
    case CURLE_OPERATION_TIMEDOUT:
        return URLError::Code::TimedOut;
    case CURLE_URL_MALFORMAT:
        return URLError::Code::BadURL;
    case CURLE_WRITE_ERROR:
        return URLError::Code::CannotWriteToFile;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLError::Code::UnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return URLError::Code::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLError::Code::CannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return URLError::Code::NetworkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return URLError::Code::SecureConnectionFailed;
    default:
        return URLError::Code::Unknown;
    }
}

// Only http and https go out, to a host.
std::optional<Completion> refusal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return failure(URLError::Code::BadURL, QStringLiteral("bad URL"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return failure(URLError::Code::UnsupportedURL, QStringLiteral("unsupported URL scheme"));
    return std::nullopt;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttp(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

void dropBody(URLRequest& request)
{
    request.method = "GET";
    request.body.reset();
    request.streamedBody.reset();
    request.headers.remove(QStringLiteral("Content-Type"));
    request.headers.remove(QStringLiteral("Content-Length"));
}

// 301 and 302 turn a POST into a GET and 303 anything but a HEAD, as browsers do.
// A body goes to no other origin than the one it was sent to, whatever the status
// asks: a login's password must not end up on a server the response names.
bool losesBody(const URLRequest& request, int status, bool leavesOrigin)
{
    if (request.method == "GET" || request.method == "HEAD")
        return false;
    return leavesOrigin || status == 303 || ((status == 301 || status == 302) && request.method == "POST");
}

// The request that follows a redirect from `request`, whose answer is `outcome`.
URLRequest redirected(const URLRequest& request, const CurlTransfer::Outcome& outcome, const QUrl& target)
{
    URLRequest next = request;
    next.url = target;
    const bool leavesOrigin = !UrlOrigin::same(outcome.url, target);
    if (losesBody(request, outcome.statusCode, leavesOrigin))
        dropBody(next);
    if (leavesOrigin) {
        for (const QString& name : kCredentialHeaders + request.credentialHeaders)
            next.headers.remove(name);
    }
    return next;
}

// Where a redirect in `outcome` points, or nothing when the response is final.
std::optional<QUrl> redirectTarget(const CurlTransfer::Outcome& outcome)
{
    const std::optional<QString> location = outcome.headers.value(QStringLiteral("Location"));
    if (!location || !isRedirect(outcome.statusCode))
        return std::nullopt;
    return outcome.url.resolved(QUrl(*location));
}

// A caller that asked to stay in its origin reads the redirect itself instead.
bool staysInOrigin(const URLRequest& original, const QUrl& target)
{
    return UrlOrigin::same(original.url, target) && !isHttp(target);
}

}  // namespace

struct URLSession::Core {
    explicit Core(CookieJar& jar)
        : cookies(jar)
    {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // Made now, while threads can still be made, for the task that later cannot get one.
        HandlerCourier::start();
    }

    // Registers a task that starts; false once the session is closing.
    bool begin(DataTask* task)
    {
        std::lock_guard guard(mutex);
        if (closing)
            return false;
        running.insert(task);
        return true;
    }

    void end(DataTask* task)
    {
        std::lock_guard guard(mutex);
        running.erase(task);
        allEnded.notify_all();
    }

    void close();

    CookieJar& cookies;
    KeptConnections connections;
    std::mutex mutex;
    std::condition_variable allEnded;
    bool closing = false;
    std::set<DataTask*> running;
};

namespace {

class DataTask : public SessionDataTaskProtocol, public std::enable_shared_from_this<DataTask> {
public:
    DataTask(std::shared_ptr<URLSession::Core> core, const URLRequest& request, SessionCompletionHandler handler)
        : m_core(std::move(core))
        , m_request(request)
        , m_handler(std::move(handler))
    {
    }

    void resume() override
    {
        if (m_started.exchange(true))
            return;
        if (!m_core->begin(this))
            m_cancelled = true;
        try {
            std::thread([self = shared_from_this()] { self->run(); }).detach();
        } catch (const std::system_error&) {
            deliverStartFailure();
        }
    }

    void cancel() { m_cancelled = true; }

private:
    void run()
    {
        // A peer that closes early must give this thread a write error, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        finish(fetch());
    }

    // The caller expects its handler on another thread, never inside resume();
    // only when not even the courier can run does it get it here.
    void deliverStartFailure()
    {
        const auto report = [self = shared_from_this()] {
            self->finish(failure(URLError::Code::Unknown, QStringLiteral("no thread could be started for the request")));
        };
        if (!HandlerCourier::post(report))
            report();
    }

    void finish(Completion completion)
    {
        {
            // The handler and what it holds go before the session learns the task ended.
            SessionCompletionHandler handler = std::move(m_handler);
            if (handler)
                handler(std::move(completion.data), std::move(completion.response), std::move(completion.error));
        }
        m_core->end(this);
    }

    Completion fetch()
    {
        URLRequest request = m_request;
        if (std::optional<Completion> refused = refusal(request.url))
            return *refused;
        KeptConnections::Borrowed borrowed = m_core->connections.borrow(request.url);
        CurlTransfer& transfer = borrowed.transfer();
        for (int redirects = 0;; ++redirects) {
            if (m_cancelled)
                return failure(URLError::Code::Cancelled, QStringLiteral("cancelled"));
            const CurlTransfer::Outcome outcome = transfer.perform(withCookies(request), m_cancelled);
            if (outcome.code != CURLE_OK)
                return failure(errorCode(outcome), outcome.idle ? QStringLiteral("The request timed out.") : outcome.errorText);
            storeCookies(outcome);
            const std::optional<QUrl> target = redirectTarget(outcome);
            if (!target || (m_request.redirectsStayInOrigin && !staysInOrigin(m_request, *target)))
                return {outcome.body, HTTPURLResponse{outcome.statusCode, outcome.url, outcome.headers}, std::nullopt};
            if (redirects == kMaxRedirects)
                return failure(URLError::Code::TooManyRedirects, QStringLiteral("too many redirects"));
            if (std::optional<Completion> refused = refusal(*target))
                return *refused;
            if (!isHttp(outcome.url) && isHttp(*target))
                return failure(URLError::Code::SecureConnectionFailed,
                               QStringLiteral("a redirect from https to http was refused"));
            request = redirected(request, outcome, *target);
        }
    }

    // The request as sent: the jar's cookies for its URL after any the caller gave.
    // A request that carries the session token in a header field takes none from
    // the jar: a cookie there may hold another sign-in's token.
    URLRequest withCookies(const URLRequest& request) const
    {
        QStringList pairs;
        if (const std::optional<QString> given = request.headers.value(QStringLiteral("Cookie")))
            pairs.append(*given);
        const bool tokenInHeader = request.headers.contains(CookieJar::SessionTokenName);
        for (const QNetworkCookie& cookie : tokenInHeader ? QList<QNetworkCookie>() : m_core->cookies.cookiesForUrl(request.url))
            pairs.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
        if (pairs.isEmpty())
            return request;
        URLRequest sent = request;
        sent.headers.set(QStringLiteral("Cookie"), pairs.join(QStringLiteral("; ")));
        return sent;
    }

    void storeCookies(const CurlTransfer::Outcome& outcome) const
    {
        for (const QString& header : outcome.headers.values(QStringLiteral("Set-Cookie")))
            m_core->cookies.setCookiesFromUrl(QNetworkCookie::parseCookies(header.toUtf8()), outcome.url);
    }

    const std::shared_ptr<URLSession::Core> m_core;
    const URLRequest m_request;
    SessionCompletionHandler m_handler;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_cancelled{false};
};

}  // namespace

void URLSession::Core::close()
{
    std::unique_lock lock(mutex);
    closing = true;
    for (DataTask* task : running)
        task->cancel();
    allEnded.wait(lock, [this] { return running.empty(); });
}

URLSession::URLSession(CookieJar& cookies)
    : m_core(std::make_shared<Core>(cookies))
{
}

URLSession::~URLSession()
{
    m_core->close();
}

void URLSession::startAfresh()
{
    m_core->connections.startAfresh();
}

URLSession& URLSession::shared()
{
    static URLSession session;
    return session;
}

std::shared_ptr<SessionDataTaskProtocol> URLSession::dataTask(const URLRequest& request,
                                                              SessionCompletionHandler completionHandler)
{
    return std::make_shared<DataTask>(m_core, request, std::move(completionHandler));
}
