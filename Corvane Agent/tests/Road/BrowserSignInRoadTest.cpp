#include "../AgentTestSupport.h"
#include "../BrowserSignInSupport.h"
#include "InstalledSuite.h"

#include "AutomationSwitches/Automation.h"
#include "Messaging/NotificationController.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/WindowKeys.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace AgentTest;
using namespace BrowserSignInSupport;
using CorvaneTest::TestProcess;

namespace {

const QString kAgent = QStringLiteral("com.corvane.vellagent");
const QString kWatcher = QStringLiteral("com.corvane.useractionwatcher");
constexpr int kLoginTimeout = 60;

QString installedProgram(const QString& executable)
{
    return InstalledPrograms::programFolder() + '/' + executable;
}

// Every log file the suite's programs wrote.
QString allLogs()
{
    QString text;
    QDirIterator files(Log::defaultDirectory(), {"*.log"}, QDir::Files);
    while (files.hasNext())
        text += QString::fromUtf8(CorvaneTest::readBytes(files.next()));
    return text;
}

// The suite installed into the test's system root and registered in its home
// (the agent as the handler of its schemes), the test server as the configured
// server with browser sign-in on, no session yet, the stand-in browser as the
// configured browser, and a stand-in in the watcher's place.
class AgentBrowserRoad : public CorvaneTest::InstalledSuite {
protected:
    void SetUp() override
    {
        if (!CorvaneTest::canPressKeys())
            GTEST_SKIP() << "the desktop's hand-over and the sign-in window need an X display and xdotool";
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        CorvaneTest::InstalledSuite::SetUp();
        // As a site that signs in through the browser configures it: without
        // it, the first start hands down the loopback address.
        configureTheCallback("vfmApp://oauth2-callback");
        UserDefaults(NotificationController::credentialsSuiteName).removeObject(NotificationController::credentialsKey);
        ASSERT_TRUE(NotificationController::removeUserCredentialsFromKeyChain());
        ASSERT_TRUE(watcherListens);
        environment.remove("UnitTest");
        environment.remove("CORVANE_APP_DIR");
        // Without a desktop of its own, xdg-open reads the registrations itself.
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.insert("SSL_CERT_FILE", server.caFile());
        environment.insert("CORVANE_BROWSER", CorvaneTest::builtProgram("corvane-test-browser"));
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + CorvaneTest::currentHome().root() + "/no-bus");
    }

    void TearDown() override
    {
        for (const RunningProgram& program : RunningPrograms::list())
            RunningPrograms::requestTermination(program);
        CorvaneTest::waitUntil([] { return RunningPrograms::list().isEmpty(); }, 10s);
    }

    // Waits for the process's end, keeping this test's stand-in watcher answering meanwhile.
    static bool ended(TestProcess& process, std::chrono::milliseconds deadline)
    {
        return CorvaneTest::waitUntil([&] { return !process.running(); }, deadline);
    }

    QString link() const
    {
        return "cvl:dms=" + server.serverName() + "&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd";
    }

    QJsonObject serverState(const QString& document) const
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject();
    }

    void configureTheCallback(const QString& callback) const
    {
        ConfigurationFixtures::writeUser({{"ServerURL", server.serverName()},
                                          {"Enable Chrome Browser Authentication", true},
                                          {"Chrome Browser Authentication Callback", callback},
                                          {"Login Timeout Interval", kLoginTimeout},
                                          {"Enable Logging", true},
                                          {"Log Level", "3"}});
    }

    // The integration application opens the link, the user presses Sign In, and
    // the document is checked out well before the login time-out.
    void checkOutSigningInThroughTheBrowser()
    {
        TestProcess integration(installedProgram("corvane-integration"), {link()}, environment);
        ASSERT_TRUE(CorvaneTest::pressOn(integration.processId(), "^Sign In", "Return"))
            << integration.standardError().toStdString();
        QElapsedTimer signIn;
        signIn.start();

        ASSERT_TRUE(ended(integration, 60s)) << allLogs().toStdString();
        EXPECT_EQ(integration.exitCode(), 0);
        EXPECT_LT(signIn.elapsed(), kLoginTimeout * 1000 / 3) << "the wait ends when the sign-in comes back";
        EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE") << allLogs().toStdString();
    }

    CorvaneTest::TestServerFixture server;
    UrlReceiver watcher;
    const bool watcherListens = watcher.listen(kWatcher);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// The whole road of a browser sign-in across the programs: the integration
