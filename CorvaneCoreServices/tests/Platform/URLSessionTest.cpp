/*
 * Drives data tasks of a URLSession against loopback HTTPS servers and checks both ends: what the
 * completion handler was given and what the server recorded. A case registers canned replies,
 * builds a request, resumes its task and blocks on a semaphore until the handler has run. Trust
 * comes from SSL_CERT_FILE, which belongs to the whole process, so the fixtures set it before the
 * first request and unset it afterwards. Streaming cases send bodies to or from files of a
 * per-test home and also check what is left in the folder. The last fixture uses a server that
 * tells which connection carried each request.
 */
#include "Platform/URLSession.h"

#include "LoopbackHttpsServer.h"
#include "Platform/ResponseBodyFile.h"
#include "TestServerFixture.h"
#include "Support/ChildMode.h"
#include "Support/TestCertificates.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/Unprivileged.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QProcess>
#include <QTcpServer>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using CorvaneTest::readBytes;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What one handler call delivered, with the thread it ran on and the time since the waiter's clock
// started. A default Delivery is what a timed-out wait gives back: no data, no response and also
// no error. A missing error alone therefore doesn't prove success, so check the response or the
// data as well.
struct Delivery {
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
    std::thread::id thread;
    Clock::duration elapsed{};
};

// Waits for a task's handler the way the REST clients do: blocked on a semaphore,
// with no event loop running on the waiting thread. What the handler touches is
// shared with it, so a late call after a failed wait stays harmless.
class Waiter {
public:
    SessionCompletionHandler handler()
    {
        return [state = m_state](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                 std::optional<URLError> error) {
            {
                std::lock_guard guard(state->mutex);
                // A second call overwrites the first delivery, and only the counter shows that it
                // happened. The start time is read under the same lock that started() writes it
                // under.
                state->delivery = {std::move(data), std::move(response), std::move(error),
                                   std::this_thread::get_id(), Clock::now() - state->start};
                ++state->calls;
            }
            // Released after the lock is dropped, so the thread it wakes can take the mutex at
            // once in delivery().
            state->done.release();
        };
    }

    // Restarts the clock that elapsed is measured from. Called just before resume() it times the
    // whole transfer; the cancellation test calls it later, on a running task, to time the ending
    // alone.
    void started()
    {
        std::lock_guard guard(m_state->mutex);
        m_state->start = Clock::now();
    }
    // Takes one permit, and each handler call releases one. After a single completion a second
    // wait would run to its deadline, so tests wait once and then look at calls().
    bool wait(std::chrono::milliseconds deadline = 10s) { return m_state->done.try_acquire_for(deadline); }
    // Returns a copy made under the lock, so a later handler call can't change what a test is
    // comparing.
    Delivery delivery() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->delivery;
    }
    int calls() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::counting_semaphore<> done{0};
        int calls = 0;
        // Gives tests that never call started() a defined elapsed time, counted from the waiter's
        // construction.
        Clock::time_point start = Clock::now();
        Delivery delivery;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// GoogleTest builds a new fixture for each test, so cookies, kept connections and recorded
// requests don't pass from one case to the next. The jar is declared before the session because
// the session goes on using it after construction: cookies that a test puts in the jar later are
// expected on the wire. Keep that order, since members are destroyed in reverse.
class URLSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_certificates = CorvaneTest::makeTestCertificates(CorvaneTest::currentHome().root() + "/certificates");
        ASSERT_TRUE(m_certificates.ok);
        // Has to be set before the first connection, as the server's certificate is signed by a
        // test authority that the system's own store doesn't hold.
        qputenv("SSL_CERT_FILE", m_certificates.caFile.toUtf8());
        server = std::make_unique<LoopbackHttpsServer>(m_certificates);
        ASSERT_TRUE(server->isListening());
        server->route("/hello", CannedReply::answer(200, "hello", {{"Content-Type", "text/plain"}, {"X-Served-By", "loopback"}}));
        server->route("/landing", CannedReply::answer(200, "landed"));
    }

    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }

    // Turns the asynchronous task into a plain call. The clock starts before resume(), so elapsed
    // covers connecting and the handshake too. A missing completion is recorded with EXPECT,
    // because ASSERT can't be used in a function that returns a value; the caller then gets a
    // default Delivery. The task pointer is held until the wait is over.
    Delivery fetch(const URLRequest& request, URLSession& through, std::chrono::milliseconds deadline = 10s)
    {
        Waiter waiter;
        auto task = through.dataTask(request, waiter.handler());
        waiter.started();
        task->resume();
        EXPECT_TRUE(waiter.wait(deadline)) << "no completion for " << request.url.toString().toStdString();
        return waiter.delivery();
    }
    Delivery fetch(const URLRequest& request) { return fetch(request, session); }
    Delivery fetch(const QUrl& url) { return fetch(URLRequest(url)); }

    // A body of `size` bytes, one byte per `interval`; the request's own time-out unless one is given.
    Delivery fetchTrickle(int size, std::chrono::milliseconds interval, std::optional<std::chrono::milliseconds> timeout)
    {
        CannedReply trickle = CannedReply::answer(200, QByteArray(size, 'x'));
        trickle.byteInterval = interval;
        server->route("/trickle", trickle);
        // The deadline grows with the body so that the waiter never gives up before the transfer
        // can end: 45 bytes at 2 s each give 90 s plus 30 s of slack, 120 s in all.
        return fetchWithin(server->url("/trickle"), timeout, size * interval + 30s);
    }

    // Three bytes of the body, then silence on an open connection.
    Delivery fetchStalled(std::optional<std::chrono::milliseconds> timeout)
    {
        CannedReply stall = CannedReply::answer(200, QByteArray(16, 'x'));
        stall.stallAfter = 3;
        server->route("/stall", stall);
        // With no time-out given, the wait assumes the request's default of 60 s and allows 90 s;
        // a time-out of 2 s allows 32 s. The session's own time-out thus has to fire well before
        // the waiter's.
        return fetchWithin(server->url("/stall"), timeout, timeout.value_or(60s) + 30s);
    }

    Delivery fetchWithin(const QUrl& url, std::optional<std::chrono::milliseconds> timeout,
                         std::chrono::milliseconds deadline)
    {
        URLRequest request(url);
        // Left untouched when no time-out is given, so the request keeps its own default, which
        // two of the tests measure.
        if (timeout)
            request.timeoutInterval = *timeout;
        return fetch(request, session, deadline);
    }

    // Finds the earliest recorded request for a path, or nothing if none arrived. Tests use the
    // empty result as proof that a request was never sent. Where a path is requested several
    // times, later ones stay hidden here.
    std::optional<ReceivedRequest> received(const QByteArray& path) const
    {
        for (const ReceivedRequest& request : server->requests()) {
            if (request.path == path)
                return request;
        }
        return std::nullopt;
    }

    CorvaneTest::TestCertificates m_certificates;
    CookieJar jar;
    URLSession session{jar};
    std::unique_ptr<LoopbackHttpsServer> server;
};

