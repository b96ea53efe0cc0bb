#include "Session/Global.h"

#include "Foundation/Log.h"
#include "Platform/CookieJar.h"
#include "Platform/ProgramIdentity.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SharedCredentialsReader.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Returns the same credentials on each call and counts the calls, so a test can tell how often a
// load consulted the reader.
class RecordingCredentialsReader : public SharedCredentialsReader {
public:
    explicit RecordingCredentialsReader(SharedCredentials credentials)
        : m_credentials(std::move(credentials))
    {
    }
    SharedCredentials GetUserCredentials2() const override
    {
        ++calls;
        return m_credentials;
    }
    // Mutable because the counting method is const, and atomic because the concurrency test loads
    // credentials from a thread of its own.
    mutable std::atomic<int> calls{0};

private:
    SharedCredentials m_credentials;
};

// Supplies a fixed server name for the getServerName() test and reports no API version.
class FixedLoginManager : public LoginManagerAccess {
public:
    explicit FixedLoginManager(QString name)
        : m_name(std::move(name))
    {
    }
    QString getServerName() const override { return m_name; }
    std::optional<QString> API_Version() const override { return std::nullopt; }

private:
    QString m_name;
};

// The credentials are texts in this order: server, user, password, login type, access token,
// check-in option, save-and-sync, mail client, refresh token. The returned pointer shares the
// installed reader, so a test can read its call count.
std::shared_ptr<RecordingCredentialsReader> installReader(SharedCredentials credentials)
{
    auto reader = std::make_shared<RecordingCredentialsReader>(std::move(credentials));
    SharedCredentialsReader::install(reader);
    return reader;
}

// The chosen options differ both from the initial values and from what an empty load produces, so
// a test can see whether a member was kept or reset. Other tests rely on the exact texts, such as
// "access" and "jdoe".
void signIn()
{
    Global::setServerURL("docs.example.com");
    Global::setUserID("jdoe");
    Global::setPassword("secret");
    Global::setFullUserName("Jane Doe");
    Global::setSAMLToken("access");
    Global::setRefreshToken("refresh");
    Global::setTypeOfLogin(LoginType::Explicit);
    Global::setCheckInOptionsType(CheckInOptions::NewDocument);
    Global::setDefaultMailClient(MailClient::MicrosoftOutlook);
    Global::setSaveAndSync(true);
}

class SessionState : public testing::Test {
protected:
    // The installed objects are process-wide and would otherwise reach the next test. The members
    // of Global are not reset here, so a test has to set what it depends on.
    void TearDown() override
    {
        SharedCredentialsReader::install(nullptr);
        LoginManagerAccess::install(nullptr);
    }
};

}  // namespace

// Needs a process in which no earlier test has set these members, because the fixture does not
// restore them.
TEST_F(SessionState, StartsWithItsInitialValues)
{
    // With an empty identity the application name, subsystem and category fall back to built-in
    // texts.
    ProgramIdentity::set(QString(), QString(), QString());
    EXPECT_EQ(Global::ServerURL(), "");
    EXPECT_EQ(Global::UserID(), "");
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::SAML);
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewVersion);
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::DefaultMailClient);
    EXPECT_FALSE(Global::SaveAndSync());
    EXPECT_FALSE(Global::PermanentlyDelete());
    EXPECT_FALSE(Global::DeleteOriginalMessageAfterFiling());
    EXPECT_FALSE(Global::LoggingEnabled());
    EXPECT_TRUE(Global::StressTestLogsEnabled());
    EXPECT_EQ(Global::logLevel(), LogLevel::Info);
    EXPECT_EQ(Global::ApplicationName(), "Corvane Agent (Mac)");
    EXPECT_EQ(Global::SubSystem(), "com.corvane.VellAgent");
    EXPECT_EQ(Global::Category(), "corvaneVellAgent");
    EXPECT_EQ(Global::FILENAME_PREFIX.size(), Global::FILENAME_PREFIX_LENGTH);
    EXPECT_EQ(Global::Login_redirect_URL, "http://127.0.0.1:17871/callback");

    // The application name follows the program identity until setApplicationName() gives one,
    // which then takes precedence.
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent");
    EXPECT_EQ(Global::ApplicationName(), "Corvane Agent");
    Global::setApplicationName("Corvane Vell");
    EXPECT_EQ(Global::ApplicationName(), "Corvane Vell");
}

