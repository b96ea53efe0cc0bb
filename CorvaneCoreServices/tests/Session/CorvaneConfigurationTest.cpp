/*
 * Checks how CorvaneConfiguration loads the user's file, what it falls back to, and what a changed
 * server does to the session held in Global. The fixture installs one in-memory store as both
 * reader and publisher of the shared credentials, so what a load publishes is what the next load
 * reads. Constructing a configuration performs the load, so the file and, where needed, the
 * session must be set up before it. The later tests follow Global::Config(), the object shared by
 * the process, through a reset and the mending of a damaged file.
 */
#include "ConfigurationFixtures.h"
#include "TestServerFixture.h"

#include "Platform/URLSession.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Support/LogCapture.h"
#include "Support/SessionRequests.h"
#include "Support/TestHome.h"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>

using namespace ConfigurationFixtures;

namespace {

// The shared credentials of the suite in memory: what is published is what the next load reads.
class SharedCredentialsStore : public SharedCredentialsReader, public SharedCredentialsPublisher {
public:
    SharedCredentials GetUserCredentials2() const override
    {
        const std::lock_guard lock(mutex);
        return current;
    }
    bool NotifyUserCredentials(const SharedCredentials& credentials, bool) const override
    {
        const std::lock_guard lock(mutex);
        published.push_back(credentials);
        // Publishing replaces the current credentials, so a second load sees the new server as the
        // known one and has no change to report.
        current = credentials;
        return true;
    }
    // The overridden methods are const but still lock and record, hence the mutable members.
    mutable std::mutex mutex;
    mutable SharedCredentials current;
    mutable std::vector<SharedCredentials> published;
};

class VersionedLoginManager : public LoginManagerAccess {
public:
    QString getServerName() const override { return {}; }
    std::optional<QString> API_Version() const override
    {
        ++asked;
        return version;
    }
    // Left unset, it means that the login manager has no answer yet.
    std::optional<QString> version;
    // Counts the questions, so a test can tell a fresh lookup from a remembered or configured
    // version.
    mutable std::atomic<int> asked{0};
};

class Configuration : public testing::Test {
protected:
    void SetUp() override
    {
        // The same object takes both roles; two separate ones would not show a load what an
        // earlier load published.
        publisher = std::make_shared<SharedCredentialsStore>();
        SharedCredentialsPublisher::install(publisher);
        SharedCredentialsReader::install(publisher);
    }
    void TearDown() override
    {
        // The installed objects belong to the process, not to the fixture, so they are taken out
        // before the next test; the login manager goes too, although only one test installs it.
        SharedCredentialsPublisher::install(nullptr);
        SharedCredentialsReader::install(nullptr);
        LoginManagerAccess::install(nullptr);
    }
    // The session as the shared credentials hold it, which every load reads first.
    void signIn(const QString& server)
    {
        // The values go in by position: server, user, password, login type, token, check-in
        // option, save and sync, mail client, refresh token.
        publisher->current = {server, "jdoe", "secret", "Explicit", "access", "1", "false", "2", "refresh"};
        // Brings the stored credentials into Global, so that the load to come has an old server to
        // compare with.
        Global::GetUserCredentials();
    }

