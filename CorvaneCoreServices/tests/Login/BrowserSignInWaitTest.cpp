/*
 * Runs a browser sign-in across two processes and measures how soon the waiting one notices the
 * answer. The test process begins the sign-in and blocks in Global::waitforAuthorization, while a
 * child process of the same executable fetches the sign-in page, submits its form and hands the
 * callback to its own login manager. Address, server name and the user's choice travel to the
 * child as environment variables. Back come an exit code and a "stored" line with the time at
 * which the child had dealt with the callback.
 */
#include "Foundation/KeychainWrapper.h"
#include "LoginTestSupport.h"

#include "Platform/FormEncoding.h"
#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Support/ChildMode.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrlQuery>


using namespace LoginTestSupport;
using namespace std::chrono_literals;

namespace {

// The hidden fields of the server's sign-in page, and the user's choice on it.
FormEncoding::Fields submittedForm(const QByteArray& page, const QString& action)
{
    // The pattern fixes the attribute order and the double quotes, so a hidden field written any
    // other way is left out of the form without an error.
    static const QRegularExpression hidden(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re");
    FormEncoding::Fields fields;
    for (const QRegularExpressionMatch& match : hidden.globalMatch(QString::fromUtf8(page))) {
        QString value = match.captured(2);
        // "&amp;" comes last so that text is unescaped only once: "&amp;lt;" ends as "&lt;", while
        // replacing it first would turn it into "<".
        value.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        fields << qMakePair(match.captured(1), value);
    }
    fields << qMakePair(QStringLiteral("username"), QStringLiteral("JDOE"))
           << qMakePair(QStringLiteral("password"), QStringLiteral("jane-secret"))
           << qMakePair(QStringLiteral("action"), action);
    return fields;
}

// Plays the browser and the agent: answers the sign-in page as told, and hands
// the callback it is sent to the agent's login manager.
CORVANE_TEST_CHILD_MODE(answerBrowserSignIn)
{
    Keychain::setStore(std::make_unique<MemoryKeychainStore>(), true);
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent");
    NotificationController::installPorts();
    Global::setServerURL(qEnvironmentVariable("SERVER_NAME"));

    const QUrl signInPage(qEnvironmentVariable("SIGN_IN_URL"));
    const Fetched page = fetch(URLRequest(signInPage));
    URLRequest submit(signInPage.resolved(QUrl("/auth/oauth2/authorize/submit")), "POST");
    submit.headers.set("Content-Type", LoginManager::formContentType);
    submit.body = FormEncoding::encode(submittedForm(page.body, qEnvironmentVariable("ACTION")));
    const Fetched answer = fetch(submit);
    const QUrl callback(answer.headers.value("Location").value_or(QString()));
    // QUrl keeps a scheme in lower case, so an exact comparison with "vfmApp" would fail for every
    // callback.
    if (answer.status != 302 || callback.scheme().compare("vfmApp", Qt::CaseInsensitive) != 0)
        return 2;

    QMap<QString, QString> parameters;
    for (const auto& [name, value] : QUrlQuery(callback).queryItems(QUrl::FullyDecoded))
        parameters.insert(name, value);
    const bool signedIn = !LoginManager::shared()->takeBrowserSignInCallback(parameters).isEmpty();
    // The time is taken after the callback was handled, and it is printed for a denial too. The
    // exit code is 0 when signed in and 1 when not; 2 means that no callback came, and then there
    // is no "stored" line.
    QTextStream(stdout) << "stored " << QDateTime::currentMSecsSinceEpoch() << Qt::endl;
    return signedIn ? 0 : 1;
}

constexpr double kLoginTimeout = 20;

class BrowserSignInWait : public LoginServerTest {
protected:
    void SetUp() override
    {
        writeUserConfiguration({{"Enable Chrome Browser Authentication", true},
                                {"Login Timeout Interval", kLoginTimeout}});
        Global::Config().loadConfig();
        LoginServerTest::SetUp();
        ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
        CorvaneTest::logEverythingTo(logFolder);
        ProgramIdentity::set("com.corvane.vellmac2", "Tester", "Tester");
        // The keyring outlives test processes: a token an earlier test left
        // there would read as one this sign-in stored.
        KeychainWrapper keychain;
        keychain.deleteItem("SessionID");
        keychain.deleteItem("RefreshToken");
    }

    struct Outcome {
        int agentExit = -1;
        qint64 storedAt = 0;
        qint64 returnedAt = 0;
    };

    // Starts the browser sign-in here, lets the agent answer it and waits as a program does.
    Outcome signInAnswering(const QString& action)
    {
        const std::shared_ptr<LoginManager> manager = LoginManager::shared();
        manager->beginBrowserSignIn();
        QProcessEnvironment environment = CorvaneTest::childEnvironment("answerBrowserSignIn");
        environment.insert("SIGN_IN_URL", manager->LoginURL());
        environment.insert("SERVER_NAME", server.serverName());
        environment.insert("ACTION", action);
        // With a bus address that leads nowhere the child can't reach the test's session bus, so
        // the wait has to learn of the answer some other way.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        CorvaneTest::TestProcess agent(QCoreApplication::applicationFilePath(), {}, environment);

        // Success means here that an answer came, not that the user was let in: a denial must give
        // it too.
        EXPECT_EQ(Global::waitforAuthorization(Global::ModalResponseOK), Global::AuthorizationWaitStatus::Success);
        Outcome outcome;
        // Taken before the child's output is read, so time spent waiting for the child doesn't
        // count as waiting for the answer.
        outcome.returnedAt = QDateTime::currentMSecsSinceEpoch();
        outcome.storedAt = agent.waitForLine("stored", 10s).section(' ', 1, 1).trimmed().toLongLong();
        agent.waitForExit(10s);
        outcome.agentExit = agent.exitCode();
        return outcome;
    }

    QByteArray log() const { return CorvaneTest::loggedContent(logFolder); }

    const QString logFolder = CorvaneTest::currentHome().home() + "/logs";
};

TEST_F(BrowserSignInWait, ADeniedSignInEndsTheWaitWithinOneTick)
{
    const Outcome outcome = signInAnswering("deny");

    EXPECT_EQ(outcome.agentExit, 1);
    ASSERT_GT(outcome.storedAt, 0);
    // Both times are milliseconds of the same machine's clock: stored at 1000 and returned at 3400
    // gives 2400 and passes, a return at 3600 would give 2600 and fail.
    EXPECT_LE(outcome.returnedAt - outcome.storedAt, 2500);
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    EXPECT_TRUE(log().contains("$$Authorization ==> [DENIED] : [-1]")) << log().toStdString();
    EXPECT_FALSE(log().contains("[GRANTED] :"));
    EXPECT_FALSE(log().contains("TIMED OUT"));
    Global::GetUserCredentials();
    EXPECT_TRUE(Global::SAMLToken().isEmpty());
    // A denial brings no code to exchange, so the token address must not appear among the
    // requests.
    for (const QJsonValue& request : server.requestLog())
        EXPECT_NE(request.toObject().value("path").toString(), "/auth/oauth2/token");
}

TEST_F(BrowserSignInWait, AGrantedSignInEndsTheWaitWithinOneTick)
{
    const Outcome outcome = signInAnswering("signin");

    EXPECT_EQ(outcome.agentExit, 0);
    ASSERT_GT(outcome.storedAt, 0);
    EXPECT_LE(outcome.returnedAt - outcome.storedAt, 2500);
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    EXPECT_TRUE(log().contains("$$Authorization ==> [GRANTED] : [1]")) << log().toStdString();
    EXPECT_FALSE(log().contains("[DENIED] :"));
}

}  // namespace