TEST_F(SessionState, OnlyTokensAndNamesCanBeEmptiedThroughTheirSetters)
{
    struct Member {
        const char* name;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
        // True where the setter ignores an empty text and the former value stays.
        bool keepsOnEmpty;
    };
    const Member members[] = {
        {"ServerURL", Global::ServerURL, Global::setServerURL, true},
        {"UserID", Global::UserID, Global::setUserID, true},
        {"Password", Global::Password, Global::setPassword, true},
        {"FullUserName", Global::FullUserName, Global::setFullUserName, true},
        {"SAMLToken", Global::SAMLToken, Global::setSAMLToken, false},
        {"RefreshToken", Global::RefreshToken, Global::setRefreshToken, false},
        {"ServerName", Global::ServerName, Global::setServerName, false},
    };
    for (const Member& member : members) {
        member.set("value");
        // After "value", an empty text leaves "value" in a keeping member and "" in the others.
        // Setting "other" afterwards shows that the member can still be changed in both cases.
        member.set("");
        EXPECT_EQ(member.get(), member.keepsOnEmpty ? "value" : "") << member.name;
        member.set("other");
        EXPECT_EQ(member.get(), "other") << member.name;
    }
}

TEST_F(SessionState, ClearEmptiesOnlyTheUser)
{
    signIn();
    // The setters of these three user members ignore an empty text, so clear() is what empties
    // them. Server, tokens and options survive it.
    Global::clear();
    EXPECT_EQ(Global::UserID(), "");
    EXPECT_EQ(Global::Password(), "");
    EXPECT_EQ(Global::FullUserName(), "");
    EXPECT_EQ(Global::ServerURL(), "docs.example.com");
    EXPECT_EQ(Global::SAMLToken(), "access");
    EXPECT_EQ(Global::RefreshToken(), "refresh");
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::Explicit);
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
}

// The process's jar keeps a token cookie for the signed-in session only: user
// B's requests must not carry user A's revoked token.
TEST_F(SessionState, TheTokenCookiesGoWhenTheTokenOrTheUserChanges)
{
    // The unchanged cases repeat signIn()'s own token and user: it is a change of value that drops
    // the cookies, not the call of the setter.
    const struct {
        const char* what;
        std::function<void()> change;
        bool forgotten;
    } cases[] = {
        {"sign-out", [] { Global::setSAMLToken(""); }, true},
        {"a new token", [] { Global::setSAMLToken("renewed"); }, true},
        {"another user", [] { Global::setUserID("asmith"); }, true},
        {"the session cleared", [] { Global::clear(); }, true},
        {"the same token again", [] { Global::setSAMLToken("access"); }, false},
        {"the same user again", [] { Global::setUserID("jdoe"); }, false},
        {"another refresh token", [] { Global::setRefreshToken("other"); }, false},
    };
    const QUrl url("https://docs.example.com/api/v2/customers/42/libraries");
    CookieJar& jar = CookieJar::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comes before the cookies are stored, because the setters inside it may change the token
        // or user left by the previous case and would then drop the cookies.
        signIn();
        jar.setCookiesFromUrl({QNetworkCookie("X-Auth-Token", "access"), QNetworkCookie("route", "b2")}, url);
        // A cookie without a path takes the directory of its URL, so this is a second token cookie
        // beside the one above, under /api/v1/. A removal that looked at a single path would leave
        // one behind.
        jar.setCookiesFromUrl({QNetworkCookie("X-Auth-Token", "access")}, QUrl("https://docs.example.com/api/v1/"));

        c.change();

        QStringList names;
        // Both paths are collected into one list, so the token counts as forgotten only when
        // neither URL would send it any more.
        for (const QNetworkCookie& cookie : jar.cookiesForUrl(url) + jar.cookiesForUrl(QUrl("https://docs.example.com/api/v1/")))
            names << QString::fromUtf8(cookie.name());
        EXPECT_EQ(names.contains("X-Auth-Token"), !c.forgotten) << names.join(", ").toStdString();
        // The unrelated cookie must survive, which tells a targeted removal from emptying the
        // whole jar.
        EXPECT_TRUE(names.contains("route"));
        // The jar is shared by the process; emptying it keeps one case's cookies out of the next.
        jar.removeAll();
    }
}