    std::shared_ptr<SharedCredentialsStore> publisher;
};

TEST_F(Configuration, AnEmptyDictionaryGivesTheAbsentValues)
{
    // A readable file without keys gives the absent values, such as 30 attempts at 180 seconds.
    // They differ from the values of an object whose file could not be read, which the next test
    // covers.
    writeUser({});
    const CorvaneConfiguration config;
    EXPECT_EQ(config.MaximumRetryAttempts(), 30);
    EXPECT_EQ(config.IntervalBetweenRetryAttempts(), 180.0);
    EXPECT_TRUE(config.EnableLogging());
    EXPECT_EQ(config.FirmID(), "CORV");
    EXPECT_EQ(config.DefaultDocumentClass(), "DOC");
    EXPECT_EQ(config.DefaultEmailClass(), "E-MAIL");
    EXPECT_EQ(config.ClientID(), "VellforMac");
    EXPECT_TRUE(config.CustomFooter().isEmpty());
    EXPECT_EQ(config.FontName(), "");
    EXPECT_EQ(config.LoginTimeOutInterval(), 300.0);
    EXPECT_TRUE(config.MarkEmailsAsFiled());
    EXPECT_EQ(config.ServerURL(), "");
    EXPECT_TRUE(publisher->published.empty());
}

TEST_F(Configuration, AnUnreadableFileKeepsTheFreshValues)
{
    // Nothing is loaded from such a file, so the members keep what they were constructed with: 20
    // attempts and no logging, where an empty dictionary gives 30 and logging on.
    writeBytes(userFile(), "\x01\x02 not a plist");
    const CorvaneConfiguration config;
    EXPECT_EQ(config.MaximumRetryAttempts(), 20);
    EXPECT_EQ(config.IntervalBetweenRetryAttempts(), 300.0);
    EXPECT_FALSE(config.EnableLogging());
    EXPECT_EQ(config.FirmID(), "");
    EXPECT_EQ(config.SupportedOfficeTypes(), (QStringList{"docx", "docm", "doc", "xlsm", "xlsx", "pptx", "pptm"}));
}

TEST_F(Configuration, AMissingUserFileIsCopiedAndLoadedInOneGo)
{
    // Binary input makes the byte comparison below meaningful: a copy that went through the XML
    // writer would hold the same values but other bytes.
    writeAdministrators({{"FirmID", "ACME"}, {"Maximum Retry Attempts", 5}}, Format::Binary);
    const CorvaneConfiguration config;
    EXPECT_EQ(config.FirmID(), "ACME");
    EXPECT_EQ(config.MaximumRetryAttempts(), 5);
    EXPECT_EQ(bytesOf(userFile()), bytesOf(administratorsFile()));
}

TEST_F(Configuration, RealKeysAcceptIntegersAndIntegerKeysRefuseOtherTypes)
{
    // The integer 2 is good for a real key and becomes 2.0. The integer keys refuse the text "12"
    // and the real 1.5 and give 30, the flag refuses the integer 1, and the log level, which is
    // read from text, gives 0 for an integer.
    writeUser({{"Polling Interval", 2},
               {"Maximum Retry Attempts", "12"},
               {"Maximum Retry Count", 1.5},
               {"Enable Retry", 1},
               {"Log Level", 2},
               {"updateCheckInterval", 60}});
    const CorvaneConfiguration config;
    EXPECT_EQ(config.PollingInterval(), 2.0);
    EXPECT_EQ(config.MaximumRetryAttempts(), 30);
    EXPECT_EQ(config.MaxRetryCount(), 30);
    EXPECT_FALSE(config.EnableRetry());
    EXPECT_EQ(config.ZuvEruviroLogLevel(), 0);
    EXPECT_EQ(config.UpdateCheckInterval(), 60);
}

TEST_F(Configuration, LogLevelIsReadFromText)
{
    writeUser({{"Log Level", "2"}});
    EXPECT_EQ(CorvaneConfiguration().ZuvEruviroLogLevel(), 2);
}

TEST_F(Configuration, AFooterWithOnlyAFontGetsTheOtherDefaults)
{
    // As soon as the footer has an entry, its missing parts get defaults; with no footer at all
    // the font name stays empty.
    writeUser({{"Custom Footer", QVariantMap{{"Font", "Arial"}}}});
    const CorvaneConfiguration config;
    EXPECT_EQ(config.FontName(), "Arial");
    EXPECT_EQ(config.FontSize(), "11");
    EXPECT_EQ(config.Alignment(), "Left");
    EXPECT_EQ(config.Format(), "docname:docnum.version");
}

TEST_F(Configuration, ReInitializeReturnsARemovedKeyToItsAbsentValue)
{
    writeUser({{"Enable Retry", true}});
    CorvaneConfiguration config;
    EXPECT_TRUE(config.EnableRetry());
    // The key is gone and not set to false, so the reload must reset the member itself; a load
    // that only assigned the keys it found would leave true.
    writeUser({});
    config.reInitialize();
    EXPECT_FALSE(config.EnableRetry());
}

TEST_F(Configuration, TrimsProtocolsOfTheServer)
{
    // Prefixes go without regard to letter case, and the rest is trimmed. Repeated prefixes all
    // go, while a text without a protocol comes back unchanged, spaces included.
    EXPECT_EQ(CorvaneConfiguration::trimProtocols("HTTPS:// docs.example.com "), "docs.example.com");
    EXPECT_EQ(CorvaneConfiguration::trimProtocols("https://http://docs.example.com"), "docs.example.com");
    EXPECT_EQ(CorvaneConfiguration::trimProtocols(" docs.example.com "), " docs.example.com ");
}

TEST_F(Configuration, ANewServerClearsTokensAndPasswordAndPublishesOnce)
{
    signIn("old.example.com");
    // The protocol is stripped before the server is compared and stored. The check-in value 3
    // becomes NewDocument and goes out as "3", while the mail client value 9 ends as
    // DefaultMailClient and goes out as "1".
    writeUser({{"ServerURL", "https://new.example.com"}, {"CheckIn Default", 3}, {"Email Client Configuration", 9}});
    const CorvaneConfiguration config;

    EXPECT_EQ(config.ServerURL(), "new.example.com");
    EXPECT_EQ(Global::ServerURL(), "new.example.com");
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(Global::RefreshToken(), "");
    EXPECT_EQ(Global::Password(), "");
    EXPECT_EQ(Global::UserID(), "jdoe");
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::DefaultMailClient);
    // One message must carry the whole change: the new server, emptied tokens and password, and
    // the user and login type as they were.
    ASSERT_EQ(publisher->published.size(), 1u);
    const SharedCredentials& sent = publisher->published.front();
    EXPECT_EQ(sent.server, "new.example.com");
    EXPECT_EQ(sent.userID, "jdoe");
    EXPECT_EQ(sent.password, "");
    EXPECT_EQ(sent.loginType, "Explicit");
    EXPECT_EQ(sent.token, "");
    EXPECT_EQ(sent.checkInOption, "3");
    EXPECT_EQ(sent.saveAndSync, "false");
    EXPECT_EQ(sent.mailClient, "1");
    EXPECT_EQ(sent.refreshToken, "");