TEST_F(URLSessionTest, FetchesFromAServerTrustedThroughSslCertFile)
{
    const Delivery result = fetch(server->url("/hello"));
    // The streamed message is evaluated only when the assertion fails, which is exactly when the
    // error exists, so dereferencing the optional here is valid. The same pattern is used
    // throughout.
    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 200);
    EXPECT_EQ(result.response->url, server->url("/hello"));
    EXPECT_EQ(result.data, "hello");
    // Header names compare without regard to case: the server sent X-Served-By and the lookup
    // spells it differently on purpose.
    EXPECT_EQ(result.response->value("x-served-BY"), "loopback");
    EXPECT_EQ(result.response->value("content-type"), "text/plain");
}

TEST_F(URLSessionTest, RefusesTheServerWithoutItsAuthority)
{
    qunsetenv("SSL_CERT_FILE");
    const Delivery result = fetch(server->url("/hello"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::Code::SecureConnectionFailed);
    EXPECT_FALSE(result.data);
    EXPECT_FALSE(result.response);
    // The handshake fails before any HTTP is written, so the server must not have seen even the
    // request's path.
    EXPECT_FALSE(received("/hello"));
}

// The authorities are read once for many connections: a file put in the place
// of the one the variable names, or a variable that names another file, counts
// from the next connection on.
TEST_F(URLSessionTest, TrustFollowsTheAuthoritiesFileAsItIsNow)
{
    const CorvaneTest::TestCertificates other =
        CorvaneTest::makeTestCertificates(CorvaneTest::currentHome().root() + "/other-certificates");
    ASSERT_TRUE(other.ok);
    const QString trusted = CorvaneTest::currentHome().root() + "/trusted.pem";
    // A new file renamed over the old one, the way a bundle is replaced.
    const auto trustOnly = [&trusted](const QString& caFile) {
        // The copy is written under another name and then renamed, which swaps the directory entry
        // in one step: the trusted name is never missing or half written, and it ends up on a
        // different file.
        CorvaneTest::writeBytes(trusted + ".new", readBytes(caFile));
        ASSERT_EQ(::rename(QFile::encodeName(trusted + ".new").constData(), QFile::encodeName(trusted).constData()), 0);
    };
    qputenv("SSL_CERT_FILE", trusted.toUtf8());

    trustOnly(m_certificates.caFile);
    const Delivery trustedServer = fetch(server->url("/hello"));
    EXPECT_FALSE(trustedServer.error) << trustedServer.error->description.toStdString();

    // The path and the variable stay the same and only the file behind the name changes. The
    // server that was accepted a moment ago must now fail, which a session holding on to the
    // authorities it read first, or to the earlier connection, would not show.
    trustOnly(other.caFile);
    const Delivery replaced = fetch(server->url("/hello"));
    ASSERT_TRUE(replaced.error);
    EXPECT_EQ(replaced.error->code, URLError::Code::SecureConnectionFailed);

    // Now the variable changes and the replaced file stays as it is, so success depends on the new
    // name being noticed.
    qputenv("SSL_CERT_FILE", m_certificates.caFile.toUtf8());
    const Delivery renamed = fetch(server->url("/hello"));
    EXPECT_FALSE(renamed.error) << renamed.error->description.toStdString();
}

// The first connections of a process come at once and all need the
// authorities, which only one of them reads.
TEST_F(URLSessionTest, TasksStartedTogetherAllTrustTheServer)
{
    constexpr int kTasks = 8;
    // Each element is default-constructed and so has a shared state of its own. Filling the vector
    // with copies of one Waiter would make all eight share a semaphore and a counter.
    std::vector<Waiter> waiters(kTasks);
    std::vector<std::shared_ptr<SessionDataTaskProtocol>> tasks;
    for (Waiter& waiter : waiters)
        tasks.push_back(session.dataTask(URLRequest(server->url("/hello")), waiter.handler()));
    // Tasks are all created first and resumed in a second loop, so that their first connections
    // overlap as closely as possible.
    for (const auto& task : tasks)
        task->resume();
    for (Waiter& waiter : waiters) {
        ASSERT_TRUE(waiter.wait());
        const Delivery delivery = waiter.delivery();
        ASSERT_FALSE(delivery.error) << delivery.error->description.toStdString();
        EXPECT_EQ(delivery.data, "hello");
    }
}

TEST_F(URLSessionTest, AnErrorStatusIsAResponseWithItsBody)
{
    // No route is registered for this path, so the server gives its own 404 page. An HTTP error
    // status is still a completed exchange: the handler gets a response and a body, and the error
    // stays empty.
    const Delivery result = fetch(server->url("/missing"));
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 404);
    EXPECT_EQ(result.data, "not here");
}

TEST_F(URLSessionTest, FailuresWithoutAnAnswerAreTold)
{
    // Listening and then closing yields a port that was free a moment ago. The URL is built before
    // close(), because serverPort() returns 0 once the server no longer listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nobodyListens(QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();

    const struct {
        QUrl url;
        URLError::Code code;
    } cases[] = {
        {nobodyListens, URLError::Code::CannotConnectToHost},
        {QUrl("ftp://127.0.0.1/file"), URLError::Code::UnsupportedURL},
        {QUrl("no url at all"), URLError::Code::BadURL},
    };
    for (const auto& c : cases) {
        // Even a URL that can't be requested at all is reported through the handler; fetch would
        // otherwise run into its deadline.
        const Delivery result = fetch(c.url);
        ASSERT_TRUE(result.error) << c.url.toString().toStdString();
        EXPECT_EQ(result.error->code, c.code) << c.url.toString().toStdString();
        EXPECT_FALSE(result.response);
    }
}

TEST_F(URLSessionTest, NothingIsSentBeforeResumeAndTheHandlerRunsOnceElsewhere)
{
    Waiter waiter;
    auto task = session.dataTask(URLRequest(server->url("/hello")), waiter.handler());
    // Leaves time for a request sent too early to show up at the server; checking straight away
    // would prove little.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server->requests().isEmpty());

    task->resume();
    // The second resume must have no effect: one handler call and one recorded request are
    // expected below.
    task->resume();
    ASSERT_TRUE(waiter.wait());
    // A surplus call would come after the first one, so the count is read only after a pause.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waiter.calls(), 1);
    EXPECT_NE(waiter.delivery().thread, std::this_thread::get_id());
    EXPECT_EQ(server->requests().size(), 1);
}