TEST_F(SessionState, LoadsTheSharedCredentialsTrimmingServerUserAndTokens)
{
    const auto reader = installReader({" \tserver.example.com\n ", " jdoe\n", " pass word ", "Network", " tok\n",
                                       "3", "true", "2", "\nref "});
    Global::GetUserCredentials();
    // One load asks the reader once, so all the members come from the same set of credentials.
    EXPECT_EQ(reader->calls, 1);
    EXPECT_EQ(Global::ServerURL(), "server.example.com");
    EXPECT_EQ(Global::UserID(), "jdoe");
    // The password is taken as it stands, with its outer spaces, while server, user and tokens are
    // trimmed.
    EXPECT_EQ(Global::Password(), " pass word ");
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::Network);
    EXPECT_EQ(Global::SAMLToken(), "tok");
    EXPECT_EQ(Global::RefreshToken(), "ref");
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewDocument);
    EXPECT_TRUE(Global::SaveAndSync());
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::AppleMail);
}

TEST_F(SessionState, EmptySharedCredentialsKeepTheUserAndResetTheRest)
{
    signIn();
    // Empty texts for server, user and password leave the signed-in values alone, as with their
    // setters. The tokens become empty, and an empty option text converts to its default: None,
    // NewVersion and DefaultMailClient.
    installReader({});
    Global::GetUserCredentials();
    EXPECT_EQ(Global::ServerURL(), "docs.example.com");
    EXPECT_EQ(Global::UserID(), "jdoe");
    EXPECT_EQ(Global::Password(), "secret");
    EXPECT_EQ(Global::TypeOfLogin(), LoginType::None);
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(Global::RefreshToken(), "");
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewVersion);
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::DefaultMailClient);
    EXPECT_FALSE(Global::SaveAndSync());

    // With no reader installed the shared credentials hold nothing either.
    SharedCredentialsReader::install(nullptr);
    // The load above has already emptied the token, so it needs a value again for the next load to
    // show an effect.
    Global::setSAMLToken("again");
    Global::GetUserCredentials();
    EXPECT_EQ(Global::SAMLToken(), "");
}

TEST_F(SessionState, TheLoadIsLoggedWithoutSecrets)
{
    // The program name is part of the log's file name, hence Tester-0.log below.
    ProgramIdentity::set(QString(), QStringLiteral("Tester"), QString());
    Log::logger().setDirectory(CorvaneTest::currentHome().home() + "/logs");
    Log::logger().setPrintToConsole(false);
    Global::setLoggingEnabled(true);
    signIn();
    installReader({"next.example.com", "jdoe", "secret", "SAML", "access", "1", "True", "3", "refresh"});
    Global::GetUserCredentials();
    // signIn() had set this to true. The credentials say "True" with a capital, which is not taken
    // as true, so the load turns it off.
    EXPECT_FALSE(Global::SaveAndSync());

    QFile file(Log::logger().directory() + "/Tester-0.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains(
        R"(<INFO> <> Global GetUserCredentials()[)"))
        << content.toStdString();
    // The line shows the state before the load: server docs.example.com and check-in option 3 come
    // from signIn(), while the reader supplies next.example.com and 1.
    EXPECT_TRUE(content.contains(R"(: "**Server URL - docs.example.com CheckInOptions - 3  MailClient - 3")"));
    // The password and both tokens are the same words in signIn() and in the reader, so a leak of
    // the old or the new values would be found.
    for (const char* secret : {"secret", "access", "refresh"})
        EXPECT_FALSE(content.contains(secret)) << secret;
}