    // The second load reads the published credentials, finds the server unchanged and so publishes
    // nothing more.
    const CorvaneConfiguration again;
    EXPECT_EQ(publisher->published.size(), 1u);
}

// Nothing of the old server's session, its connections included, carries over to the new one.
TEST_F(Configuration, ANewServerStartsTheSessionsConnectionsAfresh)
{
    CorvaneTest::TestServerFixture server;
    ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
    // Set before the first request, so that the connection can verify the test server against its
    // own certificate authority.
    qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
    const URLRequest discovery(QUrl(server.baseUrl() + "/api"));
    signIn("old.example.com");
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));
    // The second request shows that the session reuses its connection; without that, a new
    // connection after the server change would prove nothing.
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));
    writeUser({{"ServerURL", "https://new.example.com"}});
    const CorvaneConfiguration config;
    ASSERT_TRUE(CorvaneTest::answeredThrough(URLSession::shared(), discovery));
    // The variable holds for the whole process, so it is removed before other tests make
    // connections.
    qunsetenv("SSL_CERT_FILE");

    const QList<qint64> connections = server.connectionsOf("/api");
    // Asserted first because the checks below index all three entries.
    ASSERT_EQ(connections.size(), 3);
    EXPECT_EQ(connections[1], connections[0]);
    EXPECT_NE(connections[2], connections[1]);
}

TEST_F(Configuration, TheSameOrTheDefaultServerKeepsTheSession)
{
    // The default server counts as no change, even in capitals, although it differs from the
    // signed-in one. Signing in on each pass gives both cases the same session to keep.
    for (const QString& server : {QString("same.example.com"), CorvaneConfiguration::DefaultServerURL.toUpper()}) {
        signIn("same.example.com");
        writeUser({{"ServerURL", server}});
        const CorvaneConfiguration config;
        EXPECT_EQ(Global::SAMLToken(), "access");
        EXPECT_EQ(Global::Password(), "secret");
    }
    EXPECT_TRUE(publisher->published.empty());
}

TEST_F(Configuration, TheApiVersionComesFromTheLoginManagerOnlyWhenAsked)
{
    auto loginManager = std::make_shared<VersionedLoginManager>();
    LoginManagerAccess::install(loginManager);
    writeUser({});
    const CorvaneConfiguration config;
    // Loading alone must not ask the login manager; the question waits for the first call of
    // ApiVersion.
    EXPECT_EQ(loginManager->asked, 0);
    EXPECT_EQ(config.ApiVersion(), "");
    loginManager->version = "v2";
    // The empty answer was not kept, so a version that turns up later is still found. From then on
    // it is remembered, and the change to "v1" goes unnoticed.
    EXPECT_EQ(config.ApiVersion(), "v2");
    loginManager->version = "v1";
    EXPECT_EQ(config.ApiVersion(), "v2");

    writeUser({{"Api Version", "v1"}});
    const CorvaneConfiguration configured;
    const int askedBefore = loginManager->asked;
    EXPECT_EQ(configured.ApiVersion(), "v1");
    // A version in the file wins, and the login manager is not even asked.
    EXPECT_EQ(loginManager->asked, askedBefore);
}

TEST_F(Configuration, TheErrorCodeMapIsKeptWhenTheFileIsNoDictionary)
{
    const QString errorCodes = CorvaneConfiguration::getErrorCodeMapPlistPath();
    const QVariantMap entry{{"Mapping code", 3000}, {"Notification message", "Locked"}};
    writePlist(errorCodes, QVariantMap{{"423", entry}}, Format::Binary);
    writeUser({});
    CorvaneConfiguration config;
    EXPECT_EQ(config.ErrorCodeMap().value("423").toMap().value("Notification message"), "Locked");
    // The file is a valid property list, but its root is an array, so the reload must keep the one
    // entry it already has.
    writePlist(errorCodes, QVariantList{"423"});
    config.reInitialize();
    EXPECT_EQ(config.ErrorCodeMap().size(), 1);
}