TEST_F(URLSessionTest, ASteadyTransferMayOutlastTheTimeOut)
{
    // Sixteen bytes at 250 ms take about 4 s, twice the time-out of 2 s, yet no single gap comes
    // near it. The 15 gaps alone make 3.75 s, which is why the check for more than 3 s holds with
    // some slack.
    const Delivery result = fetchTrickle(16, 250ms, 2s);
    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    EXPECT_EQ(result.data, QByteArray(16, 'x'));
    EXPECT_GT(result.elapsed, 3s);
}

TEST_F(URLSessionTest, ASilentTransferTimesOut)
{
    const Delivery result = fetchStalled(2s);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::Code::TimedOut);
    // Three bytes did arrive before the silence, but a failed transfer hands over neither the
    // partial body nor the response.
    EXPECT_FALSE(result.data);
    EXPECT_FALSE(result.response);
    EXPECT_GE(result.elapsed, 2s);
    // The upper bound shows that the session ended the wait itself, as fetchStalled would wait 32
    // s. Two seconds of slack cover connecting and coarse timers.
    EXPECT_LT(result.elapsed, 4s);
}

// At the default time-out of 60 s: a trickle far under one byte a second
// lives as long as no gap reaches the time-out, and one gap that does ends it.
TEST_F(URLSessionTest, TheDefaultTimeOutMeasuresGapsNotAverageSpeed)
{
    const Delivery result = fetchTrickle(45, 2s, std::nullopt);
    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    EXPECT_EQ(result.data, QByteArray(45, 'x'));
    // There are 44 gaps of 2 s between 45 bytes, so about 88 s pass. That is well beyond the 60 s
    // time-out, so a limit on the total time would have ended the transfer.
    EXPECT_GT(result.elapsed, 85s);
}

TEST_F(URLSessionTest, TheDefaultTimeOutEndsASilenceOfAMinute)
{
    const Delivery result = fetchStalled(std::nullopt);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::Code::TimedOut);
    EXPECT_GE(result.elapsed, 60s);
    EXPECT_LT(result.elapsed, 63s);
}

TEST_F(URLSessionTest, SendsHeaderFieldsOnceWhateverTheirCase)
{
    URLRequest request(server->url("/hello"));
    request.headers.set("accept", "text/plain");
    // Replaces the value set under the lower-case name, so a single Accept field goes out,
    // carrying the later value.
    request.headers.set("Accept", "application/json");
    // Written out as it stands, the line break would end this field and begin another. The session
    // leaves the whole field out and doesn't send a shortened one, as the two checks on X-Injected
    // and X-Note show.
    request.headers.set("X-Note", "first\r\nX-Injected: yes");
    fetch(request);

    const std::optional<ReceivedRequest> sent = received("/hello");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->headers.values("accept"), QStringList{"application/json"});
    EXPECT_FALSE(sent->headers.contains("X-Injected"));
    EXPECT_FALSE(sent->headers.contains("X-Note"));
}

TEST_F(URLSessionTest, CredentialsFollowARedirectOnlyToTheSameOrigin)
{
    // The first location is relative and stays in the origin. The second leads to the same server
    // and port under the name localhost, and a different host name is enough to make it another
    // origin.
    const struct {
        QByteArray from;
        QByteArray location;
        QByteArray to;
        bool credentialsKept;
    } cases[] = {
        {"/moved-here", "/landing-here", "/landing-here", true},
        {"/moved-away", server->url("/landing-away", "localhost").toEncoded(), "/landing-away", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        server->route(c.from, CannedReply::redirect(302, c.location));
        server->route(c.to, CannedReply::answer(200, "landed"));

        URLRequest request(server->url(c.from));
        request.headers.set("authorization", "Bearer secret");
        request.headers.set("X-AUTH-TOKEN", "token");
        request.headers.set("X-Signature", "signed");
        request.headers.set("X-Plain", "plain");
        // Marks X-Signature as a credential for this request, again regardless of case.
        // Authorization and X-Auth-Token are dropped without being listed, while X-Plain, which is
        // listed nowhere, must survive both redirects.
        request.credentialHeaders = {"x-signature"};
        const Delivery result = fetch(request);

        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->statusCode, 200);
        EXPECT_EQ(result.response->url.path().toUtf8(), c.to);
        EXPECT_EQ(result.data, "landed");
        const std::optional<ReceivedRequest> moved = received(c.from);
        const std::optional<ReceivedRequest> landed = received(c.to);
        ASSERT_TRUE(moved && landed);
        // Shows that the credential did go out on the first hop, so its absence after the redirect
        // is the redirect's doing.
        EXPECT_EQ(moved->headers.value("Authorization"), "Bearer secret");
        for (const char* credential : {"Authorization", "X-Auth-Token", "X-Signature"})
            EXPECT_EQ(landed->headers.contains(credential), c.credentialsKept) << credential;
        EXPECT_EQ(landed->headers.value("X-Plain"), "plain");
    }
}

