/*
 * Sends automation URLs to an in-process agent delegate and checks what each one leaves behind:
 * the result file, the agent's global settings, the stored user configuration and the credentials
 * shared with other programs. A base fixture seeds these places with known values and switches
 * automation on, and the derived fixtures add a live session or a test server. Each test then
 * passes a query through the delegate and reads those places back. Seeding has to come before
 * sending, since most checks compare against the seeded values.
 */
#include "AgentTestSupport.h"

#include "AgentAutomationRequests.h"
#include "AppDelegate.h"

#include "Automation/AutomationFiles.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/Keychain.h"
#include "Platform/ProgramIdentity.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "TestServerFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

const QString kAgentUrl = QStringLiteral("corvApp://com.corvane.vellagent?Automation=YES");

// The running agent's answer to automation requests, as a client of its URL
// channel sends them during an automation run (the input plist says
// "isAutomation" YES), for a user whose configuration and credentials name
// the old server.
class AgentAutomationRequest : public testing::Test {
protected:
    // The same server, check-in option and mail client go into both the configuration and the
    // shared credentials, so a later mismatch comes from the request and not from the seed.
    void SetUp() override
    {
        becomeTheAgentSigningIn();
        standIns.useSystemctl(kNoSystemdAnswer);
        ConfigurationFixtures::writeUser({{"ServerURL", "old.example"},
                                          {"CheckIn Default", 2},
                                          {"Email Client Configuration", 1},
                                          {"Delete Original Message After Filing", true}});
        NotificationController::NotifyUserCredentials("old.example", "jdoe", QString(), "SAML", QString(), "2", "false",
                                                      "1", QString(), false);
        // Loads the credentials announced just above into the agent's own globals; the tests
        // compare those globals as well as the shared copy.
        Global::GetUserCredentials();
        // Starts as true so that a request which turns the option off leaves a visible change.
        Global::setDeleteOriginalMessageAfterFiling(true);
        switchAutomation(true);
        delegate.setAutomationRequests(std::make_unique<AgentAutomationRequests>());
    }
    void TearDown() override { LoginManager::dispose(); }

    // Rewrites the input plist, so a test can change the switch between two requests.
    static void switchAutomation(bool on)
    {
        AutomationFiles::writeXml(AutomationFiles::inputPath(),
                                  QVariantMap{{"isAutomation", on ? QStringLiteral("YES") : QStringLiteral("NO")}});
    }
    // The base URL already has a query, so more parameters are joined with '&': "Retry=YES" gives
    // "...?Automation=YES&Retry=YES". An empty query sends the bare URL with no trailing '&'.
    void send(const QString& query, UrlSource source = UrlSource::Client)
    {
        delegate.openFrom(kAgentUrl + (query.isEmpty() ? QString() : '&' + query), source);
    }
    static bool hasResult() { return QFile::exists(AutomationFiles::resultPath()); }

    StandIns standIns;
    AppDelegate delegate;
};

TEST_F(AgentAutomationRequest, ThePreferenceReportGoesToTheResultFile)
{
    // The key's spelling is part of the request format and must match what the agent looks up.
    send("PrefrenceSetting=YES");

    const QVariantMap report = AutomationFiles::resultDictionary().value("PrefrenceSettings").toMap();
    EXPECT_EQ(report.value("serverUrl"), "old.example");
    EXPECT_EQ(report.value("checkinOption"), "2");
    EXPECT_EQ(report.value("defaultMailClient"), "1");
}

// Position in the query does not decide which action runs: ResolveConflict stands first here, yet
// only the retry is logged and no preference report is written.
TEST_F(AgentAutomationRequest, OnlyTheFirstActionNamedRuns)
{
    const QString logFolder = CorvaneTest::currentHome().root() + "/log";
    // Must precede the request, as the log is the evidence of which action was chosen.
    CorvaneTest::logEverythingTo(logFolder);
    send("ResolveConflict=YES&Retry=YES&PrefrenceSetting=YES&docid=LIB!1.1&filePath=/nowhere/report.docx");

    const QByteArray log = CorvaneTest::loggedContent(logFolder);
    EXPECT_TRUE(log.contains("RedirectToAutomation retry"));
    EXPECT_FALSE(log.contains("RedirectToAutomation resolve conflict"));
    EXPECT_FALSE(AutomationFiles::resultDictionary().contains("PrefrenceSettings"));
}

