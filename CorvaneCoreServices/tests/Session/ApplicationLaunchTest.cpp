#include "Session/Global.h"

#include "Platform/InstalledPrograms.h"
#include "Session/LoginManagerAccess.h"
#include "Session/RecordingProgram.h"
#include "Support/TestHome.h"
#include "Support/Wait.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using CorvaneTest::RecordingProgram;

namespace {

// Supplies the API version that decides the web path; no value stands for a version that is not
// known.
class VersionedLoginManager : public LoginManagerAccess {
public:
    explicit VersionedLoginManager(std::optional<QString> version) : m_version(std::move(version)) {}
    QString getServerName() const override { return {}; }
    std::optional<QString> API_Version() const override { return m_version; }

private:
    std::optional<QString> m_version;
};

class ApplicationLaunchTest : public testing::Test {
protected:
    void SetUp() override
    {
        programs = CorvaneTest::currentHome().root() + "/programs";
        QDir().mkpath(programs);
        qputenv("CORVANE_APP_DIR", programs.toUtf8());
        qputenv("CORVANE_BROWSER", (programs + "/browser").toUtf8());
        Global::setServerURL("dms.example.test:8443");
        // The quote, space and dollar sign would be altered by a shell, and the token must not
        // turn up among the recorded arguments.
        Global::setSAMLToken("tok'en $x");
    }
    // The environment and the login manager outlast the fixture, so both are cleared for the tests
    // that follow.
    void TearDown() override
    {
        qunsetenv("CORVANE_APP_DIR");
        qunsetenv("CORVANE_BROWSER");
        LoginManagerAccess::install(nullptr);
    }

    static void useApiVersion(std::optional<QString> version)
    {
        LoginManagerAccess::install(std::make_shared<VersionedLoginManager>(std::move(version)));
    }

    static bool startedWithin(const RecordingProgram& program)
    {
        return CorvaneTest::waitUntil([&] { return program.wasStarted(); }, 10s);
    }

    QString programs;
};

}  // namespace

TEST_F(ApplicationLaunchTest, TheWebShellGetsItsFourArgumentsWithoutTheToken)
{
    const RecordingProgram webShell(InstalledPrograms::executablePath("com.corvane.Corvane-Vell-2"));
    const RecordingProgram browser(programs + "/browser");
    // Quotes and $HOME must arrive letter for letter, which holds only if the program is started
    // without a shell reading its arguments.
    Global::setServerURL("dms 'one' \"$HOME\".test");
    useApiVersion("v2");

    Global::openCorvaneVellVC();
    ASSERT_TRUE(startedWithin(webShell));
    EXPECT_EQ(webShell.arguments(), (QStringList{"Open", "dms 'one' \"$HOME\".test", "", "/vell/web"}));
    // An installed web shell takes precedence: the browser is the fallback and must not open as
    // well.
    EXPECT_FALSE(browser.wasStarted());
}

TEST_F(ApplicationLaunchTest, WithoutAWebShellTheBrowserOpensThePageOfTheLoginType)
{
    struct Case {
        LoginType login;
        std::optional<QString> version;
        QString page;
    };
    // Only the explicit login gets the login page. SAML with "v2" still opens /corvane, so the
    // browser's page does not follow webShellPath(), which gives /vell/web for that version.
    const Case cases[] = {
        {LoginType::Explicit, "v2", "https://dms.example.test:8443/login/corvanevell.html"},
        {LoginType::SAML, "v2", "https://dms.example.test:8443/corvane"},
        {LoginType::Network, "v1", "https://dms.example.test:8443/corvane"},
        {LoginType::None, std::nullopt, "https://dms.example.test:8443/corvane"},
    };
    for (const Case& c : cases) {
        const RecordingProgram browser(programs + "/browser");
        // Each pass uses the same browser path, so a record left by the pass before could be taken
        // for this one's start.
        QFile::remove(programs + "/browser.record");
        Global::setTypeOfLogin(c.login);
        useApiVersion(c.version);
        Global::openCorvaneVellVC();
        ASSERT_TRUE(startedWithin(browser));
        EXPECT_EQ(browser.arguments(), QStringList{c.page});
    }
}

TEST_F(ApplicationLaunchTest, WebPathFollowsTheApiVersion)
{
    useApiVersion("v2");
    EXPECT_EQ(Global::webShellPath(), "/vell/web");
    useApiVersion("v1");
    EXPECT_EQ(Global::webShellPath(), "/corvane");
    useApiVersion(std::nullopt);
    EXPECT_EQ(Global::webShellPath(), "/corvane");
    // With no login manager installed the path falls back just as it does for an unknown version.
    LoginManagerAccess::install(nullptr);
    EXPECT_EQ(Global::webShellPath(), "/corvane");
}

TEST_F(ApplicationLaunchTest, OnlyWebAddressesReachTheBrowser)
{
    const RecordingProgram browser(programs + "/browser");
    // Four other schemes, and an https address without a host, are refused by the return value.
    for (const char* refused : {"file:///etc/passwd", "corvOpen://com.corvane.useractionwatcher?x=1",
                                "javascript:alert(1)", "smb://host/share", "https://"}) {
        EXPECT_FALSE(Global::openURLInBrowser(QUrl(refused))) << refused;
    }
    EXPECT_FALSE(browser.wasStarted());

    EXPECT_TRUE(Global::openURLInBrowser(QUrl("https://dms.example.test/a b?q=$x")));
    ASSERT_TRUE(startedWithin(browser));
    // The space is percent-encoded, while the dollar sign stays as it is and is not expanded.
    EXPECT_EQ(browser.arguments(), QStringList{"https://dms.example.test/a%20b?q=$x"});

    // A named application that is not installed opens nothing.
    EXPECT_FALSE(Global::openURLInBrowser(QUrl("https://dms.example.test/"), "com.corvane.vellagent"));
    EXPECT_FALSE(Global::openURLInBrowser(QUrl("https://dms.example.test/"), "com.google.Chrome"));
}

TEST_F(ApplicationLaunchTest, DockCallsHaveNothingToChange)
{
    // Both calls report success without the test having set anything up for them.
    EXPECT_TRUE(Global::KeepInDock());
    EXPECT_TRUE(Global::RemoveFromDock());
}