TEST_F(URLSessionTest, RedirectKeepsOrDropsTheBodyByStatus)
{
    const struct {
        int status;
        QByteArray method;
        bool bodyKept;
    } cases[] = {
        {303, "GET", false},
        {302, "GET", false},
        {307, "POST", true},
        {308, "POST", true},
        {301, "PUT", true},
        {302, "PUT", true},
        {303, "GET", false},
        {307, "PUT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The method in the table is the one that must arrive, not the one sent. A PUT is sent
        // only where a PUT is expected; the other rows start as POST. The row 302 with GET, for
        // instance, sends a POST to /post-302 and expects a GET without a body at /after-post-302.
        const QByteArray sentMethod = c.method == "PUT" ? "PUT" : "POST";
        const QByteArray name = sentMethod.toLower() + "-" + QByteArray::number(c.status);
        const QByteArray from = "/" + name;
        const QByteArray to = "/after-" + name;
        server->route(from, CannedReply::redirect(c.status, to));
        server->route(to, CannedReply::answer(200, "done"));

        URLRequest request(server->url(from), sentMethod);
        request.headers.set("Content-Type", "application/json");
        request.body = QByteArray("{\"a\":1}");
        const Delivery result = fetch(request);

        ASSERT_TRUE(result.response);
        const std::optional<ReceivedRequest> landed = received(to);
        ASSERT_TRUE(landed);
        EXPECT_EQ(landed->method, c.method);
        EXPECT_EQ(landed->body, c.bodyKept ? "{\"a\":1}" : "");
        // Content-Type describes the body, so it has to stay or go together with it.
        EXPECT_EQ(landed->headers.contains("Content-Type"), c.bodyKept);
    }
}

// A second server on another port of the same host: another origin.
class URLSessionTwoOriginsTest : public URLSessionTest {
protected:
    void SetUp() override
    {
        // Runs first because the second server uses the certificates made there. Both servers are
        // then trusted through the same authority, so a refused or altered redirect can't be put
        // down to trust.
        URLSessionTest::SetUp();
        elsewhere = std::make_unique<LoopbackHttpsServer>(m_certificates);
        ASSERT_TRUE(elsewhere->isListening());
        // The different text tells which of the two servers answered.
        elsewhere->route("/landing", CannedReply::answer(200, "landed elsewhere"));
    }

    std::unique_ptr<LoopbackHttpsServer> elsewhere;
};

TEST_F(URLSessionTwoOriginsTest, ARedirectToAnotherOriginCarriesNoBodyAndNoCredential)
{
    // Within one origin 307 and 308 keep the method and the body. Across origins all four statuses
    // must come out as a bare GET, so that a sign-in form is never posted to another server.
    for (const int status : {301, 302, 307, 308}) {
        for (const QByteArray method : {"POST", "PUT"}) {
            const QByteArray from = "/login-" + method + "-" + QByteArray::number(status);
            SCOPED_TRACE(from.toStdString());
            server->route(from, CannedReply::redirect(status, elsewhere->url("/landing").toEncoded()));

            URLRequest request(server->url(from), method);
            request.headers.set("Content-Type", "application/x-www-form-urlencoded");
            request.headers.set("Authorization", "Basic c2VjcmV0");
            request.headers.set("X-Auth-Token", "token");
            // Set by hand on the request and not taken from the jar: an explicit Cookie field
            // counts as a credential too.
            request.headers.set("Cookie", "session=abc");
            request.body = QByteArray("username=jdoe&password=secret");
            const Delivery result = fetch(request);

            ASSERT_TRUE(result.response);
            EXPECT_EQ(result.data, "landed elsewhere");
            ASSERT_FALSE(elsewhere->requests().isEmpty());
            // All eight combinations land on the same path, so the newest record is the one of
            // this round. The list is asserted to be non-empty first, as last() needs an element.
            const ReceivedRequest landed = elsewhere->requests().last();
            EXPECT_EQ(landed.method, "GET");
            EXPECT_EQ(landed.body, "");
            for (const char* field : {"Authorization", "X-Auth-Token", "Cookie", "Content-Type"})
                EXPECT_FALSE(landed.headers.contains(field)) << field;
        }
    }
}

TEST_F(URLSessionTwoOriginsTest, ARedirectFromHttpsToHttpIsRefused)
{
    // A real listener on the plain port: an attempted connection would succeed and be noticed
    // below. Against a closed port, a session that tried to follow the redirect would look much
    // like one that refused.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    server->route("/downgrade",
                  CannedReply::redirect(307, QStringLiteral("http://127.0.0.1:%1/landing").arg(plain.serverPort()).toUtf8()));

    URLRequest request(server->url("/downgrade"), "POST");
    request.body = QByteArray("password=secret");
    const Delivery result = fetch(request);

    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::Code::SecureConnectionFailed);
    EXPECT_FALSE(result.response);
    // Not even a connection may be opened. Checking only for a missing request would overlook one
    // that was opened and then dropped.
    EXPECT_FALSE(plain.waitForNewConnection(200));
}

