#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Messaging/NotificationController.h"
#include "Platform/Folders.h"
#include "Platform/RunningPrograms.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Session/SharedCredentialsReader.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

// The shared credentials as another program of the suite left them.
class LeftCredentials : public SharedCredentialsReader {
public:
    explicit LeftCredentials(SharedCredentials credentials) : m_credentials(std::move(credentials)) {}
    SharedCredentials GetUserCredentials2() const override { return m_credentials; }

private:
    SharedCredentials m_credentials;
};

class AgentDelegate : public testing::Test {
protected:
    void SetUp() override
    {
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        CorvaneTest::logEverythingTo(logFolder);
        standIns.installNode();
        standIns.useSystemctl(kNoSystemdAnswer);
        delegate.setTerminationFinish([this] { ++finished; });
    }
    void TearDown() override { SharedCredentialsReader::install(nullptr); }

    QString log() const { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder)); }
    // The log's messages, without time, level, tag and source position.
    QStringList messages() const
    {
        QStringList found;
        for (const QString& line : log().split('\n', Qt::SkipEmptyParts))
            found << line.section(QStringLiteral(": \""), 1).chopped(1);
        return found;
    }

    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    StandIns standIns;
    AppDelegate delegate;
    int finished = 0;
};

TEST_F(AgentDelegate, InitializeStartsFromTheSharedSessionWithoutTheLeftoversOfAnEarlierRun)
{
    SharedCredentials left;
    left.server = "dms.example";
    left.userID = "JDOE";
    left.saveAndSync = "true";
    SharedCredentialsReader::install(std::make_shared<LeftCredentials>(left));
    UserDefaults(NotificationController::serviceMenuActionSuiteName).setValue("ExplicitServiceMenuAction", "1");

    delegate.Initialize();

    EXPECT_EQ(Global::ServerURL(), "dms.example");
    EXPECT_EQ(Global::ApplicationName(), "Corvane Agent (Mac)");
    EXPECT_FALSE(Global::SaveAndSync());
    EXPECT_TRUE(UserDefaults(NotificationController::serviceMenuActionSuiteName).dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(QDir(Folders::home() + "/.Temp").exists());
    EXPECT_TRUE(messages().contains("Server: dms.example"));
    EXPECT_TRUE(messages().contains("UserID: JDOE"));
    EXPECT_TRUE(messages().contains("User Name: *****"));
}

TEST_F(AgentDelegate, InitializeMakesItsTemporaryFolderAlsoWhileNothingIsLogged)
{
    ConfigurationFixtures::writeUser({{"Enable Logging", false}});
    Global::setLoggingEnabled(false);

    delegate.Initialize();

    EXPECT_TRUE(QDir(Folders::home() + "/.Temp").exists());
}

// The desktop starts the agent for every link of its schemes: only a start
// by the user is told that it ends. No second start stops the servers.
struct SecondStartCase {
    const char* name;
    QStringList handedOver;
    bool alert;
};

void PrintTo(const SecondStartCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentSecondStart : public AgentDelegate, public testing::WithParamInterface<SecondStartCase> {};

TEST_P(AgentSecondStart, EndsWithoutStoppingTheServersOfTheRunningAgent)
{
    const auto alerts = CorvaneTest::RecordingAlertPresenter::install();

    delegate.anotherInstanceRuns(GetParam().handedOver);
    QCoreApplication::processEvents();

    const QList<AlertDescription> expected{{AlertStyle::Critical,
                                            "Another instance of Corvane Agent is already running.",
                                            "This instance will quit now.",
                                            {"OK"},
                                            {},
                                            true}};
    EXPECT_EQ(alerts->shown(), GetParam().alert ? expected : QList<AlertDescription>{});
    EXPECT_TRUE(delegate.secondInstance());
    EXPECT_TRUE(standIns.commands.calls().isEmpty());
    EXPECT_EQ(messages().mid(messages().indexOf("Another instance of Corvane Agent is already running.This "
                                                "instance will quit now.")),
              (QStringList{"Another instance of Corvane Agent is already running.This instance will quit now.",
                           "Begin ApplicationShouldTerminate", "Terminate Application Now",
                           "End ApplicationShouldTerminate", "Begin applicationWillTerminate",
                           "2nd instance - Return : applicationWillTerminate"}));
    AlertPresenter::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(AgentDelegate, AgentSecondStart,
                         testing::Values(SecondStartCase{"ByTheUser", {}, true},
                                         SecondStartCase{"WithConfiguration", {"/config"}, false},
                                         SecondStartCase{"WithALink", {"corvApp://com.corvane.vellagent?login=saml"},
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgentDelegate, TheFirstRequestToEndWaitsForTheServerStopsALaterOneIsAnsweredAtOnce)
{
    EXPECT_EQ(delegate.applicationShouldTerminate(), ProgramDelegate::TerminateReply::Later);
    EXPECT_TRUE(standIns.commands.calls().isEmpty()) << "the stops run after the reply";

    QCoreApplication::processEvents();
    EXPECT_EQ(standIns.commands.argumentsOf("node"), nodeStops());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(delegate.hasPendingTasks());
    EXPECT_EQ(messages().mid(messages().indexOf("Begin ApplicationShouldTerminate")),
              (QStringList{"Begin ApplicationShouldTerminate", "hasPendingTasks is true", "Terminate Application Later",
                           "Begin executePendingTasks", "Begin stopServers", "Stopping CorvaneMainServer",
                           "**Successfully stopped CorvaneMainServer", "Stopping CorvaneUserServer",
                           "**Successfully stopped CorvaneUserServer", "End stopServers",
                           "Succesfully stopped local https servers", "End executePendingTasks"}));

    EXPECT_EQ(delegate.applicationShouldTerminate(), ProgramDelegate::TerminateReply::Now);
    QCoreApplication::processEvents();
    EXPECT_EQ(standIns.commands.argumentsOf("node").size(), 2);
    EXPECT_EQ(finished, 1);
}

TEST_F(AgentDelegate, OnlyTheFirstFileNameCanSwitchConfigurationModeOn)
{
    delegate.applicationOpenFiles({"/home/user/report.pdf", "/config"});
    EXPECT_FALSE(delegate.configMode());
    delegate.open("/config");
    EXPECT_TRUE(delegate.configMode());
    EXPECT_EQ(messages().count("Launched Successfully"), 1);
}

// What the agent leaves of the session when it ends.
struct EndCase {
    const char* name;
    LoginType login;
    QString token;
    bool integrationRuns;
    bool sessionKept;
    bool badgeReset;
};

void PrintTo(const EndCase& row, std::ostream* out)
{
    *out << row.name;
}

class AgentEnd : public AgentDelegate, public testing::WithParamInterface<EndCase> {};

TEST_P(AgentEnd, KeepsTheBrowserSessionOnlyForTheIntegrationApplication)
{
    const EndCase& c = GetParam();
    const auto notifications = RecordingUserNotifications::installed();
    Global::setTypeOfLogin(c.login);
    Global::setSAMLToken(c.token);
    Global::setUserID("JDOE");
    Global::setPassword("secret password");
    NotificationController::setloginWindowState("1");
    // The integration application as the running-programs registry shows it.
    if (c.integrationRuns) {
        ASSERT_TRUE(RunningPrograms::registerCurrentProcess("com.corvane.vellmac2", "Corvane Application Integration"));
    }

    delegate.applicationWillTerminate();

    EXPECT_EQ(Global::SAMLToken(), c.sessionKept ? c.token : QString());
    EXPECT_EQ(Global::UserID(), c.sessionKept ? "JDOE" : "");
    EXPECT_EQ(Global::Password(), c.sessionKept ? "secret password" : "");
    ASSERT_EQ(notifications->delivered().size(), c.badgeReset ? 1 : 0);
    if (c.badgeReset) {
        EXPECT_EQ(notifications->delivered().first().presentation.value("badge-count").toLongLong(), 0);
    }
    EXPECT_EQ(NotificationController::getloginWindowState(), !c.badgeReset);
    RunningPrograms::unregisterCurrentProcess();
}

INSTANTIATE_TEST_SUITE_P(
    AgentDelegate, AgentEnd,
    testing::Values(EndCase{"BrowserSessionWithTheIntegrationApplication", LoginType::SAML, "token-1", true, true, true},
                    EndCase{"BrowserSessionAlone", LoginType::SAML, "token-1", false, false, true},
                    EndCase{"NoToken", LoginType::SAML, "", false, true, false},
                    EndCase{"PasswordSession", LoginType::Explicit, "token-1", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