TEST_F(SessionState, OptionTextsConvertBothWays)
{
    EXPECT_EQ(Global::getTypeOfLoginDescription(LoginType::Network), "Network");
    EXPECT_EQ(Global::getTypeOfLoginDescription(LoginType::SAML), "SAML");
    EXPECT_EQ(Global::getTypeOfLoginDescription(LoginType::Explicit), "Explicit");
    EXPECT_EQ(Global::getTypeOfLoginDescription(LoginType::None), "None");

    // Login types count from 0, unlike the check-in and mail options below, which count from 1. An
    // index outside 0 to 3, such as 7 or -1, gives None.
    const std::pair<long long, LoginType> byIndex[] = {
        {0, LoginType::Network}, {1, LoginType::SAML}, {2, LoginType::Explicit}, {3, LoginType::None},
        {7, LoginType::None}, {-1, LoginType::None}};
    for (const auto& [index, type] : byIndex)
        EXPECT_EQ(Global::getTypeOfLogin(index), type) << index;

    // Names must match exactly: a different case or a leading space gives None.
    const std::pair<const char*, LoginType> byName[] = {
        {"Network", LoginType::Network}, {"SAML", LoginType::SAML}, {"Explicit", LoginType::Explicit},
        {"saml", LoginType::None}, {" SAML", LoginType::None}, {"None", LoginType::None}, {"", LoginType::None}};
    for (const auto& [name, type] : byName)
        EXPECT_EQ(Global::getTypeOfLogin(QString(name)), type) << name;

    // Numbers other than 1 to 3 become "2", the text of NewVersion, so 0, 4 and 5 all yield "2".
    const std::pair<long long, const char*> checkInTexts[] = {{1, "1"}, {2, "2"}, {3, "3"}, {4, "2"}, {5, "2"}, {0, "2"}};
    for (const auto& [index, text] : checkInTexts)
        EXPECT_EQ(Global::getCheckInOptions(index), text) << index;

    // The reverse direction has the same fallback and does not trim: " 1" is NewVersion, not
    // ReplaceOriginal.
    const std::pair<const char*, CheckInOptions> checkInOptions[] = {
        {"1", CheckInOptions::ReplaceOriginal}, {"2", CheckInOptions::NewVersion}, {"3", CheckInOptions::NewDocument},
        {"4", CheckInOptions::NewVersion}, {"", CheckInOptions::NewVersion}, {" 1", CheckInOptions::NewVersion}};
    for (const auto& [text, option] : checkInOptions)
        EXPECT_EQ(Global::getCheckInOptions(QString(text)), option) << text;

    // Here the fallback is "1", the default mail client, so 4 and 0 both yield "1".
    const std::pair<long long, const char*> mailTexts[] = {{1, "1"}, {2, "2"}, {3, "3"}, {4, "1"}, {0, "1"}};
    for (const auto& [index, text] : mailTexts)
        EXPECT_EQ(Global::getMailClient(index), text) << index;

    const std::pair<const char*, MailClient> mailClients[] = {
        {"1", MailClient::DefaultMailClient}, {"2", MailClient::AppleMail}, {"3", MailClient::MicrosoftOutlook},
        {"4", MailClient::DefaultMailClient}, {"", MailClient::DefaultMailClient}};
    for (const auto& [text, client] : mailClients)
        EXPECT_EQ(Global::getMailClient(QString(text)), client) << text;
}