TEST_F(Configuration, GlobalConfigIsOneObjectPerProcess)
{
    writeUser({{"FirmID", "ONCE"}});
    // Comparing addresses shows that both calls return the same object and not two equal copies.
    EXPECT_EQ(&Global::Config(), &Global::Config());
}

// A test program runs many cases in one process, each in a home of its own:
// after the reset the settings are a new process's, even where the last
// case's file is gone and no load could replace what it held.
TEST_F(Configuration, AfterAProcessResetTheSettingsAreANewProcesssOnes)
{
    writeUser({{"FirmID", "ONCE"}, {"Enable Retry", true}, {"Enable Chrome Browser Authentication", true}});
    Global::resetProcessState();
    ASSERT_EQ(Global::Config().FirmID(), "ONCE");
    ASSERT_TRUE(Global::Config().ChromeBrowserAuthentication());

    // With the file gone, a load finds nothing to overwrite "ONCE" and the two flags with, so only
    // the reset can clear them.
    ASSERT_TRUE(QFile::remove(userFile()));
    Global::resetProcessState();

    const CorvaneConfiguration fresh;
    EXPECT_EQ(Global::Config().FirmID(), fresh.FirmID());
    EXPECT_EQ(Global::Config().EnableRetry(), fresh.EnableRetry());
    EXPECT_EQ(Global::Config().ChromeBrowserAuthentication(), fresh.ChromeBrowserAuthentication());
    EXPECT_EQ(Global::Config().MaximumRetryAttempts(), fresh.MaximumRetryAttempts());
    // Checked on its own as well, since the comparison with fresh would also pass if both objects
    // still held the old true.
    EXPECT_FALSE(Global::Config().ChromeBrowserAuthentication());
}

// A program started while the user's copy was broken reads its settings as it
// goes: the file the user mended counts from the next read, and the log tells
// that what the program read once as it started waits for its next start.
TEST_F(Configuration, AMendedFileCountsFromTheNextReadOfASetting)
{
    // The true element is never closed, so the text is not well-formed XML and the load fails.
    writeBytes(userFile(), "<plist><dict><key>Enable Retry</key><true></dict></plist>");
    // Makes the next Config() call load again, which happens below once logging is on, so the
    // message about the file reaches the log.
    Global::resetProcessState();
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);
    // Reads the log anew on each call, so later checks see lines added in between.
    const auto logged = [&] { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder)); };
    ASSERT_FALSE(Global::Config().EnableRetry());
    EXPECT_FALSE(Global::Config().ChromeBrowserAuthentication());
    const QStringList damaged = logged().split('\n').filter("The configuration file " + userFile() + " cannot be used");
    // Two settings have been read by now, yet the damage must be reported once and not per read.
    ASSERT_EQ(damaged.size(), 1) << logged().toStdString();
    EXPECT_TRUE(damaged.first().contains("(the polling and retry settings of the watcher) is taken at the next start"))
        << damaged.first().toStdString();
    // Taken before another read, so that the two counts differ only if this read triggers a load.
    const qsizetype loads = logged().count("Begin loadConfig");
    EXPECT_EQ(Global::Config().FirmID(), "");
    EXPECT_EQ(logged().count("Begin loadConfig"), loads) << "a file that did not change is not loaded again";

    writeUser({{"Enable Retry", true}, {"Enable Chrome Browser Authentication", true}, {"FirmID", "ACME"}});

    // No reInitialize is called: reading a setting after a failed load is enough to notice the
    // changed file and load it.
    EXPECT_TRUE(Global::Config().EnableRetry());
    EXPECT_TRUE(Global::Config().ChromeBrowserAuthentication());
    EXPECT_EQ(Global::Config().FirmID(), "ACME");
    const QStringList mended = logged().split('\n').filter("The configuration file " + userFile() +
                                                           " can be used again: its settings apply from now on; "
                                                           "what this program read once as it started is taken at "
                                                           "the next start");
    EXPECT_EQ(mended.size(), 1) << logged().toStdString();

    // A file that was never broken since the last load waits for the next load, as the settings of a start do.
    writeUser({{"FirmID", "LATER"}});
    // The last load succeeded, so Config() no longer watches the file and keeps "ACME", unlike
    // Global's own flag getters, which read the file each time.
    EXPECT_EQ(Global::Config().FirmID(), "ACME");
}

}  // namespace
