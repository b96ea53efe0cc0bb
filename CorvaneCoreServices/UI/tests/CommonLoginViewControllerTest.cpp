#include "Login/ApiHelperAccess.h"
#include "Messaging/NotificationController.h"
#include "Platform/CookieJar.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Session/SignInPorts.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/LogCapture.h"
#include "Support/SignInTestServer.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"
#include "UI/CommonLoginViewController.h"
#include "UI/NTLMLoginView.h"
#include "UI/QtSignInWindows.h"
#include "UI/SignInWebPage.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// SetUp registers this process as running under this identifier, and the callback-scheme test
// listens under it. Both have to use the same one.
const QString kAgent = QStringLiteral("com.corvane.vellagent");

// Keeps the detail text of the notices the sign-in code shows, so that a test can check both how
// many there were and what they said. It shows nothing itself.
class RecordingNotices : public ApiHelperAccess {
public:
    ErrorInfo getErrorInfo(const QJsonValue&) const override { return {}; }
    // The flag and the two other strings are dropped, since the tests compare the detail alone.
    void showDetailedNotificationAlertWithoutIcon(bool, const QString&, const QString&,
                                                  const QString& detailedErrorMsg) const override
    {
        const std::lock_guard lock(m_mutex);
        m_details.append(detailedErrorMsg);
    }
    // Gives a copy made under the lock, so the caller can go through the list while another thread
    // adds to it.
    QStringList details() const
    {
        const std::lock_guard lock(m_mutex);
        return m_details;
    }

private:
    // Mutable, like the list below, because the overridden methods are const and still have to
    // lock and record.
    mutable std::mutex m_mutex;
    mutable QStringList m_details;
};

// The network-login sheet as a user who always gives the same answer.
class AnsweringSheet : public SignInWindows {
public:
    explicit AnsweringSheet(NTLMWindowAnswer answer) : m_answer(std::move(answer)) {}
    // The tests that use this sheet build the sign-in window themselves, so these two run nothing
    // and give no answer.
    std::optional<long long> runCommonLoginWindow() const override { return std::nullopt; }
    std::optional<long long> runWebLoginWindow() const override { return std::nullopt; }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString& host, const QString& port) const override
    {
        // Records the request before answering, as "host:port". The challenge tests compare this
        // with the server's name, so the format matters.
        asked.append(host + ':' + port);
        return m_answer;
    }
    mutable QStringList asked;

private:
    NTLMWindowAnswer m_answer;
};

// Whether the page's script gives true before the deadline, asked again and again.
bool pageHolds(QWebEngineView* view, const QString& script, std::chrono::milliseconds deadline = 30s)
{
    // The page may still be loading or moving to another address, so the script is run again until
    // it gives true or the deadline passes. Each try gets two seconds, after which it counts as
    // false.
    return CorvaneTest::waitUntil(
        [&] {
            // Shared with the callback because the answer can arrive after this try has given up,
            // when a plain local variable would be gone.
            auto answer = std::make_shared<std::optional<bool>>();
            view->page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toBool(); });
            CorvaneTest::waitUntil([&] { return answer->has_value(); }, 2s);
            return answer->value_or(false);
        },
        deadline);
}

