#include "LoginTestSupport.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QFile>

using namespace LoginTestSupport;

namespace {

// The default data set with Jane Doe's password replaced.
QString dataSetWithPassword(const QString& password)
{
    QFile original(CorvaneTest::TestServerFixture::defaultDataSet());
    if (!original.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = original.readAll();
    content.replace("\"password\": \"jane-secret\"", "\"password\": \"" + password.toUtf8() + "\"");
    const QString path = CorvaneTest::currentHome().root() + "/data-" + password + ".json";
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size())
        return {};
    return path;
}

// Lines every sign-in, renewal and failed renewal writes, with their prefixes.
const char* const kFixedTexts[] = {
    "<DEBUG> <LM:AUTN> LoginManager postOAuth2TokenRequest_ExplicitLogin()",
    "\"***Begin postOAuth2TokenRequest_ExplicitLogin\"",
    "\"End postOAuth2TokenRequest_ExplicitLogin\"",
    "<DEBUG> <LM> Global refreshInvalidAccessToken()",
    "\"Begin refreshInvalidAccessToken\"",
    "\"Checking Refresh Token exists or not...\"",
    "\"***Refresh Token is non-empty. Renewing Access Token...\"",
    "\"Updating new access token\"",
    "\"End refreshInvalidAccessToken(OK)\"",
    "\"End refreshInvalidAccessToken(CANCEL)\"",
};

class LogMasking : public testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        CorvaneTest::logEverythingTo(logFolder);
        NotificationController::installPorts();
        ApiHelperAccess::install(helper);
        LoginManager::installSessionAccess();
    }

    void TearDown() override
    {
        LoginManager::dispose();
        ApiHelperAccess::install(nullptr);
        LoginManagerAccess::install(nullptr);
    }

    // Signs in with the password, renews, and renews once more with a refused
    // refresh token; gives the log file and the tokens the server handed out.
    std::pair<QByteArray, QStringList> signInAndRenewWith(const QString& password)
    {
        CorvaneTest::TestServerFixture server({dataSetWithPassword(password), {}});
        EXPECT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        Global::setServerURL(server.serverName());
        Global::setUserID("JDOE");
        Global::setPassword(password);

        const LoginManager::TokenResult signedIn =
            LoginManager::shared()->postOAuth2TokenRequest_ExplicitLogin("JDOE", password);
        EXPECT_FALSE(signedIn.accessToken.isEmpty()) << signedIn.errMessage.toStdString();
        Global::setSAMLToken(signedIn.accessToken);
        Global::setRefreshToken(signedIn.refreshToken);
        EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
        const QStringList tokens = {signedIn.accessToken, signedIn.refreshToken, Global::SAMLToken(),
                                    Global::RefreshToken()};
        // The session of every program holds it, not this one alone.
        Global::setRefreshToken("refused-refresh-token");
        Global::handOverSession();
        EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseCancel);
        return {CorvaneTest::loggedContent(logFolder), tokens};
    }

    const QString logFolder = CorvaneTest::currentHome().home() + "/logs";
    std::shared_ptr<RecordingHelper> helper = std::make_shared<RecordingHelper>();
};

// A short password is not masked in the line, where it would spoil ordinary
// words; a longer one is. Neither is ever logged as a value.
TEST_P(LogMasking, SignInAndRenewalLinesKeepTheirTextAndNoSecret)
{
    const QString password = GetParam();
    const auto [log, tokens] = signInAndRenewWith(password);

    for (const char* fixed : kFixedTexts)
        EXPECT_TRUE(log.contains(fixed)) << fixed << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains("password=********"));
    EXPECT_FALSE(log.contains("password=" + password.toUtf8()));
    if (password.size() > 1) {
        EXPECT_FALSE(log.contains(password.toUtf8()));
    }
    for (const QString& token : tokens) {
        ASSERT_FALSE(token.isEmpty());
        EXPECT_FALSE(log.contains(token.toUtf8())) << token.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(OneLetterAndDictionaryWord, LogMasking,
                         testing::Values(QStringLiteral("e"), QStringLiteral("password1")));

}  // namespace