// A caller that keeps to its origin reads the redirect that would lead out of it.
TEST_F(URLSessionTwoOriginsTest, ARequestKeptInItsOriginGetsTheRedirectAsItsReply)
{
    // Each row that isn't followed leaves the origin in a different way: by port, by host name, or
    // by scheme alone, since /to-http points at the same host and port as the HTTPS server.
    const struct {
        QByteArray from;
        int status;
        QByteArray location;
        bool followed;
    } cases[] = {
        {"/stays", 302, "/landing", true},
        {"/other-port", 307, elsewhere->url("/landing").toEncoded(), false},
        {"/other-host", 302, server->url("/landing", "localhost").toEncoded(), false},
        {"/to-http", 308, "http://127.0.0.1:" + QByteArray::number(server->port()) + "/landing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toStdString());
        // Built with answer() so that the redirect has a body and an extra field, which must reach
        // the caller unchanged when it isn't followed.
        server->route(c.from, CannedReply::answer(c.status, "moved", {{"Location", c.location}, {"X-Reason", "moved"}}));

        URLRequest request(server->url(c.from), "PUT");
        request.body = QByteArray("document");
        request.redirectsStayInOrigin = true;
        const Delivery result = fetch(request);

        ASSERT_FALSE(result.error) << result.error->description.toStdString();
        ASSERT_TRUE(result.response);
        if (c.followed) {
            EXPECT_EQ(result.response->statusCode, 200);
            EXPECT_EQ(result.data, "landed");
            continue;
        }
        EXPECT_EQ(result.response->statusCode, c.status);
        EXPECT_EQ(result.response->url, server->url(c.from));
        EXPECT_EQ(result.response->value("Location"), QString::fromUtf8(c.location));
        EXPECT_EQ(result.response->value("X-Reason"), "moved");
        EXPECT_EQ(result.data, "moved");
    }
    // The other-port row must never touch the second server. Of the five requests at the first
    // one, /stays accounts for two, itself and /landing, and the three unfollowed redirects for
    // one each.
    EXPECT_TRUE(elsewhere->requests().isEmpty());
    EXPECT_EQ(server->requests().size(), 5);
}

TEST_F(URLSessionTest, CookiesGoBackToTheHostThatSetThem)
{
    server->route("/sign-in", CannedReply::answer(200, "ok", {{"Set-Cookie", "session=abc; Path=/; Secure; HttpOnly"}}));
    fetch(server->url("/sign-in"));
    // Put straight into the jar after the session was built. The cookie names no domain, so it
    // belongs to the host of the URL given here, beside the one that the server set.
    jar.setCookiesFromUrl({QNetworkCookie("X-Auth-Token", "token")}, server->url("/"));

    fetch(server->url("/hello"));
    // The same server under another host name: cookies go by host, so none may be sent here.
    fetch(server->url("/landing", "localhost"));

    const std::optional<ReceivedRequest> sameHost = received("/hello");
    const std::optional<ReceivedRequest> otherHost = received("/landing");
    ASSERT_TRUE(sameHost && otherHost);
    EXPECT_EQ(sameHost->headers.value("Cookie"), "session=abc; X-Auth-Token=token");
    EXPECT_FALSE(otherHost->headers.contains("Cookie"));
    EXPECT_EQ(jar.cookiesForUrl(server->url("/")).size(), 2);
}

// The uploads and the header-token queries carry the token themselves; a
// cookie from the jar could name another sign-in's token beside it.
TEST_F(URLSessionTest, ARequestWithTheTokenInAHeaderFieldTakesNoCookieFromTheJar)
{
    // The second cookie has nothing to do with the token. It shows that the jar is passed over as
    // a whole for such a request, not just the cookie with the clashing name.
    jar.setCookiesFromUrl({QNetworkCookie("X-Auth-Token", "earlier"), QNetworkCookie("route", "b2")}, server->url("/"));
    URLRequest withToken(server->url("/hello"));
    withToken.headers.add("X-Auth-Token", "current");

    fetch(withToken);
    // The following request without the field gets both cookies again, so the jar itself was left
    // unchanged.
    fetch(server->url("/landing"));

    const std::optional<ReceivedRequest> headerToken = received("/hello");
    const std::optional<ReceivedRequest> plain = received("/landing");
    ASSERT_TRUE(headerToken && plain);
    EXPECT_FALSE(headerToken->headers.contains("Cookie"));
    EXPECT_EQ(headerToken->headers.value("X-Auth-Token"), "current");
    EXPECT_EQ(plain->headers.value("Cookie"), "X-Auth-Token=earlier; route=b2");
}

TEST_F(URLSessionTest, EndingTheSessionCancelsWhatStillRuns)
{
    CannedReply stall = CannedReply::answer(200, QByteArray(16, 'x'));
    // After one byte the server goes silent, so without a cancellation the task would run until
    // the default time-out of 60 s.
    stall.stallAfter = 1;
    server->route("/stall", stall);
    Waiter waiter;
    {
        URLSession shortLived(jar);
        auto task = shortLived.dataTask(URLRequest(server->url("/stall")), waiter.handler());
        task->resume();
        // Waits until the server has the request, so that leaving the scope ends a transfer under
        // way and not one that hasn't begun.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return received("/stall").has_value(); }, 5s));
        waiter.started();
    }
    // There is no wait before this check: the session's destructor has to see to it that the
    // handler has run before it returns.
    ASSERT_EQ(waiter.calls(), 1);
    ASSERT_TRUE(waiter.delivery().error);
    EXPECT_EQ(waiter.delivery().error->code, URLError::Code::Cancelled);
    EXPECT_LT(waiter.delivery().elapsed, 2s);
}

// Runs as an ordinary user in a process of its own, where a process limit of
// zero makes every new thread fail, as on a machine out of processes.
TEST(URLSessionWithoutThreads, AResumedTaskStillReportsOnceAndTheSessionCloses)
{
    // The step forks: only a process without the threads of earlier cases forks safely.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    // An ordinary user is needed because Linux doesn't hold root to the process limit. The step's
    // result comes back as the lambda's return value, so it uses plain returns in place of
    // assertions.
    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([] {
        // A session that waits forever for a lost task must fail the step, not hang the test.
        ::alarm(20);
        CookieJar jar;
        // Built while threads can still be made, so the limit hits only the resumed task. Held by
        // pointer so that closing it can be tried inside the step, while the limit and the alarm
        // are still in force.
        auto session = std::make_unique<URLSession>(jar);
        rlimit limit{};
        ::getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = 0;
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
            return false;
        try {
            std::thread([] {}).join();
            return false;  // threads can still be made: the step shows nothing
        } catch (const std::system_error&) {
        }

        Waiter waiter;
        // Which error is reported doesn't matter, only that one is. No thread can be started any
        // more, yet the handler must run on a thread other than this one, so it has to be one that
        // existed before the limit.
        auto task = session->dataTask(URLRequest(QUrl("https://127.0.0.1:9/")), waiter.handler());
        task->resume();
        if (!waiter.wait(5s))
            return false;
        std::this_thread::sleep_for(300ms);
        const Delivery delivery = waiter.delivery();
        const bool once = waiter.calls() == 1 && delivery.error && !delivery.response &&
                          delivery.thread != std::this_thread::get_id();
        // Closing is part of what is tested: if it hangs, the alarm ends the process and the step
        // fails.
        session.reset();
        return once;
    }));
}

// Everything the folder holds, hidden entries included.
QStringList entriesOf(const QString& folder)
{
    // Without QDir::Hidden a leftover whose name starts with a dot would go unnoticed, and the
    // checks for an empty folder would pass wrongly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class URLSessionStreamingTest : public URLSessionTest {
protected:
    void SetUp() override
    {
        URLSessionTest::SetUp();
        folder = CorvaneTest::currentHome().home() + "/target";
        ASSERT_TRUE(QDir().mkpath(folder));
        // Shared between the test and its request, so the test can ask for size and completeness
        // after the transfer. toFolder() reads the member on each call, so a test can put a new
        // object here before its next request.
        destination = std::make_shared<ResponseBodyFile>(folder);
    }

    URLRequest toFolder(const QByteArray& path)
    {
        URLRequest request(server->url(path));
        request.bodyDestination = destination;
        return request;
    }

    QString folder;
    std::shared_ptr<ResponseBodyFile> destination;
};