// The common ground of the sign-in tests: a server per test, the process-wide ports replaced by
// recorders, and helpers that run the window and question the server. What SetUp installs for the
// whole process TearDown takes out again, so that one test does not answer for the next.
class EmbeddedSignIn : public testing::Test {
protected:
    // With `trusted` false the server is created with the opposite option and SetUp leaves out the
    // step that makes the web views trust its certificate authority.
    explicit EmbeddedSignIn(bool trusted = true)
        : server(CorvaneTest::TestServerFixture::Options{{}, {}, !trusted}), m_trusted(trusted)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        if (m_trusted) {
            ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        }
        // Set for an untrusted server too. There the discovery can still succeed and the failure
        // comes from the web view, which is the case AnUntrustedServer needs.
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        Global::setServerURL(server.serverName());
        NotificationController::installPorts();
        ApiHelperAccess::install(notices);
        // The port keeps the object given here. A test that assigns another `sheet` has to install
        // it again, as AServerChallenge does.
        SignInWindows::install(sheet);
        // The agent counts as running, so the window does not wait for one to start.
        ASSERT_TRUE(RunningPrograms::registerCurrentProcess(kAgent, "Corvane Agent"));
        // Alerts reach the recording presenter only outside a unit-test run.
        qunsetenv("UnitTest");
        alerts = CorvaneTest::RecordingAlertPresenter::install();
    }

    void TearDown() override
    {
        // Puts back the variable that SetUp removed, so code run after this test is again in a
        // unit-test run.
        qputenv("UnitTest", "1");
        AlertPresenter::install(nullptr);
        RunningPrograms::unregisterCurrentProcess();
        SignInWindows::install(nullptr);
        ApiHelperAccess::install(nullptr);
        // The login manager is shared by the whole process, while the server belongs to one test.
        // Disposing of it keeps this sign-in from the next test.
        LoginManager::dispose();
    }

    // Runs the window modally; `drive` acts as the user once the run has begun.
    int runWindow(const std::function<void(CommonLoginViewController&)>& drive)
    {
        // A new window for each run, so a test can call this more than once. The callback is taken
        // by reference, which holds because exec() returns before this function does.
        CommonLoginViewController window(LoginManager::shared());
        window.setModalWindow(true);
        // A timer of zero fires once the event loop of exec() turns, so `drive` meets a window
        // that is already in its modal run.
        QTimer::singleShot(0, &window, [&] { drive(window); });
        // Ends a run that hangs. No test expects -42, so the hang shows up as a wrong response.
        // The window is the timer's context, so a window that is gone cancels it.
        QTimer::singleShot(90s, &window, [&] { window.done(-42); });
        return window.exec();
    }

    // An ASSERT that fails here returns from this helper alone. The caller goes on, and the
    // failure is still reported with the address the view had reached.
    static void showsThePage(CommonLoginViewController& window, const QString& script, const QString& screenshot)
    {
        ASSERT_TRUE(pageHolds(window.webView(), script)) << window.webView()->url().toString().toStdString();
        CorvaneTest::saveScreenshot(&window, screenshot);
    }

    // Needs a page with the server's form on it, which is why the callers first switch
    // "authorize_mode" to "form". `button` is the element id to click, "signin" or "deny".
    static void signInAs(CommonLoginViewController& window, const QString& user, const QString& password,
                         const QString& button, const QString& screenshot)
    {
        showsThePage(window, "document.getElementById('username') !== null", screenshot);
        // The values go between single quotes in the script as they are, so they must not hold a
        // quote or a backslash. The click sends the form from inside the page, as a user's click
        // would.
        window.webView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('username').value = '%1';"
                           "document.getElementById('password').value = '%2';"
                           "document.getElementById('%3').click();")
                .arg(user, password, button));
    }

    // Picks the log entries whose path equals `path` exactly. The tests use the size of the result
    // to tell whether a token exchange took place, and how often.
    QList<QJsonObject> requestsTo(const QString& path) const
    {
        QList<QJsonObject> found;
        for (const QJsonValue& entry : server.requestLog()) {
            if (entry.toObject().value("path").toString() == path)
                found.append(entry.toObject());
        }
        return found;
    }

    // The user the server signed in with this access token; empty when it knows none.
    QString userOfToken(const QString& token) const
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(server.baseUrl() + "/api"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The request names the test server's authority itself, so the lookup works even where the
        // web views were never told to trust it.
        tls.setCaCertificates(QSslCertificate::fromPath(server.caFile()));
        request.setSslConfiguration(tls);
        request.setRawHeader("X-Auth-Token", token.toUtf8());
        QNetworkReply* reply = network.get(request);
        CorvaneTest::waitUntil([&] { return reply->isFinished(); }, 10s);
        // Qt's JSON lookups give empty values for absent keys. A reply without a user, or one that
        // is not JSON, therefore ends as an empty string and not as an error.
        const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value("data").toObject();
        reply->deleteLater();
        return data.value("user").toObject().value("id").toString();
    }

    CorvaneTest::TestServerFixture server;
    std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
    // The default answer accepts with a domain user. The tests keep this pointer so that they can
    // read `asked` after the window has used the sheet.
    std::shared_ptr<AnsweringSheet> sheet = std::make_shared<AnsweringSheet>(NTLMWindowAnswer{1, true, "CORP\\alice", "pw"});
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts;

private:
    bool m_trusted;
};