TEST_F(AgentAutomationRequest, NothingHappensWithoutAnAutomationRunOrFromTheDesktop)
{
    switchAutomation(false);
    send("PrefrenceSetting=YES");
    send("ServerURL=evil.example&CheckInOption=1");
    // With automation on again, the desktop source is the only thing left that can stop the next
    // request.
    switchAutomation(true);
    send("ServerURL=evil.example&CheckInOption=1", UrlSource::Desktop);

    EXPECT_FALSE(hasResult());
    EXPECT_EQ(Global::ServerURL(), "old.example");
    // The seeded 2 reads as NewVersion. Requests number the options differently: there 2 is
    // NewDocument and 3 is NewVersion.
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewVersion);
    EXPECT_EQ(ConfigurationFixtures::readUser().value("ServerURL"), "old.example");
}

// A request that names no other action applies the settings it carries.
struct SettingsCase {
    const char* name;
    const char* query;
    CheckInOptions checkIn;
    MailClient mailClient;
    bool deleteOriginal;
    const char* server;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type; without it a failure would print the row's raw bytes.
void PrintTo(const SettingsCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentAutomationSettings : public AgentAutomationRequest, public testing::WithParamInterface<SettingsCase> {};

// Checks each setting in the globals and in the stored configuration, then the server and check-in
// option in the shared credentials, so a change applied in only one place fails.
TEST_P(AgentAutomationSettings, AreAppliedAndStored)
{
    const SettingsCase& row = GetParam();
    send(QString::fromUtf8(row.query));

    EXPECT_EQ(Global::CheckInOptionsType(), row.checkIn);
    EXPECT_EQ(Global::DefaultMailClient(), row.mailClient);
    EXPECT_EQ(Global::DeleteOriginalMessageAfterFiling(), row.deleteOriginal);
    const QVariantMap stored = ConfigurationFixtures::readUser();
    EXPECT_EQ(stored.value("ServerURL"), row.server);
    EXPECT_EQ(stored.value("CheckIn Default"), rawValue(row.checkIn));
    EXPECT_EQ(stored.value("Email Client Configuration"), rawValue(row.mailClient));
    EXPECT_EQ(stored.value("Delete Original Message After Filing"), row.deleteOriginal);
    const SharedCredentials shared = NotificationController::GetUserCredentials2();
    EXPECT_EQ(shared.server, row.server);
    // The shared credentials hold the option in the form getCheckInOptions returns, not as the raw
    // number kept in the configuration.
    EXPECT_EQ(shared.checkInOption, Global::getCheckInOptions(rawValue(row.checkIn)));
}

// Values outside the known ones keep the seeded setting: CheckInOption=7 leaves NewVersion.
// Delete-original is different, as leaving it out also sets it to false, so the empty query turns
// the seeded true off.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentAutomationSettings,
    testing::Values(
        SettingsCase{"onlyTheSwitchTurnsDeleteOriginalOff", "", CheckInOptions::NewVersion, MailClient::DefaultMailClient,
                     false, "old.example"},
        SettingsCase{"twoIsANewDocument", "CheckInOption=2&DeleteOriginalEmail=1", CheckInOptions::NewDocument,
                     MailClient::DefaultMailClient, true, "old.example"},
        SettingsCase{"threeIsANewVersion", "CheckInOption=3&defaultMailClient=3", CheckInOptions::NewVersion,
                     MailClient::MicrosoftOutlook, false, "old.example"},
        SettingsCase{"unknownValuesChangeNothing", "CheckInOption=7&defaultMailClient=4&DeleteOriginalEmail=0",
                     CheckInOptions::NewVersion, MailClient::DefaultMailClient, false, "old.example"},
        SettingsCase{"aServerAndReplaceOriginal", "ServerURL=new.example&CheckInOption=1&defaultMailClient=2",
                     CheckInOptions::ReplaceOriginal, MailClient::AppleMail, false, "new.example"},
        SettingsCase{"aLowerCaseSwitchIsNoReport", "PrefrenceSetting=yes&CheckInOption=1",
                     CheckInOptions::ReplaceOriginal, MailClient::DefaultMailClient, false, "old.example"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request that names another server ends the old server's session, in the
// agent and for the other programs; one that names the same server keeps it.
struct ServerChangeCase {
    const char* name;
    const char* query;
    bool sessionKept;
};

void PrintTo(const ServerChangeCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentAutomationServerChange : public AgentAutomationRequest,
                                    public testing::WithParamInterface<ServerChangeCase> {
protected:
    // The base fixture announces an empty password and empty tokens, so real ones are announced
    // after it; otherwise there would be nothing to see cleared.
    void SetUp() override
    {
        AgentAutomationRequest::SetUp();
        NotificationController::NotifyUserCredentials("old.example", "jdoe", "old-password", "SAML", "old-token", "2",
                                                      "false", "1", "old-refresh", false);
        Global::GetUserCredentials();
    }
};

TEST_P(AgentAutomationServerChange, ClearsTheOldServersTokensAndPassword)
{
    const ServerChangeCase& row = GetParam();
    send(QString::fromUtf8(row.query));

    // For an ended session it only requires that the old value is gone, so both an empty and a
    // replaced value pass.
    const auto expect = [&](const QString& value, const QString& old) {
        if (row.sessionKept)
            EXPECT_EQ(value, old);
        else
            EXPECT_NE(value, old);
    };
    expect(Global::SAMLToken(), "old-token");
    expect(Global::RefreshToken(), "old-refresh");
    expect(Global::Password(), "old-password");
    const SharedCredentials shared = NotificationController::GetUserCredentials2();
    expect(shared.token, "old-token");
    expect(shared.refreshToken, "old-refresh");
    expect(shared.password, "old-password");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentAutomationServerChange,
    testing::Values(ServerChangeCase{"aNewServer", "ServerURL=new.example&CheckInOption=1", false},
                    ServerChangeCase{"theSameServer", "ServerURL=old.example&CheckInOption=1", true},
                    ServerChangeCase{"noServer", "CheckInOption=1", true},
                    // Nothing answers there: the sign-in fails, and the old tokens must not stay beside it.
                    ServerChangeCase{"aSignInAtANewServer",
                                     "Authentication=YES&user_id=JDOE&password=x&ServerURL=127.0.0.1:9", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Password sign-ins against the test server.
class AgentAutomationSignIn : public AgentAutomationRequest {
protected:
    // The certificate variable is set before any request opens a connection, so that the test
    // server's own CA can be accepted. A failed assertion here makes GoogleTest skip the test
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        AgentAutomationRequest::SetUp();
    }
    // Joins the values without percent-encoding, so a user or password containing '&' or '%' would
    // change the query.
    QString signIn(const QString& user, const QString& password) const
    {
        return "Authentication=YES&user_id=" + user + "&password=" + password + "&ServerURL=" + server.serverName();
    }

    CorvaneTest::TestServerFixture server;
};

TEST_F(AgentAutomationSignIn, AGoodPasswordWritesTheTokensAndStatusTrue)
{
    send(signIn("JDOE", "jane-secret"));

    const QVariantMap result = AutomationFiles::resultDictionary();
    EXPECT_EQ(result.value("status"), true);
    EXPECT_FALSE(result.value("AccessToken").toString().isEmpty());
    // The seeded user is "jdoe", so the capitals show that the name was taken from the request.
    EXPECT_EQ(Global::UserID(), "JDOE");
    EXPECT_EQ(Global::ServerURL(), server.serverName());
}

TEST_F(AgentAutomationSignIn, AWrongPasswordWritesStatusFalseAndAMissingValueNothing)
{
    // The empty password has to come first: the wrong one writes a result file, after which
    // hasResult() could no longer show that nothing was written.
    send(signIn("JDOE", ""));
    EXPECT_FALSE(hasResult());

    send(signIn("JDOE", "wrong"));
    const QVariantMap result = AutomationFiles::resultDictionary();
    EXPECT_EQ(result.value("status"), false);
    EXPECT_TRUE(result.value("AccessToken").toString().isEmpty());
}

}  // namespace