TEST_F(SessionState, AnIgnoredCheckInOptionTravelsAsANewVersion)
{
    // Neither IgnoreChanges nor MailClient::None has a text of its own. They are written as the
    // fallbacks "2" and "1", so a round trip through the shared credentials does not bring the
    // original option back.
    installReader({"s", "u", "p", "SAML", "t", Global::getCheckInOptions(rawValue(CheckInOptions::IgnoreChanges)),
                   "false", Global::getMailClient(rawValue(MailClient::None)), "r"});
    Global::GetUserCredentials();
    EXPECT_EQ(Global::CheckInOptionsType(), CheckInOptions::NewVersion);
    EXPECT_EQ(Global::DefaultMailClient(), MailClient::DefaultMailClient);
}

TEST_F(SessionState, TheServerNameKeepsTheSessionsLetterCase)
{
    Global::setServerURL("docs.example.com");
    // Without a login manager the name is the server URL of the session.
    EXPECT_EQ(Global::getServerName(), "docs.example.com");
    // This name differs from the session's in letter case alone, so the session's spelling is
    // returned. The next one is really different and replaces it.
    LoginManagerAccess::install(std::make_shared<FixedLoginManager>("Docs.Example.COM"));
    EXPECT_EQ(Global::getServerName(), "docs.example.com");
    LoginManagerAccess::install(std::make_shared<FixedLoginManager>("other.example.com"));
    EXPECT_EQ(Global::getServerName(), "other.example.com");
}

TEST_F(SessionState, TheAgentIsKnownByItsBundleIdentifierInAnyCase)
{
    // The whole identifier is compared without regard to case; a longer one that merely begins
    // with the agent's, as with ".helper", does not match.
    const std::pair<const char*, bool> identities[] = {
        {"com.corvane.vellagent", true}, {"COM.CORVANE.VELLAGENT", true}, {"com.corvane.useractionwatcher", false},
        {"com.corvane.vellagent.helper", false}, {"", false}};
    for (const auto& [identifier, agent] : identities) {
        ProgramIdentity::set(identifier, QString(), QString());
        EXPECT_EQ(Global::isCorvaneAgent(), agent) << identifier;
    }
}

TEST_F(SessionState, MembersStayWholeUnderConcurrentReadsAndWrites)
{
    // Two long texts with different letters, so a mixture of both would equal neither. The reader
    // also supplies serverB, which leaves exactly two valid values for the server.
    const QString serverA = "a.example.com/" + QString(200, 'a');
    const QString serverB = "b.example.com/" + QString(200, 'b');
    installReader({serverB, "u", "p", "Explicit", "t", "3", "true", "2", "r"});
    // Set before the threads start, so that the first read already finds one of the two values.
    Global::setServerURL(serverA);
    std::atomic<bool> stop{false};
    // The reader threads count mismatches here, and a single check follows once all threads have
    // ended.
    std::atomic<int> torn{0};

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            Global::setServerURL(i % 2 ? serverA : serverB);
            Global::setSAMLToken(i % 2 ? "even" : "odd");
            Global::setTypeOfLogin(i % 2 ? LoginType::SAML : LoginType::Network);
            Global::setLogLevel(i % 2 ? LogLevel::Debug : LogLevel::Error);
        }
    });
    threads.emplace_back([&] {
        // Loads and clears compete with the setters above. clear() leaves the server alone, so the
        // readers need not accept an empty one.
        for (int i = 0; i < 500; ++i) {
            Global::GetUserCredentials();
            Global::clear();
        }
    });
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                const QString server = Global::ServerURL();
                if (server != serverA && server != serverB)
                    ++torn;
                const QString token = Global::SAMLToken();
                // Besides the two written texts, "t" can come from the installed reader, and the
                // token may be empty before the first write.
                if (token != "even" && token != "odd" && token != "t" && !token.isEmpty())
                    ++torn;
                (void)Global::getServerName();
                (void)Global::TypeOfLogin();
                (void)Global::UserID();
            }
        });
    }
    // The two writers end by themselves, but the readers run until stop is set, so the writers are
    // joined first. All threads use locals by reference and must be joined before the test
    // returns.
    threads[0].join();
    threads[1].join();
    stop = true;
    for (std::size_t i = 2; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_EQ(torn, 0);
}