// The full code flow: form, redirect, exchange, stored token. The checks inside the callback hold
// while the window is up, those after it once the window has ended.
TEST_F(EmbeddedSignIn, TheCodeFlowCapturesTheRedirectAndStoresTheIssuedToken)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    // Plants an old token cookie. The first check in the window expects it gone, so the window
    // must not start with the cookies of an earlier sign-in.
    CookieJar::shared().setCookiesFromUrl({QNetworkCookie("X-Auth-Token", "old")}, QUrl(server.baseUrl()));

    const int response = runWindow([this](CommonLoginViewController& window) {
        EXPECT_TRUE(CookieJar::shared().cookiesForUrl(QUrl(server.baseUrl())).isEmpty());
        EXPECT_EQ(window.windowTitle(), "Sign In  [" + window.serverName() + "]");
        EXPECT_EQ(window.webView()->page()->profile()->httpUserAgent(), CommonLoginViewController::userAgent);
        EXPECT_TRUE(window.webView()->page()->profile()->isOffTheRecord());
        EXPECT_TRUE(NotificationController::getloginWindowState());
        signInAs(window, "JDOE", "jane-secret", "signin", "code-flow-form");
    });

    EXPECT_EQ(response, 1);
    // The check in the window compares the profile with this same constant and would follow any
    // edit of it. The length catches a change made by accident.
    EXPECT_EQ(CommonLoginViewController::userAgent.size(), 166);
    ASSERT_FALSE(Global::SAMLToken().isEmpty());
    // Asking the server who owns the token proves that it was issued in this run. A check for a
    // non-empty string would also accept a leftover.
    EXPECT_EQ(userOfToken(Global::SAMLToken()), "JDOE");
    const QList<QJsonObject> tokenRequests = requestsTo("/auth/oauth2/token");
    ASSERT_EQ(tokenRequests.size(), 1);
    EXPECT_TRUE(tokenRequests[0].value("body").toString().contains("grant_type=authorization_code"));
    EXPECT_FALSE(NotificationController::getloginWindowState());
    EXPECT_TRUE(alerts->shown().isEmpty()) << "a capture missed would show as a connection failure";
}

// Each navigation event of the sign-in writes its line: the page it commits to
// and the server's redirect that leads to the capture.
TEST_F(EmbeddedSignIn, TheNavigationEventsAreLogged)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    const QString logFolder = CorvaneTest::currentHome().home() + "/logs";
    // Logging has to be directed to the folder before the window runs, because the lines are
    // written while it navigates.
    CorvaneTest::logEverythingTo(logFolder);

    const int response = runWindow([](CommonLoginViewController& window) {
        signInAs(window, "JDOE", "jane-secret", "signin", "navigation-lines");
    });

    EXPECT_EQ(response, 1);
    const QByteArray content = CorvaneTest::loggedContent(logFolder);
    const QByteArray page = (server.baseUrl() + "/auth/oauth2/authorize").toUtf8();
    // The opening quote is part of the logged text. The address is compared as a prefix, since the
    // query that follows it differs from run to run.
    EXPECT_TRUE(content.contains("\"***Commit Navigation : " + page)) << content.toStdString();
    EXPECT_TRUE(content.contains("\"***Start provisional navigation : http://127.0.0.1:17871/callback"))
        << content.toStdString();
}

// An answer that takes the place of the server's authorize page. It sends the window to the
// loopback callback with a code but with a state that this sign-in did not issue.
struct ForgedRedirect {
    const char* name;
    int status;
    const char* body;
    QJsonObject headers;
};

// GoogleTest finds this by its name and argument type and prints the case name in failure
// messages. Without it the parameter would be shown as raw bytes.
void PrintTo(const ForgedRedirect& forged, std::ostream* out) { *out << forged.name; }

class ARedirectWithAnotherState : public EmbeddedSignIn, public testing::WithParamInterface<ForgedRedirect> {};

