/*
 * Tests the redirect listener with real connections to 127.0.0.1. The fixture picks a free port,
 * wraps each test's answer in a handler that records the addresses it was asked about, and fetch()
 * plays the browser. The cases follow a listener until an answer ends it or its lifetime does, and
 * check that a port already taken gives a reason instead of a listener. The last one checks which
 * addresses count as loopback, without opening a socket.
 */
#include "Platform/LoopbackRedirectListener.h"

#include "Platform/URLSession.h"
#include "Support/Wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>

using namespace std::chrono_literals;

namespace {

struct Fetched {
    int status = 0;  // 0: no connection
    QByteArray body;
};

// One GET through the product's URL session, as a browser asks for the address.
Fetched fetch(const QString& address)
{
    Fetched fetched;
    // Makes the asynchronous task a blocking call. The callback writes to locals by reference, so
    // the function must not return before it has released this.
    std::binary_semaphore done{0};
    URLSession session;
    session
        .dataTask(URLRequest(QUrl(address), "GET"),
                  [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError>) {
                      // Without a response the status stays 0, which is how the tests see that
                      // nobody listens any more.
                      if (response)
                          fetched = {response->statusCode, data.value_or(QByteArray())};
                      done.release();
                  })
        ->resume();
    done.acquire();
    return fetched;
}

// A port of 127.0.0.1 that no program listens on at the moment it is picked.
quint16 freePort()
{
    // The probe closes on return, which frees the port for the listener. Another program could
    // still take it in between.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class LoopbackListener : public testing::Test {
protected:
    void SetUp() override
    {
        port = freePort();
        ASSERT_NE(port, 0);
        address = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);
    }

    // Listens with a handler that records each address and answers as `answer` says.
    LoopbackRedirectListener::Started listen(std::function<LoopbackRedirectListener::Answer(const QUrl&)> answer,
                                             std::chrono::milliseconds lifetime = 60s)
    {
        return LoopbackRedirectListener::listen(
            QUrl(address),
            [this, answer](const QUrl& redirect) {
                // Held while the answer runs too, so an answer must not call askedSoFar(), which
                // locks the same mutex.
                const std::lock_guard lock(mutex);
                // Fully encoded, so an escape such as %2B is compared as it was sent and not as
                // the character it stands for.
                asked.append(redirect.toString(QUrl::FullyEncoded));
                return answer(redirect);
            },
            lifetime);
    }

    QStringList askedSoFar()
    {
        const std::lock_guard lock(mutex);
        return asked;
    }

    quint16 port = 0;
    QString address;
    std::mutex mutex;
    QStringList asked;
};

// The one return of a sign-in: the handler gets the address with its query as
// the browser wrote it, the browser its page, and nothing connects afterwards.
TEST_F(LoopbackListener, TakesTheAnswerItIsDoneWithAndStopsListening)
{
    LoopbackRedirectListener::Started started = listen([](const QUrl& redirect) {
        // Only the address with the expected state ends the listening; the forged one gets a 400
        // and the listener stays.
        const bool ours = redirect.query(QUrl::FullyEncoded).contains("state=s1");
        return LoopbackRedirectListener::Answer{ours, ours ? 200 : 400, ours ? "<p>done</p>" : "<p>not ours</p>"};
    });
    ASSERT_TRUE(started.listener) << started.failure.toStdString();
    EXPECT_TRUE(started.listener->isListening());

    // The state is right but the path is not: the listener answers 404 itself, and the list
    // checked below shows the handler was not asked.
    EXPECT_EQ(fetch("http://127.0.0.1:" + QString::number(port) + "/elsewhere?state=s1").status, 404);
    const Fetched forged = fetch(address + "?code=x&state=forged");
    EXPECT_EQ(forged.status, 400);
    EXPECT_EQ(forged.body, "<p>not ours</p>");
    EXPECT_TRUE(started.listener->isListening());
    // A plus sign and an escaped plus mean different things in a query, so both must arrive as
    // written.
    const Fetched taken = fetch(address + "?code=a+b%2Bc&state=s1");
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, "<p>done</p>");

    EXPECT_EQ(askedSoFar(), (QStringList{address + "?code=x&state=forged", address + "?code=a+b%2Bc&state=s1"}));
    // The browser may have its page before the listener has stopped, hence the wait. The next
    // fetch makes sense only after it.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !started.listener->isListening(); }, 10s));
    EXPECT_EQ(fetch(address + "?code=late&state=s1").status, 0);
    EXPECT_EQ(askedSoFar().size(), 2);
}

TEST_F(LoopbackListener, StopsListeningWhenItsLifetimeHasPassed)
{
    LoopbackRedirectListener::Started started =
        listen([](const QUrl&) { return LoopbackRedirectListener::Answer{false, 400, {}}; }, 300ms);
    ASSERT_TRUE(started.listener) << started.failure.toStdString();

    // Nothing connects here, so only the 300 ms lifetime can end the listening; 10 s is just the
    // limit for a slow machine.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !started.listener->isListening(); }, 10s));
    EXPECT_EQ(fetch(address + "?code=late").status, 0);
    EXPECT_TRUE(askedSoFar().isEmpty());
}

// Another program that holds the port first: the listener says so and takes nothing.
TEST_F(LoopbackListener, APortHeldElsewhereIsAFailureWithItsReason)
{
    QTcpServer other;
    // Holds the port until the test ends, so the listener cannot bind it.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, port));

    const LoopbackRedirectListener::Started started =
        listen([](const QUrl&) { return LoopbackRedirectListener::Answer{true, 200, {}}; });

    EXPECT_FALSE(started.listener);
    EXPECT_FALSE(started.failure.isEmpty());
}

TEST(LoopbackRedirectAddress, IsAnHttpAddressOfTheLoopbackInterface)
{
    // The port may be missing, and the scheme may be in capitals.
    for (const char* loopback : {"http://127.0.0.1:17871/callback", "http://localhost/cb", "http://[::1]:5/cb",
                                 "HTTP://127.0.0.1:80/"})
        EXPECT_TRUE(LoopbackRedirectListener::isLoopbackAddress(QUrl(loopback))) << loopback;
    // Loopback alone is not enough, as https is refused, and neither is a private address such as
    // 10.0.0.1.
    for (const char* other : {"https://127.0.0.1:17871/callback", "http://10.0.0.1/cb", "http://example.test/cb",
                              "vfmApp://oauth2-callback", ""})
        EXPECT_FALSE(LoopbackRedirectListener::isLoopbackAddress(QUrl(other))) << other;
}

}  // namespace
