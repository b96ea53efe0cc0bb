/*
 * Runs the agent's update check against a test server whose feed is set to offer a chosen version.
 * A helper connects to the updater's signals, starts the check and waits for an answer, which the
 * tests then compare with the notices, alerts and log lines. The server's request log shows what
 * was really asked for, so it can prove that nothing was downloaded or that no request went out. A
 * derived fixture starts from the delegate's set-up instead and looks at what the configuration
 * leaves in the user defaults.
 */
#include "AgentTestSupport.h"

#include "AppDelegate.h"
#include "PreferencesSettings.h"
#include "Updater.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Platform/URLSession.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"
#include "TestServerFixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace AgentTest;

namespace {

const QString kFeedPath = QStringLiteral("/updates/corvane-agent.json");

// The agent's update check against the test server's feed, over the process's
// URL session, which trusts the server's certificate authority.
class AgentUpdateCheck : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so a server that didn't
        // start is reported once with its own problems.
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        logFolder = CorvaneTest::currentHome().root() + "/log";
    }

    void offer(const QString& version) { server.control("POST", "/_test/update-feed", {{"version", version}}); }
    QString feed() const { return server.baseUrl() + kFeedPath; }

    // The tests expect the feed's path alone even after offer(), so this log has to be free of the
    // control requests.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const QJsonValue& entry : server.requestLog())
            paths << entry.toObject().value("path").toString();
        return paths;
    }

    struct Outcome {
        int found = 0;
        int notFound = 0;
        QStringList errors;
        QString version;
        QUrl address;
        // Counts whichever signal came, so an unexpected answer ends the wait at once and doesn't
        // run into the timeout.
        int total() const { return found + notFound + int(errors.size()); }
    };

    Outcome check(Updater& updater, bool userAsked = false)
    {
        Outcome outcome;
        // Connected before the check starts, so an answer given at once, such as a refused feed,
        // is not missed.
        QObject::connect(&updater, &Updater::didFindValidUpdate, [&](const QString& version, const QUrl& address) {
            ++outcome.found;
            outcome.version = version;
            outcome.address = address;
        });
        QObject::connect(&updater, &Updater::didNotFindUpdate, [&] { ++outcome.notFound; });
        QObject::connect(&updater, &Updater::didAbortWithError, [&](const QString& error) { outcome.errors << error; });
        if (userAsked)
            updater.checkForUpdates();
        else
            updater.checkForUpdatesInBackground();
        // A timeout is recorded as a failure, but the empty outcome is still returned and the
        // caller's own checks go on.
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return outcome.total() > 0; }, 10s));
        // The lambdas refer to the local outcome and must not be called after this returns. This
        // drops all connections from the updater's signals, not just the three made here.
        QObject::disconnect(&updater, nullptr, nullptr, nullptr);
        return outcome;
    }

    CorvaneTest::TestServerFixture server;
    QString logFolder;
};

TEST_F(AgentUpdateCheck, ANewerVersionIsToldWithItsAddressAndNothingIsDownloaded)
{
    offer("1.2.0");
    const auto notices = RecordingUserNotifications::installed();
    // The second argument stands for the running version, against which the feed's offer is
    // compared.
    Updater updater(URLSession::shared(), "1.0.0");
    updater.setFeedURL(QUrl(feed()));

    const Outcome outcome = check(updater);

    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(outcome.version, "1.2.0");
    const QString address = server.baseUrl() + "/downloads/corvane-agent_1.2.0_amd64.deb";
    EXPECT_EQ(outcome.address, QUrl(address));
    ASSERT_EQ(notices->delivered().size(), 1);
    EXPECT_TRUE(notices->delivered().first().subtitle.contains("1.2.0"));
    EXPECT_TRUE(notices->delivered().first().informativeText.contains(address));
    // The feed as the sole request proves that the package at the address was announced but not
    // fetched.
    EXPECT_EQ(requestedPaths(), QStringList{kFeedPath});
}