// application starts it, the browser returns to the desktop's handler of the
// callback scheme, the running agent exchanges the code with the verifier the
// integration application handed over, and the integration application,
// signed in, checks the document out.
TEST_F(AgentBrowserRoad, TheIntegrationApplicationSignsInThroughTheBrowserAndTheAgent)
{
    ASSERT_NO_FATAL_FAILURE(checkOutSigningInThroughTheBrowser());
    EXPECT_TRUE(QFileInfo::exists(Global::getDownloadDirectory() + "Report (1234.v2).docx"));

    // One exchange, with the verifier of the challenge the browser carried.
    const QList<QJsonObject> authorizations = requestsTo(server, "/auth/oauth2/authorize");
    const QList<QJsonObject> exchanges = tokenRequests(server);
    ASSERT_EQ(authorizations.size(), 1);
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery authorization(QUrl(authorizations.first().value("target").toString()).query());
    const QString verifier = formField(exchanges.first(), "code_verifier");
    EXPECT_EQ(formField(exchanges.first(), "grant_type"), "authorization_code");
    EXPECT_EQ(challengeOf(verifier), authorization.queryItemValue("code_challenge"));
    EXPECT_FALSE(authorizations.first().value("target").toString().contains(verifier));

    // The programs started the agent and found it at once, and kept the secrets out of their logs.
    const QString logs = allLogs();
    EXPECT_TRUE(logs.contains("***Corvane Agent launched successfully"));
    EXPECT_FALSE(logs.contains("did not come up"));
    EXPECT_TRUE(logs.contains("**Found OAuth2Token - [YES]"));
    for (const QString& secret : {verifier, formField(exchanges.first(), "code"), authorization.queryItemValue("state")})
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

// The callback the agent writes into the user's copy by default is a loopback
// address: the integration application serves it while its sign-in waits, so
// the browser's return comes straight back to it, with its state checked and
// its code exchanged there. (The port is one this test picked, since other
// checkouts' tests may hold the shipped one.)
TEST_F(AgentBrowserRoad, TheIntegrationApplicationTakesTheBrowsersReturnAtItsLoopbackAddress)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString callback = QStringLiteral("http://127.0.0.1:%1/callback").arg(probe.serverPort());
    probe.close();
    configureTheCallback(callback);

    ASSERT_NO_FATAL_FAILURE(checkOutSigningInThroughTheBrowser());

    const QList<QJsonObject> exchanges = tokenRequests(server);
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(formField(exchanges.first(), "redirect_uri"), callback);
    const QString logs = allLogs();
    EXPECT_TRUE(logs.contains("Listening for the return of the browser at " + callback)) << logs.toStdString();
    EXPECT_FALSE(logs.contains("**Get OAuth2Token...")) << "the agent took no callback";
}

// A link on a page can reach the agent through the desktop, whatever it asks.
TEST_F(AgentBrowserRoad, AnAutomationRequestThroughTheDesktopIsRefusedEvenDuringARun)
{
    ConfigurationFixtures::writePlist(Automation::automationDataFolder() + Automation::InputPlistName,
                                      QVariantMap{{"isAutomation", "YES"}});
    TestProcess agent(installedProgram("corvane-agent"), {}, environment);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return logOf("Corvane Agent").contains("**End applicationDidFinishLaunching"); }, 20s));
    // In lower case, as a browser hands a link's scheme to the desktop.
    const QString request = "corvapp://com.corvane.vellagent?Automation=YES&PrefrenceSetting=YES";

    TestProcess open("xdg-open", {request}, environment);
    ASSERT_TRUE(open.waitForExit(20s));
    EXPECT_EQ(open.exitCode(), 0) << open.standardError().toStdString();
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [] { return logOf("Corvane Agent").contains("Automation request ignored: it came from the desktop"); }, 20s))
        << logOf("Corvane Agent").toStdString();

    const QString result = Automation::automationDataFolder() + Automation::ResultPlistName;
    EXPECT_FALSE(QFile::exists(result));

    // The automation run's own sender has the preference report written.
    ASSERT_TRUE(UrlChannel::sendToRunningInstance(kAgent, request, 5s, UrlSource::Client));
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return QFile::exists(result); }, 20s));
    EXPECT_EQ(logOf("Corvane Agent").count("Automation callback - RedirectToAutomation"), 1);
}

}  // namespace