// The state ties a redirect to the sign-in that asked for it. With "state=wrong" the code "x" must
// not reach the token route, and the window must end by itself with one notice.
TEST_P(ARedirectWithAnotherState, IsNotExchanged)
{
    const ForgedRedirect& forged = GetParam();
    // The path is an anchored pattern, so the fault covers the authorize page and leaves the token
    // route as it is. A wrongly sent exchange would then appear in the request log.
    ASSERT_TRUE(server.addFault({{"path", "^/auth/oauth2/authorize$"},
                                 {"status", forged.status},
                                 {"body", forged.body},
                                 {"content_type", "text/html"},
                                 {"add_headers", forged.headers}}));

    const int response = runWindow([](CommonLoginViewController& window) {
        CorvaneTest::saveScreenshot(&window, "forged-redirect");
    });

    EXPECT_EQ(response, -1000) << "a sign-in without a token";
    EXPECT_EQ(notices->details().size(), 1);
    EXPECT_TRUE(requestsTo("/auth/oauth2/token").isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

// The same address is reached once by a script in a page and once by a 302 from the server. The
// last argument makes the case name part of the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    FromAPageOrTheServer, ARedirectWithAnotherState,
    testing::Values(
        ForgedRedirect{"Script", 200,
                       "<html><body><script>location.href = "
                       "'http://127.0.0.1:17871/callback?code=x&state=wrong';</script></body></html>",
                       {}},
        ForgedRedirect{"ServerRedirect", 302, "",
                       {{"Location", "http://127.0.0.1:17871/callback?code=x&state=wrong"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the forged redirects, the user signs in properly here and the server itself returns the
// wrong state. The outcome must be the same: no request for a token.
TEST_F(EmbeddedSignIn, AServerEchoingAnotherStateGetsNoExchange)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}, {"authorize_state", "wrong"}}));

    const int response = runWindow([](CommonLoginViewController& window) {
        signInAs(window, "JDOE", "jane-secret", "signin", "wrong-state-form");
    });

    EXPECT_EQ(response, -1000);
    EXPECT_TRUE(requestsTo("/auth/oauth2/token").isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

TEST_F(EmbeddedSignIn, TheTokenFlowStoresTheTokensOfTheAddressAsIssued)
{
    // Tokens holding "+", "/" and "=" travel percent-encoded in the fragment.
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}, {"discovery", "v1-only"}, {"token_alphabet", "special"}}));
    // Makes sure the "v1-only" switch has led to the token flow. Otherwise the checks below could
    // pass by way of the code flow.
    ASSERT_TRUE(LoginManager::shared()->usesTokenFlow());

    const int response = runWindow([](CommonLoginViewController& window) {
        signInAs(window, "RROE", "richard-secret", "signin", "token-flow-form");
    });

    EXPECT_EQ(response, 1);
    EXPECT_EQ(userOfToken(Global::SAMLToken()), "RROE");
    // A "+" read as a blank, or a percent sequence left as it was, would change this ending.
    EXPECT_TRUE(Global::SAMLToken().endsWith("+/8=")) << Global::SAMLToken().toStdString();
    // The refresh token as issued is the one the server renews.
    const QString refreshToken = Global::RefreshToken();
    EXPECT_TRUE(refreshToken.endsWith("+/8=")) << refreshToken.toStdString();
    // Equal text is not enough: a renewal that works shows that the server knows the refresh token
    // in the form stored here.
    EXPECT_FALSE(LoginManager::shared()->renewAccessToken().isEmpty()) << "refresh token " << refreshToken.toStdString();
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// The token flow's end, written by a page instead of the server's sign-in: the
// tokens of an address are taken only on the configured server, with the state
// this window's sign-in address carried.
struct ForgedTokenAddress {
    const char* name;
    // Merged with the "v1-only" discovery switch in the test body, so a case lists just what it
    // adds.
    QJsonObject switches;
    // A page the sign-in route answers with instead of the server's own; none: the server's.
    const char* page;
};

void PrintTo(const ForgedTokenAddress& forged, std::ostream* out) { *out << forged.name; }

class AForgedTokenAddress : public EmbeddedSignIn, public testing::WithParamInterface<ForgedTokenAddress> {};

TEST_P(AForgedTokenAddress, SignsNobodyIn)
{
    const ForgedTokenAddress& forged = GetParam();
    QJsonObject switches = forged.switches;
    switches.insert("discovery", "v1-only");
    ASSERT_TRUE(server.setSwitches(switches));
    if (forged.page) {
        // The token flow's sign-in route starts with "/login", the code flow's with "/auth". A
        // fault on the wrong one would never be met.
        ASSERT_TRUE(server.addFault({{"path", "^/login/oauth2/authorize$"},
                                     {"status", 200},
                                     {"content_type", "text/html"},
                                     {"body", forged.page}}));
    }
    ASSERT_TRUE(LoginManager::shared()->usesTokenFlow());
    // A marker in place of an empty token: a forged token that was accepted would overwrite it,
    // and the last check would see that.
    Global::setSAMLToken("before");

    const int response = runWindow([](CommonLoginViewController& window) {
        // Waits until the address really carries the token. Closing earlier would end the run
        // before the window had a chance to take it, and the test would prove nothing.
        showsThePage(window, "location.hash.indexOf('access_token=') >= 0", "forged-token-address");
        // The user gives up on a page that signed nobody in.
        window.close();
    });

    EXPECT_EQ(response, -1000);
    EXPECT_EQ(Global::SAMLToken(), "before");
}