TEST_F(AgentUpdateCheck, TheSameOrAnOlderVersionIsNoUpdate)
{
    const auto notices = RecordingUserNotifications::installed();
    // For 0.9.12 the first number decides, 0 against 1, however large the later ones are.
    for (const QString offered : {"1.0.0", "0.9.12"}) {
        offer(offered);
        Updater updater(URLSession::shared(), "1.0.0");
        updater.setFeedURL(QUrl(feed()));
        EXPECT_EQ(check(updater).notFound, 1) << offered.toStdString();
    }
    EXPECT_TRUE(notices->delivered().isEmpty());
}

TEST_F(AgentUpdateCheck, AnOfferWithoutAnHttpsAddressIsPassedOver)
{
    // The version is newer than 1.0.0, so the address is the one reason to pass the offer over.
    // The answer is "not found" and not an error.
    server.control("POST", "/_test/update-feed", {{"version", "3.0.0"}, {"address", "http://downloads.example/a.deb"}});
    Updater updater(URLSession::shared(), "1.0.0");
    updater.setFeedURL(QUrl(feed()));
    EXPECT_EQ(check(updater).notFound, 1);
}

TEST_F(AgentUpdateCheck, AFeedOverPlainHttpIsRefusedAndNotAsked)
{
    ConfigurationFixtures::writeUser({});
    CorvaneTest::logEverythingTo(logFolder);
    Updater updater(URLSession::shared(), "1.0.0");
    // Same server, port and path as the usual feed, so the scheme is what brings the refusal.
    updater.setFeedURL(QUrl("http://127.0.0.1:" + QString::number(server.port()) + kFeedPath));

    const Outcome outcome = check(updater);

    EXPECT_EQ(outcome.errors.size(), 1);
    EXPECT_TRUE(requestedPaths().isEmpty());
    EXPECT_TRUE(CorvaneTest::loggedContent(logFolder).contains("The update feed is refused: only an https address is read"));
}