TEST_F(URLSessionStreamingTest, ASuccessfulBodyGoesToDiskAndAppearsOnlyWhenMoved)
{
    // The odd 7 bytes keep the length off the usual buffer sizes, so a lost last part would show.
    // The pattern runs 0, 131, 11 and so on and repeats only after 251 bytes, so a dropped or
    // swapped block of a power-of-two size changes the content.
    QByteArray big(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 % 251);
    server->route("/big", CannedReply::answer(200, big));

    const Delivery result = fetch(toFolder("/big"));
    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    ASSERT_TRUE(result.response);
    // A body that went to disk leaves data present but empty; a missing value would not compare
    // equal to an empty array.
    EXPECT_EQ(result.data, QByteArray());
    ASSERT_TRUE(destination->isComplete());
    EXPECT_EQ(destination->size(), big.size());

    const QString path = folder + "/Report.docx";
    QFile::remove(path);
    ASSERT_EQ(destination->moveTo(path, ResponseBodyFile::Placement::Replace), ResponseBodyFile::MoveOutcome::Moved);
    EXPECT_EQ(readBytes(path), big);
    EXPECT_EQ(entriesOf(folder), QStringList{"Report.docx"});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The finished file is readable by other users, whereas during the transfer it has mode 0600,
    // as the test of the interrupted body checks.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// A reply read into memory is bounded, whatever the server sends; the same
// length to a destination is a download and goes to disk whole.
TEST_F(URLSessionStreamingTest, ABodyPastTheMemoryBoundFailsUnlessItGoesToDisk)
{
    // One byte above the bound is the smallest body that must fail in memory. Both fetches get a
    // longer deadline because of its size.
    const qsizetype length = URLRequest::kMaximumBodyInMemory + 1;
    server->route("/endless", CannedReply::answer(200, QByteArray(length, 'x')));

    const Delivery inMemory = fetch(URLRequest(server->url("/endless")), session, 60s);
    ASSERT_TRUE(inMemory.error);
    EXPECT_EQ(inMemory.error->code, URLError::Code::DataLengthExceedsMaximum);
    EXPECT_FALSE(inMemory.data);

    const Delivery toDisk = fetch(toFolder("/endless"), session, 60s);
    ASSERT_FALSE(toDisk.error) << toDisk.error->description.toStdString();
    EXPECT_EQ(destination->size(), length);
}

TEST_F(URLSessionStreamingTest, OnlyTheFinalSuccessfulBodyGoesToTheDestination)
{
    server->route("/moved", CannedReply::answer(302, "a redirect's own page", {{"Location", "/landing"}}));
    // An error page of 2 MiB doesn't fail the request: it is cut to kMaximumKeptBody bytes and
    // kept in memory, as the table below expects.
    server->route("/huge-error", CannedReply::answer(500, QByteArray(2 * 1024 * 1024, '{')));
    // In each row one of the two places stays empty. Only the reply that ends the chain with
    // success goes to disk, so the redirect's own page appears in neither.
    const struct {
        QByteArray path;
        int status;
        QByteArray inMemory;
        QByteArray onDisk;
    } cases[] = {
        {"/moved", 200, "", "landed"},
        {"/missing", 404, "not here", ""},
        {"/huge-error", 500, QByteArray(URLRequest::kMaximumKeptBody, '{'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Each row needs an unused destination, since completeness left over from the row before
        // would spoil the check.
        destination = std::make_shared<ResponseBodyFile>(folder);
        const Delivery result = fetch(toFolder(c.path));
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->statusCode, c.status);
        EXPECT_EQ(result.data, c.inMemory);
        EXPECT_EQ(destination->isComplete(), !c.onDisk.isEmpty());
        if (destination->isComplete()) {
            ASSERT_EQ(destination->moveTo(folder + "/kept", ResponseBodyFile::Placement::Replace),
                      ResponseBodyFile::MoveOutcome::Moved);
            EXPECT_EQ(readBytes(folder + "/kept"), c.onDisk);
            QFile::remove(folder + "/kept");
        }
        // The moved file has been removed by now, so whatever is still listed would be a leftover
        // of the transfer.
        EXPECT_EQ(entriesOf(folder), QStringList());
    }
}

TEST_F(URLSessionStreamingTest, AnInterruptedBodyLeavesNothingBehind)
{
    CannedReply cut = CannedReply::answer(200, QByteArray(100000, 'x'));
    // The connection closes after 40,000 of the 100,000 bytes announced. The length shows that the
    // body is incomplete, so it counts as a lost connection and not as a short success.
    cut.closeAfter = 40000;
    server->route("/cut", cut);
    CannedReply stall = CannedReply::answer(200, QByteArray(100000, 'y'));
    stall.stallAfter = 40000;
    server->route("/stall", stall);

    const Delivery cutResult = fetch(toFolder("/cut"));
    ASSERT_TRUE(cutResult.error);
    EXPECT_EQ(cutResult.error->code, URLError::Code::NetworkConnectionLost);
    EXPECT_FALSE(cutResult.response);
    EXPECT_FALSE(destination->isComplete());
    EXPECT_EQ(entriesOf(folder), QStringList());

    // While it arrives the body is a private file of the folder.
    URLRequest stalled = toFolder("/stall");
    // Long enough to look at the file while the transfer hangs, short enough to end the test soon.
    stalled.timeoutInterval = 1500ms;
    Waiter waiter;
    auto task = session.dataTask(stalled, waiter.handler());
    task->resume();
    // The folder was empty just before, so its single entry must be the file being received. Its
    // mode is read while the server is silent and before the time-out removes it.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return entriesOf(folder).size() == 1; }, 5s));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + '/' + entriesOf(folder).first()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_TRUE(waiter.wait());
    ASSERT_TRUE(waiter.delivery().error);
    EXPECT_EQ(waiter.delivery().error->code, URLError::Code::TimedOut);
    EXPECT_EQ(entriesOf(folder), QStringList());
}

TEST_F(URLSessionStreamingTest, AFolderThatCannotTakeTheBodyFailsTheTransferAndNamesIt)
{
    const QString missing = CorvaneTest::currentHome().home() + "/no-such-folder";
    // Creating the object for a missing folder isn't what fails; the error comes with the
    // transfer. Its description has to contain the folder's path, so that a user can tell which
    // place couldn't be written.
    destination = std::make_shared<ResponseBodyFile>(missing);
    const Delivery result = fetch(toFolder("/hello"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, URLError::Code::CannotWriteToFile);
    EXPECT_TRUE(result.error->description.contains(missing)) << result.error->description.toStdString();
    EXPECT_FALSE(result.response);
}

// A file that cannot grow as far as the body fails the transfer, whether the
// write that fails comes while the body arrives or only as it ends.
TEST_F(URLSessionStreamingTest, ABodyThatCannotBeWrittenWholeFailsTheTransfer)
{
    // The bodies go past this limit by 30 KiB and by 824 KiB.
    constexpr rlim_t kFileLimit = 200 * 1024;
    const struct {
        const char* when;
        qsizetype size;
    } cases[] = {
        {"as the body ends", 230 * 1024},
        {"while it arrives", 1024 * 1024},
    };
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; by default the signal would
    // end the whole test process.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        server->route("/large", CannedReply::answer(200, QByteArray(c.size, 'z')));
        destination = std::make_shared<ResponseBodyFile>(folder);
        rlimit limited = before;
        // Only the soft limit is lowered, so it can be raised again without privileges. It covers
        // the whole process, which is why it is in force just for the fetch and is restored before
        // the first assertion that could leave the test.
        limited.rlim_cur = kFileLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Delivery result = fetch(toFolder("/large"));
        ::setrlimit(RLIMIT_FSIZE, &before);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, URLError::Code::CannotWriteToFile);
        EXPECT_TRUE(result.error->description.contains(folder)) << result.error->description.toStdString();
        EXPECT_FALSE(destination->isComplete());
        EXPECT_EQ(entriesOf(folder), QStringList());
    }
    ::signal(SIGXFSZ, SIG_DFL);
}

TEST(ResponseBodyFile, KeepsOrReplacesWhatIsAtTheFinalPath)
{
    const QString folder = CorvaneTest::currentHome().home();
    const QString taken = folder + "/taken.txt";
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();

    ResponseBodyFile body(folder);
    // The chain stops at the first step that fails, and the order matters: begin, append, then
    // finish before the body can be moved.
    ASSERT_TRUE(body.begin() && body.append("new", 3) && body.finish());
    // A refusal because the name is taken doesn't use up the body: the same object is moved
    // successfully two lines further down.
    EXPECT_EQ(body.moveTo(taken, ResponseBodyFile::Placement::KeepExisting), ResponseBodyFile::MoveOutcome::TargetExists);
    EXPECT_EQ(readBytes(taken), "earlier");
    ASSERT_EQ(body.moveTo(taken, ResponseBodyFile::Placement::Replace), ResponseBodyFile::MoveOutcome::Moved);
    EXPECT_EQ(readBytes(taken), "new");
    // Once moved there is nothing left to move, and nothing to remove.
    EXPECT_EQ(body.moveTo(folder + "/again.txt", ResponseBodyFile::Placement::Replace),
              ResponseBodyFile::MoveOutcome::Failed);
    EXPECT_EQ(entriesOf(folder).filter("taken").size(), 1);

    ResponseBodyFile abandoned(folder);
    // Never finished, as when a transfer breaks off half way. discard() then has to remove exactly
    // the one entry that writing created.
    ASSERT_TRUE(abandoned.begin() && abandoned.append("gone", 4));
    const QStringList whileWriting = entriesOf(folder);
    abandoned.discard();
    EXPECT_EQ(entriesOf(folder).size(), whileWriting.size() - 1);
}

// ---- Bodies streamed from a file ----

class URLSessionStreamedBodyTest : public URLSessionTest {
protected:
    void SetUp() override
    {
        URLSessionTest::SetUp();
        // A 201 here tells the upload's answer from a plain 200, and the 307 on the second route
        // keeps method and body, so a body sent there has to be sent twice.
        server->route("/upload", CannedReply::answer(201, "{}"));
        server->route("/moved", CannedReply::redirect(307, "/upload"));
    }

    // Writes the bytes and opens the file again for sending. The path is the same each time and
    // WriteOnly truncates, so a later call replaces the content. Tests can also reach the file
    // through uploadPath() after it was opened.
    std::shared_ptr<const OpenedFile> openFile(const QByteArray& bytes) const
    {
        QFile file(uploadPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return OpenedFile::open(uploadPath());
    }
    static QString uploadPath() { return CorvaneTest::currentHome().home() + "/upload.bin"; }

    Delivery send(const QByteArray& path, std::shared_ptr<const OpenedFile> file, const QByteArray& method = "POST")
    {
        URLRequest request(server->url(QString::fromLatin1(path)), method);
        // The body on the wire is three parts in a row: five bytes of head, the file's bytes, five
        // bytes of tail.
        request.streamedBody = std::make_shared<const StreamedBody>("head:", std::move(file), ":tail");
        return fetch(request);
    }

    // Unlike received(), keeps every request for the path in the order of the server's list, so
    // last() is the newest and the size shows whether something was sent twice.
    QList<ReceivedRequest> receivedAll(const QByteArray& path) const
    {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest& request : server->requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }
};

TEST_F(URLSessionStreamedBodyTest, SendsTheBodyWithItsLengthAndNotChunked)
{
    const QByteArray content(3 * 1024 * 1024 + 17, 'z');
    for (const QByteArray method : {"POST", "PUT"}) {
        SCOPED_TRACE(method.constData());
        const Delivery reply = send("/upload", openFile(content), method);
        ASSERT_TRUE(reply.response);
        EXPECT_EQ(reply.response->statusCode, 201);
        const ReceivedRequest landed = receivedAll("/upload").last();
        EXPECT_EQ(landed.method, method);
        EXPECT_EQ(landed.body, "head:" + content + ":tail");
        // The two framing strings add 10 bytes, so for 3,145,745 bytes of file the field must read
        // 3145755. A length known beforehand is also what makes chunked encoding unnecessary.
        EXPECT_EQ(landed.headers.value("Content-Length"), QString::number(content.size() + 10));
        EXPECT_FALSE(landed.headers.contains("Transfer-Encoding"));
    }
}

TEST_F(URLSessionStreamedBodyTest, ARedirectThatKeepsTheBodySendsItFromItsStartAgain)
{
    const QByteArray content(200000, 'q');
    const Delivery reply = send("/moved", openFile(content));
    ASSERT_TRUE(reply.response);
    EXPECT_EQ(reply.response->statusCode, 201);
    for (const QByteArray path : {"/moved", "/upload"}) {
        SCOPED_TRACE(path.constData());
        // Each hop got exactly one request. The full comparison at the second one fails if the
        // file is read on from where the first hop stopped and not from its start.
        ASSERT_EQ(receivedAll(path).size(), 1);
        EXPECT_EQ(receivedAll(path).first().body, "head:" + content + ":tail");
    }
}

TEST_F(URLSessionStreamedBodyTest, AFileThatChangedSinceOpeningEndsTheTransferWithAnError)
{
    const auto file = openFile(QByteArray(100000, 'a'));
    QFile changed(uploadPath());
    // Shortens the file in place after it was opened, so 60,000 of its bytes are gone by the time
    // the body is read.
    ASSERT_TRUE(changed.resize(40000));

    const Delivery reply = send("/upload", file);
    EXPECT_FALSE(reply.response);
    ASSERT_TRUE(reply.error);
    // The exact text is compared because it separates this cause from an ordinary network failure.
    EXPECT_EQ(reply.error->description, "The file being sent could not be read or changed its size.");
}

// ---- Connections kept between requests, counted at the test server ----

class URLSessionKeptConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    }

    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }

    // Everything but a GET carries a small form body. The waiter's clock isn't restarted, as these
    // tests count connections and not time.
    Delivery send(const QByteArray& method, const QString& path)
    {
        URLRequest request(QUrl(server.baseUrl() + path), method);
        if (method != "GET")
            request.body = QByteArray("accesstoken=none");
        Waiter waiter;
        auto task = session.dataTask(request, waiter.handler());
        task->resume();
        EXPECT_TRUE(waiter.wait()) << "no completion for " << method.constData() << " " << path.toStdString();
        return waiter.delivery();
    }

    QList<qint64> connectionsOf(const QString& path) const { return server.connectionsOf(path); }

    // Strict on purpose: an error status counts as not answered, so a test can't mistake a 404 for
    // a working connection.
    static bool answered(const Delivery& delivery)
    {
        return !delivery.error && delivery.response && delivery.response->statusCode == 200;
    }

    CorvaneTest::TestServerFixture server;
    CookieJar jar;
    URLSession session{jar};
};