// Each case breaks one condition. The first has no state. The second copies the right state from
// its own query but uses "localhost" where the server is set as 127.0.0.1. The third has no page
// of its own: the server's sign-in runs and returns the state "wrong".
INSTANTIATE_TEST_SUITE_P(
    OnThePageOrElsewhere, AForgedTokenAddress,
    testing::Values(
        ForgedTokenAddress{"WithoutTheState", {},
                           "<html><body><script>location.href = "
                           "'/login/oauth2/success#access_token=FORGED&refresh_token=FORGED';</script></body></html>"},
        ForgedTokenAddress{"WithTheStateOnAnotherHost", {},
                           "<html><body><script>location.href = 'https://localhost:' + location.port + "
                           "'/login/oauth2/success#access_token=FORGED&state=' + "
                           "new URLSearchParams(location.search).get('state');</script></body></html>"},
        ForgedTokenAddress{"ServerEchoingAnotherState", {{"authorize_state", "wrong"}}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A denied consent ends the window at once, without a session, so nothing
// waits for a token; the user is told the server's reason: its description,
// also written as form data, else its error code.
struct Refusal {
    const char* name;
    QJsonObject switches;
    // The exact detail text of the one notice expected.
    QString told;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ADeniedConsent : public EmbeddedSignIn, public testing::WithParamInterface<Refusal> {};

TEST_P(ADeniedConsent, EndsTheWindowWithoutASessionAndTellsTheServersReason)
{
    QJsonObject switches = GetParam().switches;
    switches.insert("authorize_mode", "form");
    ASSERT_TRUE(server.setSwitches(switches));

    const int response = runWindow([](CommonLoginViewController& window) {
        // A refusal needs no credentials, so the fields stay empty and the "deny" button is
        // clicked.
        signInAs(window, "", "", "deny", "denied-consent-form");
    });

    EXPECT_EQ(response, -1000);
    EXPECT_TRUE(alerts->shown().isEmpty()) << "no connection failure for a denied consent";
    EXPECT_EQ(notices->details(), QStringList{GetParam().told});
    EXPECT_TRUE(requestsTo("/auth/oauth2/token").isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

// The second case expects the same text as the first although its blanks travel as "+". In the
// third there is no description, so the error code "access_denied" is what the user reads.
INSTANTIATE_TEST_SUITE_P(
    EmbeddedSignIn, ADeniedConsent,
    testing::Values(Refusal{"Described", {}, "The user denied access"},
                    Refusal{"FormEncoded", {{"redirect_encoding", "form"}}, "The user denied access"},
                    Refusal{"WithoutDescription", {{"error_descriptions", "omitted"}}, "access_denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// The code exchange brings no token and the server says not why: the window
// ends without a session all the same, and the user is told the reply's status.
struct Unexplained {
    const char* name;
    int status;
    const char* body;
};

void PrintTo(const Unexplained& reply, std::ostream* out) { *out << reply.name; }

class AnUnexplainedExchange : public EmbeddedSignIn, public testing::WithParamInterface<Unexplained> {};

TEST_P(AnUnexplainedExchange, EndsTheWindowWithoutASessionAndTellsTheStatus)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    // The fault holds for one POST. A second try would get a proper answer from the server and
    // sign the user in, which the checks below would notice.
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"status", GetParam().status},
                                 {"body", GetParam().body}, {"times", 1}}));

    const int response = runWindow([](CommonLoginViewController& window) {
        signInAs(window, "JDOE", "jane-secret", "signin", "unexplained-exchange");
    });

    EXPECT_EQ(response, -1000);
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The blank at the end belongs to the text. With status 200 the notice must read "The server's
    // answer carried no token (HTTP 200) ".
    EXPECT_EQ(notices->details(),
              QStringList{QStringLiteral("The server's answer carried no token (HTTP %1) ").arg(GetParam().status)});
    EXPECT_EQ(requestsTo("/auth/oauth2/token").size(), 1);
    EXPECT_FALSE(NotificationController::getloginWindowState());
}

// A success reply without an access token and a refusal without an error code are told in the same
// way, so the status is the one difference the user sees.
INSTANTIATE_TEST_SUITE_P(EmbeddedSignIn, AnUnexplainedExchange,
                         testing::Values(Unexplained{"SuccessWithoutAccessToken", 200, R"({"token_type":"Bearer"})"},
                                         Unexplained{"RefusalWithoutErrorCode", 400, "{}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page that moves to the agent's own scheme ends the window with success, although this process
// exchanges no code. The address is handed to whoever listens as the agent, here the test itself.
TEST_F(EmbeddedSignIn, TheCallbackSchemeInAnyLetterCaseGoesToTheAgent)
{
    UrlReceiver agent;
    ASSERT_TRUE(agent.listen(kAgent));
    QStringList received;
    QObject::connect(&agent, &UrlReceiver::urlReceived, [&](const QString& url) { received.append(url); });
    ASSERT_TRUE(server.addFault({{"path", "^/auth/oauth2/authorize$"},
                                 {"status", 200},
                                 {"content_type", "text/html"},
                                 {"body", "<html><body><script>location.href = "
                                          "'VFMAPP://oauth2-callback?code=c&state=s';</script></body></html>"}}));

    // Nothing to do for the user: the script in the page moves on by itself.
    EXPECT_EQ(runWindow([](CommonLoginViewController&) {}), 1);

    // The address comes through a channel between programs and may arrive after the window has
    // ended, hence the wait.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !received.isEmpty(); }, 10s));
    // The page writes "VFMAPP" and the agent gets "vfmapp", while the query keeps its text. Code
    // that compares the scheme must therefore not depend on its letter case.
    EXPECT_EQ(received, QStringList{"vfmapp://oauth2-callback?code=c&state=s"});
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_TRUE(requestsTo("/auth/oauth2/token").isEmpty());
}

TEST_F(EmbeddedSignIn, EscapeAndTheCloseButtonStopTheRun)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    // Two runs against one server, each with a window of its own. Both ways out have to give the
    // same response.
    for (const bool escape : {true, false}) {
        const int response = runWindow([escape](CommonLoginViewController& window) {
            showsThePage(window, "document.readyState === 'complete'", escape ? "before-escape" : "before-close");
            if (escape) {
                // Sent straight to the window, so the result does not depend on which widget has
                // the focus.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &press);
            } else {
                window.close();
            }
        });
        EXPECT_EQ(response, -1000) << (escape ? "escape" : "close button");
    }
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Without exec() there is no modal run to stop, so Escape has to hide the window and set its
// result directly.
TEST_F(EmbeddedSignIn, AWindowThatIsNotModalClosesItself)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    CommonLoginViewController window(LoginManager::shared());
    window.show();
    ASSERT_TRUE(pageHolds(window.webView(), "document.readyState === 'complete'"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), -1000);
}

struct Challenge {
    const char* name;
    const char* header;
    NTLMWindowAnswer answer;
    // How many times the sheet is expected to come up for this challenge.
    int sheets;
};

void PrintTo(const Challenge& challenge, std::ostream* out) { *out << challenge.name; }

class AServerChallenge : public EmbeddedSignIn, public testing::WithParamInterface<Challenge> {};

// Whatever the challenge, a refused one ends the sign-in as a failed load does.
TEST_P(AServerChallenge, IsAnsweredOncePerHostAndPortAndARefusalEndsTheWindow)
{
    const Challenge& challenge = GetParam();
    // Replaces the sheet of SetUp with one that gives this case's answer. Installing it again is
    // needed because the port still holds the earlier object.
    sheet = std::make_shared<AnsweringSheet>(challenge.answer);
    SignInWindows::install(sheet);
    ASSERT_TRUE(server.addFault({{"path", "^/auth/oauth2/authorize$"},
                                 {"status", 401},
                                 {"content_type", "text/html"},
                                 {"body", "<html><body><p id='refused'>refused</p></body></html>"},
                                 {"add_headers", QJsonObject{{"WWW-Authenticate", challenge.header}}}}));

    const int response = runWindow([](CommonLoginViewController& window) {
        CorvaneTest::saveScreenshot(&window, "challenge");
    });

    EXPECT_EQ(response, -1000);
    // Builds a list with `sheets` copies of the server's name: 1 gives one "host:port", 0 gives an
    // empty list, meaning that no sheet came up.
    EXPECT_EQ(sheet->asked, QStringList(challenge.sheets, server.serverName()));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_FALSE(alerts->shown()[0].informativeText.isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
}

// The route answers 401 whatever is sent. NTLM credentials are therefore refused and must not
// bring up a second sheet, and a cancelled sheet ends the same way. For Basic the sheet is never
// asked, so that case's answer goes unused.
INSTANTIATE_TEST_SUITE_P(
    NtlmOrBasic, AServerChallenge,
    testing::Values(Challenge{"NtlmRefusedTwice", "NTLM", {1, true, "CORP\\alice", "pw"}, 1},
                    Challenge{"NtlmSheetCancelled", "NTLM", {-1001, false, {}, {}}, 1},
                    Challenge{"BasicLeftToTheEngine", "Basic realm=\"corvane\"", {1, true, "alice", "pw"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmbeddedSignIn, ASecondChallengeOfTheSameServerIsRefusedWithoutASheet)
{
    CommonLoginViewController window(LoginManager::shared());
    QAuthenticator first;
    // Calls the handler directly, without a page or a run. Port 8443 is new and brings up the
    // sheet, and so does 9443 below. The second call for 8443 has another path but the same host
    // and port, so it gets no sheet and its authenticator stays empty.
    window.answerAuthentication(QUrl("https://127.0.0.1:8443/x"), &first);
    EXPECT_EQ(first.user(), "CORP\\alice");
    EXPECT_EQ(first.password(), "pw");
    QAuthenticator other;
    window.answerAuthentication(QUrl("https://127.0.0.1:9443/x"), &other);
    QAuthenticator second;
    window.answerAuthentication(QUrl("https://127.0.0.1:8443/y"), &second);
    EXPECT_TRUE(second.user().isEmpty());
    EXPECT_EQ(sheet->asked, (QStringList{"127.0.0.1:8443", "127.0.0.1:9443"}));
}

// Answers every network-login sheet that comes up: the first with the
// credentials given, any later one with Cancel.
class SheetUser {
public:
    // The test is blocked inside a modal run while the sheet is up, so a timer looks for it.
    // Create this object before the sign-in starts and keep it until the sign-in has ended.
    SheetUser(QString userName, QString password)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, userName, password] {
            auto* sheet = qobject_cast<NTLMLoginView*>(QApplication::activeModalWidget());
            // A tick can still find the sheet that was already answered, and it must not be
            // answered or counted twice.
            if (!sheet || !sheet->isVisible() || sheet == m_answered)
                return;
            // Set before the steps below, so that a tick arriving during them passes this sheet
            // over.
            m_answered = sheet;
            titles.append(sheet->windowTitle());
            // The title has just been added, so the first sheet makes the size 1 and gets the
            // credentials. A second makes it 2 and is cancelled, which lets the run end instead of
            // waiting for a user.
            if (titles.size() > 1) {
                sheet->cancelButton()->click();
                return;
            }
            CorvaneTest::saveScreenshot(sheet, "network-login-sheet");
            sheet->textFieldUserName()->setText(userName);
            sheet->passwordTextField()->setText(password);
            sheet->OKbutton()->click();
        });
        m_poll.start(20);
    }

    // One title per sheet that came up. The tests compare the whole list to show that the user was
    // asked once.
    QStringList titles;

private:
    QTimer m_poll;
    // A guarded pointer becomes null when the sheet is deleted, so a new sheet at the same address
    // is not taken for the old one.
    QPointer<NTLMLoginView> m_answered;
};

// Signs in with the form of the sign-in window once it shows one.
void whenTheSignInFormShows(const QString& user, const QString& password)
{
    // Returns at once and leaves the work to this timer. The application owns it, and it removes
    // itself after it has found the window.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, user, password] {
        auto* window = qobject_cast<CommonLoginViewController*>(QApplication::activeModalWidget());
        // While the network-login sheet is on top the cast gives null, and the timer simply tries
        // again at its next tick.
        if (!window || !window->isVisible())
            return;
        // Stopped before the wait for the form. That wait can last many ticks, and a timer still
        // running would fill in and send the form more than once.
        poll->stop();
        poll->deleteLater();
        if (!pageHolds(window->webView(), "document.getElementById('username') !== null"))
            return;
        CorvaneTest::saveScreenshot(window, "form-after-network-login");
        window->webView()->page()->runJavaScript(
            QStringLiteral("document.getElementById('username').value = '%1';"
                           "document.getElementById('password').value = '%2';"
                           "document.getElementById('signin').click();")
                .arg(user, password));
    });
    poll->start(20);
}

// The sign-in as a program runs it: the real windows, the server's NTLM handshake.
class NetworkLogin : public EmbeddedSignIn {
protected:
    void SetUp() override
    {
        EmbeddedSignIn::SetUp();
        ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}, {"ntlm", "on"}}));
        // Has to come after the base SetUp, which installs the answering sheet. The last one
        // installed counts, and TearDown removes it like the other.
        QtSignInWindows::install();
    }

    QString sheetTitle() const { return "Log in to [127.0.0.1:" + QString::number(server.port()) + "]"; }
};

// Two logins follow each other: the sheet answers the server's NTLM handshake, then the form signs
// the user in. Both helpers are set up first because showSAMLLogin() blocks.
TEST_F(NetworkLogin, TheCredentialsTypedReachTheServersHandshake)
{
    SheetUser user("CORP\\JDOE", "jane-secret");
    whenTheSignInFormShows("JDOE", "jane-secret");

    EXPECT_EQ(Global::showSAMLLogin(), Global::ModalResponseOK);

    EXPECT_EQ(user.titles, QStringList{sheetTitle()});
    const QJsonArray attempts = server.ntlmAttempts();
    ASSERT_EQ(attempts.size(), 1);
    // "CORP\JDOE" typed as one name must reach the server split into domain and user.
    EXPECT_EQ(attempts[0].toObject().value("domain").toString(), "CORP");
    EXPECT_EQ(attempts[0].toObject().value("user").toString(), "JDOE");
    EXPECT_TRUE(attempts[0].toObject().value("accepted").toBool());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), "JDOE");
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// No helper for the form here, since a refused handshake never leads to it. A second sheet would
// be cancelled by SheetUser but would still add a title and fail the check.
TEST_F(NetworkLogin, AWrongPasswordIsNotAskedAgain)
{
    SheetUser user("CORP\\JDOE", "wrong");

    EXPECT_EQ(Global::showSAMLLogin(), Global::ModalResponseStop);

    EXPECT_EQ(user.titles, QStringList{sheetTitle()});
    const QJsonArray attempts = server.ntlmAttempts();
    ASSERT_EQ(attempts.size(), 1);
    EXPECT_FALSE(attempts[0].toObject().value("accepted").toBool());
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(requestsTo("/auth/oauth2/token").isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
}

class AnUntrustedServer : public EmbeddedSignIn {
protected:
    AnUntrustedServer() : EmbeddedSignIn(false) {}
};

TEST_F(AnUntrustedServer, EndsTheWindowAfterOneAlert)
{
    const int response = runWindow([](CommonLoginViewController& window) {
        CorvaneTest::saveScreenshot(&window, "untrusted");
    });

    EXPECT_EQ(response, -1000);
    ASSERT_EQ(alerts->shown().size(), 1);
    // The web view gives up on the certificate before it sends a request, so the server's log
    // holds nothing for this route.
    EXPECT_TRUE(requestsTo("/auth/oauth2/authorize").isEmpty());
    EXPECT_EQ(userOfToken(Global::SAMLToken()), QString()) << "no token of this server";
}

// A server that is down, or whose certificate this computer does not trust:
// the discovery fails, the user gets its one notice, and the window says what
// went wrong instead of showing an empty page.
struct UnreachableServer {
    const char* name;
    // Runs after SetUp and undoes one part of it: the server's address or the authority the
    // process trusts.
    std::function<void(const CorvaneTest::TestServerFixture&)> make;
};

void PrintTo(const UnreachableServer& server, std::ostream* out) { *out << server.name; }

class AServerThatCannotBeAsked : public EmbeddedSignIn, public testing::WithParamInterface<UnreachableServer> {};

TEST_P(AServerThatCannotBeAsked, IsToldOnceAndShownInTheWindow)
{
    GetParam().make(server);
    // Read after `make`, because the "Down" case changes the address that the window is expected
    // to name.
    const QString expectedServer = Global::ServerURL();
    QString shown;
    const int response = runWindow([&shown](CommonLoginViewController& window) {
        // The failure text must be there as soon as the run begins. The window stays open to show
        // it, so Escape is needed to end the run.
        shown = window.failureText();
        CorvaneTest::saveScreenshot(&window, "cannot-be-asked");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
    });

    EXPECT_EQ(response, -1000);
    ASSERT_EQ(notices->details().size(), 1);
    const QString reason = notices->details().first();
    EXPECT_FALSE(reason.isEmpty());
    // The window must give the same reason as the notice, so the text recorded there is reused
    // here. Just the beginning is compared, as more lines may follow.
    EXPECT_TRUE(shown.startsWith("Failed to negotiate an api version.\n\n" + expectedServer + ": " + reason + "\n"))
        << shown.toStdString();
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// "Down" points at port 1 of this computer, where no server is expected to listen.
INSTANTIATE_TEST_SUITE_P(
    EmbeddedSignIn, AServerThatCannotBeAsked,
    testing::Values(UnreachableServer{"Down", [](const auto&) { Global::setServerURL("127.0.0.1:1"); }},
                    // The system's authorities, which never signed the test server's certificate.
                    UnreachableServer{"Untrusted",
                                      [](const auto&) { qunsetenv("SSL_CERT_FILE"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A query to add to the loopback address, and the parameters that must come out of it.
struct RedirectItems {
    const char* query;
    QMap<QString, QString> parameters;
};

// The quotes keep the case with an empty query visible in the output.
void PrintTo(const RedirectItems& items, std::ostream* out) { *out << '"' << items.query << '"'; }

class RedirectParameters : public testing::TestWithParam<RedirectItems> {};

TEST_P(RedirectParameters, FollowTheQueryItemsInOrder)
{
    const QUrl url(LoginManager::loopbackRedirect + GetParam().query);
    EXPECT_EQ(SignInWebPage::redirectParameters(url), GetParam().parameters);
}

// Later items win: "code=a&code=b" gives "b", and a final "code" without "=" removes the "a"
// before it, leaving nothing. "code=" keeps the name with an empty value. Values are decoded after
// the split, so "%26" becomes an "&" inside the state and does not start a new item. The queries
// hold characters that test names may not, so these cases are left to GoogleTest's numbering.
INSTANTIATE_TEST_SUITE_P(
    Items, RedirectParameters,
    testing::Values(RedirectItems{"?code=a&state=s", {{"code", "a"}, {"state", "s"}}},
                    RedirectItems{"?code=a&code=b", {{"code", "b"}}},
                    RedirectItems{"?code=a&code", {}},
                    RedirectItems{"?code=&state=s", {{"code", ""}, {"state", "s"}}},
                    // Form data: an encoded "+" is a plus, a bare one a blank.
                    RedirectItems{"?code=a%2Bb%3D%3D+c&state=s%26t", {{"code", "a+b== c"}, {"state", "s&t"}}},
                    RedirectItems{"?error=access_denied&error_description=The+user+denied+access&state=s",
                                  {{"error", "access_denied"}, {"error_description", "The user denied access"},
                                   {"state", "s"}}},
                    RedirectItems{"", {}}));

}  // namespace