// A check the user asked for answers whatever its outcome; one in the
// background tells only of a newer version.
TEST_F(AgentUpdateCheck, ACheckTheUserAskedForAnswersWhateverItsOutcome)
{
    qunsetenv("UnitTest");
    const auto notices = RecordingUserNotifications::installed();
    struct Case {
        const char* name;
        QString offered;
        bool httpsFeed;
        QStringList alerts;
        // How many notices one check adds, the same whether or not the user asked; the alerts
        // above are expected only when the user did.
        qsizetype notices;
    };
    // A newer version brings no alert even to a user who asked, because its notice is the answer.
    // The other two outcomes bring no notice, so an alert has to answer.
    const Case cases[] = {
        {"UpToDate", "1.0.0", true,
         {"Corvane Vell - Auto-update | Corvane Agent 1.0.0 is up to date: no newer version is available."}, 0},
        {"NewerVersion", "1.2.0", true, {}, 1},
        {"Failure", "1.2.0", false,
         {"Corvane Vell - Auto-update | The check for updates failed: The update feed must be an https address."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.offered);
        for (const bool userAsked : {false, true}) {
            // A recorder for each run, so the list holds this run's alerts alone.
            const auto alerts = CorvaneTest::RecordingAlertPresenter::install();
            // The notices go to one recorder for the whole test, so a run is judged by the
            // difference: the two NewerVersion runs take the count from 0 to 1 and from 1 to 2.
            const qsizetype noticesBefore = notices->delivered().size();
            Updater updater(URLSession::shared(), "1.0.0");
            updater.setFeedURL(c.httpsFeed ? QUrl(feed())
                                           : QUrl("http://127.0.0.1:" + QString::number(server.port()) + kFeedPath));

            // The outcome is not needed here, but the call waits for it, so alerts and notices can
            // be compared afterwards.
            check(updater, userAsked);

            QStringList shown;
            for (const AlertDescription& alert : alerts->shown())
                shown << alert.messageText + " | " + alert.informativeText;
            EXPECT_EQ(shown, userAsked ? c.alerts : QStringList()) << (userAsked ? "asked" : "in the background");
            EXPECT_EQ(notices->delivered().size() - noticesBefore, c.notices);
        }
    }
    // Takes the last run's recorder out again, so later alerts don't go to it.
    AlertPresenter::install(nullptr);
}

TEST(AgentUpdateVersions, CompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Numbers are compared as numbers: 10 beats 9 in "1.10.0", where a comparison of text would
    // put it first. Absent numbers count as zero, so "1.0" equals "1.0.0" and is older than
    // "1.0.1".
    for (const Case& c : {Case{"1.0.0", "1.0.0", 0}, Case{"1.0", "1.0.0", 0}, Case{"1.10.0", "1.9.3", 1},
                          Case{"2", "10", -1}, Case{"1.0.1", "1.0", 1}}) {
        const int result = Updater::compareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so the comparison may return any value of the right
        // sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// The set-up at start-up, as the agent's delegate runs it from the configuration.
class AgentUpdateSetUp : public AgentUpdateCheck {
protected:
    // Has to run before configureForAutoupdate(), which takes the feed, the interval and the
    // switch from this configuration. The switch is inverted on its way: disabled here means false
    // under AutomaticChecksKey.
    void configure(bool disabled)
    {
        ConfigurationFixtures::writeUser({{"defaultFeedUrl", feed()},
                                          {"updateCheckInterval", 3600.0},
                                          {"Disable AutoUpdates", disabled}});
        CorvaneTest::logEverythingTo(logFolder);
    }
    bool logged(const QString& line) const { return CorvaneTest::loggedContent(logFolder).contains(line.toUtf8()); }

    AppDelegate delegate;
};

TEST_F(AgentUpdateSetUp, ChecksInTheBackgroundWithTheConfiguredFeed)
{
    configure(false);
    delegate.configureForAutoupdate();

    // The delegate runs the check itself, so the log line is what tells the test that it has
    // ended.
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return logged("Glint did not find any update."); }, 10s));
    EXPECT_EQ(requestedPaths(), QStringList{kFeedPath});
    const UserDefaults defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.string(Updater::FeedURLKey), feed());
    EXPECT_EQ(defaults.boolean(Updater::AutomaticChecksKey), true);
    EXPECT_EQ(defaults.real(Updater::CheckIntervalKey), 3600.0);
}

TEST_F(AgentUpdateSetUp, DisabledUpdatesAreSetUpButNeverAsked)
{
    configure(true);
    delegate.configureForAutoupdate();
    // The condition never holds, so this runs the event loop for the full 500 ms and gives an
    // unwanted check time to reach the server.
    CorvaneTest::waitUntil([] { return false; }, 500ms);

    EXPECT_TRUE(requestedPaths().isEmpty());
    EXPECT_FALSE(logged("Check for Updates in Background"));
    EXPECT_EQ(UserDefaults::standard().boolean(Updater::AutomaticChecksKey), false);
    EXPECT_FALSE(Updater::shared().automaticallyChecksForUpdates());
}

TEST_F(AgentUpdateSetUp, TheUsersSwitchOffSkipsTheSetUp)
{
    configure(false);
    PreferencesSettings::setAutoupdateCheckBoxState(false);
    delegate.configureForAutoupdate();
    // Called after the user's choice was stored; the state checked at the end has to be 0 still,
    // so the default may not overwrite it.
    PreferencesSettings::setAutoupdateCheckBoxDefault();
    CorvaneTest::waitUntil([] { return false; }, 500ms);

    EXPECT_TRUE(requestedPaths().isEmpty());
    // An absent feed address shows that the set-up was skipped altogether, not carried out with
    // its checks turned off.
    EXPECT_FALSE(UserDefaults::standard().value(Updater::FeedURLKey));
    EXPECT_EQ(UserDefaults::standard().integer(PreferencesSettings::autoupdateCheckBoxStateKey), 0);
}

}  // namespace