const QString kDiscovery = QStringLiteral("/api");
const QString kRevocation = QStringLiteral("/auth/oauth2/revoke-token");

// The sockets of this process that are connected to `port` of the loopback, by their inodes.
QStringList socketsTo(quint16 port)
{
    QStringList inodes;
    QFile table("/proc/self/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return inodes;
    const QString remote = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : table.readAll().split('\n')) {
        // simplified() reduces the padding to single spaces so that the columns can be indexed: 2
        // is the remote address, 3 the state and 9 the inode. Matching the remote address picks
        // the client's end, since the server's end has the port on its local side. The size check
        // skips the empty last line.
        const QStringList fields = QString::fromLatin1(line).simplified().split(' ');
        // Connected (state 01) to the port.
        if (fields.size() > 9 && fields[2] == remote && fields[3] == "01")
            inodes.append(fields[9]);
    }
    return inodes;
}

TEST_F(URLSessionKeptConnectionTest, ASecondRequestGoesOutOnTheFirstOnesConnectionWhichNoStartedProgramInherits)
{
    ASSERT_TRUE(answered(send("GET", kDiscovery)));
    const QStringList kept = socketsTo(server.port());
    ASSERT_EQ(kept.size(), 1) << "the connection was not kept";
    QProcess listing;
    // The child lists its own descriptors, where a socket appears as a link named socket:[inode].
    // If the kept connection were inherited across exec, its inode would show up there.
    listing.start("ls", {"-l", "/proc/self/fd"});
    ASSERT_TRUE(listing.waitForFinished(10000));
    EXPECT_FALSE(listing.readAllStandardOutput().contains(("socket:[" + kept.first() + "]").toLatin1()));

    ASSERT_TRUE(answered(send("GET", kDiscovery)));
    ASSERT_TRUE(answered(send("POST", kRevocation)));
    // The server's list has one entry for each request, so three equal numbers mean that the GETs
    // and the POST all used the first connection.
    const QList<qint64> connections = connectionsOf(kDiscovery) + connectionsOf(kRevocation);
    ASSERT_EQ(connections.size(), 3);
    EXPECT_EQ(connections.count(connections.first()), 3);
}

