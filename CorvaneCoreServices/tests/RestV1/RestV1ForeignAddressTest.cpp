/*
 * Checks that the login goes only to the configured server, whatever address discovery or a
 * redirect offers. The first fixture opens a plain TCP listener on another loopback port, lets the
 * test server advertise it or redirect to it, and then looks for a connection. The table further
 * down replaces the network with a scripted session, so that the exact login URL can be compared.
 * Where a discovered address matters, the server's switches are set before the client is made.
 */
#include "RestV1ServerTest.h"

#include "Doubles/ScriptedURLSession.h"
#include "Support/Wait.h"

#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

// A loopback listener that stands for an address the password must never reach.
class RestV1ForeignAddress : public RestV1ServerTest {
protected:
    void SetUp() override
    {
        // The listener names no port, so the system picks a free one. If listening fails the
        // assertion ends the set-up and the test body is skipped; untouched() would otherwise pass
        // with nobody listening.
        RestV1ServerTest::SetUp();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    }

    QString listenerAddress(const QString& scheme) const
    {
        // The scheme changes only the text. The listener speaks no TLS, but an https attempt would
        // still show as a TCP connection.
        return QStringLiteral("%1://127.0.0.1:%2/api/v1").arg(scheme).arg(listener.serverPort());
    }

    // True when no connection came, so not a byte was sent there.
    bool untouched() { return !listener.waitForNewConnection(200); }

    QTcpServer listener;
};

TEST_F(RestV1ForeignAddress, DiscoveredAddressOffTheServerIsNotUsed)
{
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        ASSERT_TRUE(server.setSwitches({{"discovery_v1_url", listenerAddress(scheme)}}));
        const LoginResult result = discoveredClient()->login();
        // Proves that the login manager did accept the foreign address, so that turning it down is
        // the client's own decision.
        EXPECT_EQ(LoginManager::shared()->BASE_URL(), listenerAddress(scheme));
        EXPECT_EQ(result.state, ApiReturnState::Success) << scheme.toStdString();
        EXPECT_TRUE(untouched()) << scheme.toStdString();
    }
    // One login for each scheme, both received by the configured server.
    EXPECT_EQ(requestsTo("PUT", "/api/v1/session/login").size(), 2);
}

TEST_F(RestV1ForeignAddress, RedirectOfTheLoginIsNotFollowed)
{
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        // Removes the fault of the round before, so that the https round is answered with its own
        // Location.
        server.control("DELETE", "/_test/faults");
        // A 307 asks for the same method and body again, so a client that followed it would repeat
        // the PUT with the password.
        ASSERT_TRUE(server.addFault({{"method", "PUT"},
                                     {"path", "^/api/v1/session/login$"},
                                     {"status", 307},
                                     {"body", R"({"error":{"code":"E307","message":"Moved"}})"},
                                     {"add_headers", QJsonObject{{"Location", listenerAddress(scheme) + "/session/login"}}}}));
        const LoginResult result = discoveredClient()->login();
        EXPECT_EQ(result.state, ApiReturnState::Failure) << scheme.toStdString();
        EXPECT_EQ(result.errorCode, "E307");
        EXPECT_TRUE(untouched()) << scheme.toStdString();
    }
}

}  // namespace

namespace {

// ---- Which base address the client takes from the login manager ----

struct BaseUrlCase {
    const char* name;
    QString serverURL;  // "%1" is the server's port
    QString offered;    // the discovered v1 address; empty: discovery fails
    QString expected;
};

const BaseUrlCase kBaseUrlCases[] = {
    {"EmptyIsBuiltLowerCased", "LOCALHOST:%1", "", "https://localhost:%1/api/v1"},
    {"OnTheServerKeepsItsCapitals", "127.0.0.1:%1", "https://127.0.0.1:%1/API/V1", "https://127.0.0.1:%1/API/V1"},
    // The URL writes its host in small letters; the path shows the address was kept.
    {"HostComparedWithoutCase", "localhost:%1", "https://LocalHost:%1/API/v1", "https://localhost:%1/API/v1"},
    {"PlainHttpIsRefused", "127.0.0.1:%1", "http://127.0.0.1:%1/api/v1", "https://127.0.0.1:%1/api/v1"},
    {"OtherPortIsRefused", "127.0.0.1:%1", "https://127.0.0.1:1/api/v1", "https://127.0.0.1:%1/api/v1"},
    {"OtherHostIsRefused", "127.0.0.1:%1", "https://elsewhere.example:%1/api/v1", "https://127.0.0.1:%1/api/v1"},
};

void PrintTo(const BaseUrlCase& c, std::ostream* out) { *out << c.name; }

class RestV1BaseURL : public RestV1ServerTest, public testing::WithParamInterface<BaseUrlCase> {
protected:
    // Works on a copy, since replace() changes its string. A text without the marker, such as the
    // empty offer, comes back unchanged.
    QString withPort(const QString& text) const { return QString(text).replace("%1", QString::number(server.port())); }
};

TEST_P(RestV1BaseURL, IsTheDiscoveredOneOnlyOnTheServer)
{
    const BaseUrlCase& row = GetParam();
    Global::setServerURL(withPort(row.serverURL));
    ASSERT_TRUE(server.setSwitches(row.offered.isEmpty() ? QJsonObject{{"discovery", "broken"}}
                                                          : QJsonObject{{"discovery_v1_url", withPort(row.offered)}}));
    // A login manager made earlier could still hold an older address; dropping it makes shared()
    // start from the switches just set.
    LoginManager::dispose();
    ASSERT_EQ(LoginManager::shared()->BASE_URL(), withPort(row.offered));

    ScriptedURLSession session;
    session.enqueue(ScriptedURLSession::Reply::json(200, R"({"X-Auth-Token":"t-1"})"));
    RestApiVersion1 client(session);
    EXPECT_EQ(CorvaneTest::completesWithin(30s, [&] { return client.login(); }).state, ApiReturnState::Success);
    // Exactly one request also shows that a refused address was not tried first.
    ASSERT_EQ(session.requests().size(), 1u);
    EXPECT_EQ(session.requests()[0].url.toString(), withPort(row.expected) + "/session/login");
}

INSTANTIATE_TEST_SUITE_P(Addresses, RestV1BaseURL, testing::ValuesIn(kBaseUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