// Requests that run at once each take a transfer of their own, with its
// connections, and later ones go out on what the earlier ones left.
TEST_F(URLSessionKeptConnectionTest, RequestsRunAtOnceEachTakeATransferOfTheirOwnAndLeaveItsConnections)
{
    constexpr int kThreads = 6;
    constexpr int kRequestsEach = 5;
    std::vector<std::thread> threads;
    std::atomic<int> answeredRequests{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int request = 0; request < kRequestsEach; ++request)
                answeredRequests += answered(send("GET", kDiscovery));
        });
    }
    // All threads are joined before the counts are read, so no request is still under way.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answeredRequests, kThreads * kRequestsEach);
    const QList<qint64> connections = connectionsOf(kDiscovery);
    ASSERT_EQ(connections.size(), kThreads * kRequestsEach);
    const std::set<qint64> opened(connections.begin(), connections.end());
    // Thirty requests may open at most 14 connections. Six would do if each thread found one free
    // every time; the wider bound allows for unlucky timing but still fails if connections aren't
    // reused.
    EXPECT_LT(opened.size(), std::size_t(kThreads * kRequestsEach / 2));
}

// Nothing of the connections, TLS sessions and authorities so far carries
// over a fresh start (a sign-out, a change of the server) or a change of trust.
TEST_F(URLSessionKeptConnectionTest, AFreshStartOrAChangedTrustOpensANewConnection)
{
    // A copy of the server's authority file, so that the test can replace it without touching the
    // original. Its content stays the same through all the cases.
    const QString trusted = CorvaneTest::currentHome().root() + "/trusted.pem";
    CorvaneTest::writeBytes(trusted, readBytes(server.caFile()));
    qputenv("SSL_CERT_FILE", trusted.toUtf8());
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a fresh start", [this] { session.startAfresh(); }},
        {"the authorities' file replaced",
         [&trusted] {
             const QByteArray path = QFile::encodeName(trusted);
             // The same bytes are written again: replacing the file must count as a change of
             // trust even when the content is equal.
             CorvaneTest::writeBytes(trusted + ".new", readBytes(trusted));
             ASSERT_EQ(::rename((path + ".new").constData(), path.constData()), 0);
         }},
        {"another authorities' file named", [this] { qputenv("SSL_CERT_FILE", server.caFile().toUtf8()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's list grows over all the rounds, so only the entries from here on belong to
        // this one. The first two must share a connection, which proves there was one to give up,
        // and the third must differ.
        const qsizetype before = connectionsOf(kDiscovery).size();
        ASSERT_TRUE(answered(send("GET", kDiscovery)));
        ASSERT_TRUE(answered(send("GET", kDiscovery)));
        c.change();
        ASSERT_TRUE(answered(send("GET", kDiscovery)));
        const QList<qint64> connections = connectionsOf(kDiscovery).mid(before);
        ASSERT_EQ(connections.size(), 3);
        EXPECT_EQ(connections[1], connections[0]);
        EXPECT_NE(connections[2], connections[1]);
    }
}

// A server closes a kept connection while it is idle, or just as a request
// arrives on it. A request that changes nothing is sent again on a new
// connection; one that may change the server's data is not, since the server
// may have carried it out: its caller hears of the lost connection.
TEST_F(URLSessionKeptConnectionTest, ARequestAfterTheServerClosedTheConnectionIsAnsweredAndOnlyAReadIsSentTwice)
{
    // The last column counts the requests that reached the server. A connection closed while idle
    // never carried the request, so even a POST may go out on a new one and is counted once.
    // Closed on arrival, the GET is counted twice and the POST once.
    const struct {
        const char* name;
        QByteArray method;
        QString path;
        bool closedOnArrival;
        bool answered;
        int sent;
    } cases[] = {
        {"a read after an idle close", "GET", kDiscovery, false, true, 1},
        {"a change after an idle close", "POST", kRevocation, false, true, 1},
        {"a read closed on its arrival", "GET", kDiscovery, true, true, 2},
        {"a change closed on its arrival", "POST", kRevocation, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves a kept connection behind for the server to close; without it the request under
        // test would simply open a new one.
        ASSERT_TRUE(answered(send("GET", kDiscovery)));
        // The fault applies to a single arrival, so a repeated read gets through on its second
        // try. In the idle case the server must report at least one closed connection, or the
        // round would test nothing.
        if (c.closedOnArrival)
            ASSERT_TRUE(server.addFault({{"method", QString::fromLatin1(c.method)}, {"path", c.path}, {"close", true},
                                         {"times", 1}}));
        else
            ASSERT_FALSE(server.control("POST", "/_test/connections/close").value("data").toObject().value("closed")
                             .toArray().isEmpty());
        // Taken after the warm-up request, which goes to the same path as the reads and would
        // otherwise be counted with them.
        const qsizetype before = connectionsOf(c.path).size();

        const Delivery reply = send(c.method, c.path);
        EXPECT_EQ(answered(reply), c.answered);
        if (!c.answered) {
            ASSERT_TRUE(reply.error);
            EXPECT_EQ(reply.error->code, URLError::Code::NetworkConnectionLost);
        }
        EXPECT_EQ(connectionsOf(c.path).size() - before, c.sent);
    }
}

}  // namespace
