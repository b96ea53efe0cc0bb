/*
 * Checks the PKCE helpers by themselves, then the sign-in address that LoginManager builds from
 * them. The fixture tests split that address into its query items and compare them with the
 * verifier, challenge, state and redirect the manager holds. Since initialize() may replace these
 * values, a test reads what it wants to compare before it calls initialize() again. One test takes
 * the address through the server's authorization page and token endpoint, and the last searches
 * the log files for the secrets of the sign-in.
 */
#include "LoginTestSupport.h"

#include "Foundation/Log.h"
#include "Login/Pkce.h"
#include "Platform/URLSession.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <semaphore>

using namespace LoginTestSupport;

namespace {

const QRegularExpression kVerifierShape("^[A-Za-z0-9]{55}$");
// The tail may begin with digits too, yet the captured number is unambiguous: the prefix takes 3
// characters and the tail exactly 30, so a state of 37 characters has a number of four digits.
const QRegularExpression kStateShape("^vfm([1-9][0-9]{0,3})[A-Za-z0-9]{30}$");

TEST(Pkce, TheS256ChallengeOfTheRfc7636Verifier)
{
    // The known pair fixes both the hash and its encoding: a digest of 32 bytes becomes 43
    // characters without padding, and the "-" near the end shows the URL-safe alphabet.
    EXPECT_EQ(Pkce::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, UrlSafeBase64ConvertsBothWays)
{
    struct Case {
        QString in;
        bool on;
        QString out;
    };
    // Switching on drops the padding, switching off fills up to the next multiple of four: 5
    // characters get three signs, 42 get two, 43 get one and 44 none.
    const Case cases[] = {
        {"a+b/c==", true, "a-b_c"},
        {"a-b_c", false, "a+b/c==="},
        {QString(42, 'A'), false, QString(42, 'A') + "=="},
        {QString(43, 'A'), false, QString(43, 'A') + "="},
        {QString(44, 'A'), false, QString(44, 'A')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pkce::toggleBase64URLSafe(c.in, c.on), c.out) << c.in.toStdString() << " " << c.on;
}

TEST(Pkce, RandomTextsHaveTheirShape)
{
    // The texts are random, so one draw would say little about their shape.
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(kVerifierShape.match(Pkce::generateRandomString(55)).hasMatch());
        const auto state = kStateShape.match(Pkce::makeState());
        ASSERT_TRUE(state.hasMatch());
        // The pattern alone would let a number up to 9999 pass; its lower end, 1, is already held
        // by the pattern's first digit.
        EXPECT_LE(state.captured(1).toInt(), 5000);
    }
    EXPECT_NE(Pkce::generateRandomString(55), Pkce::generateRandomString(55));
}

TEST(Pkce, EveryCharacterOfTheAlphabetIsDrawn)
{
    // The shape above admits 62 characters, so an even draw of 20000 brings each about 322 times,
    // and a missing one means that it cannot be drawn.
    const QString drawn = Pkce::generateRandomString(20000);
    for (const QChar c : Pkce::kAlphabet)
        EXPECT_TRUE(drawn.contains(c)) << c.toLatin1();
    // The bound itself is excluded: only 0, 1 and 2 may come.
    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(Pkce::uniformBelow(3), 3u);
}

QString queryValue(const QString& address, const QString& name)
{
    // A missing item reads as an empty text, just as an empty one does.
    return QUrlQuery(QUrl(address).query()).queryItemValue(name);
}

using SignInAddress = LoginServerTest;

TEST_F(SignInAddress, TheCodeFlowCarriesAFreshVerifierChallengeAndState)
{
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    const QString first = manager->LoginURL();
    // Read after the address was built: building it must leave the verifier whose challenge it
    // carries in place.
    const QString verifier = manager->getCodeVerifier();
    EXPECT_TRUE(kVerifierShape.match(verifier).hasMatch()) << verifier.toStdString();
    EXPECT_EQ(queryValue(first, "code_challenge"), Pkce::codeChallenge(verifier));
    EXPECT_EQ(queryValue(first, "code_challenge").size(), 43);
    // Spelling out the whole address fixes the order of its items and the redirect's unencoded
    // form. The state is random, so it is taken from the address itself and judged by its shape
    // below.
    EXPECT_EQ(first, origin() + "/auth/oauth2/authorize?client_id=VellforMac&scope=user&code_challenge=" +
                         Pkce::codeChallenge(verifier) +
                         "&code_challenge_method=S256&response_type=code&redirect_uri=http://127.0.0.1:17871/callback"
                         "&state=" + queryValue(first, "state"));
    EXPECT_TRUE(kStateShape.match(queryValue(first, "state")).hasMatch());

    // A new run must not reuse the secrets of the one before.
    ASSERT_TRUE(manager->initialize());
    EXPECT_NE(manager->getCodeVerifier(), verifier);
    EXPECT_NE(queryValue(manager->LoginURL(), "state"), queryValue(first, "state"));
}

TEST_F(SignInAddress, ATokenFlowRunKeepsTheLastVerifierAndRedirect)
{
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    const QString verifier = manager->getCodeVerifier();
    const QString challenge = manager->codeChallenge();
    // The switch takes effect at the next initialize(), so the verifier and challenge above still
    // come from the code flow and can be compared afterwards.
    ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));

    ASSERT_TRUE(manager->initialize());
    EXPECT_TRUE(manager->usesTokenFlow());
    EXPECT_EQ(manager->getCodeVerifier(), verifier);
    EXPECT_EQ(manager->codeChallenge(), challenge);
    EXPECT_EQ(manager->redirect_uri(), LoginManager::loopbackRedirect);
}

TEST_F(SignInAddress, TheClientIdComesFromTheUserFile)
{
    // Written before the manager is asked for, as no initialize() follows here to read the file
    // again.
    writeUserConfiguration({{"ClientID", "OtherClient"}});
    EXPECT_EQ(queryValue(LoginManager::shared()->LoginURL(), "client_id"), "OtherClient");
}

TEST_F(SignInAddress, TheRedirectFollowsTheBrowserSignInSettings)
{
    struct Case {
        QVariantMap settings;
        QString redirect;
    };
    // Only a real boolean true turns the browser redirect on, so the text "yes" leaves the
    // loopback one. With it on, a missing callback gives the default address, but an empty one
    // falls back to loopback.
    const Case cases[] = {
        {{}, LoginManager::loopbackRedirect},
        {{{"Enable Chrome Browser Authentication", true}}, "vfmApp://oauth2-callback"},
        {{{"Enable Chrome Browser Authentication", true}, {"Chrome Browser Authentication Callback", ""}},
         LoginManager::loopbackRedirect},
        {{{"Enable Chrome Browser Authentication", true}, {"Chrome Browser Authentication Callback", "x-app://back"}},
         "x-app://back"},
        {{{"Enable Chrome Browser Authentication", false}, {"Chrome Browser Authentication Callback", "x-app://back"}},
         LoginManager::loopbackRedirect},
        {{{"Enable Chrome Browser Authentication", "yes"}}, LoginManager::loopbackRedirect},
    };
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    for (const Case& c : cases) {
        // The settings are read by initialize(), so each case writes them first.
        writeUserConfiguration(c.settings);
        ASSERT_TRUE(manager->initialize());
        EXPECT_EQ(manager->redirect_uri(), c.redirect);
        EXPECT_EQ(queryValue(manager->LoginURL(), "redirect_uri"), c.redirect);
    }
}

// The authorization endpoint takes the address as built, and the code it gives
// is exchanged with the verifier: the challenge was the verifier's.
TEST_F(SignInAddress, TheServerAcceptsTheAddressAndTheVerifier)
{
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    const QString address = manager->LoginURL();

    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the authorities for this request alone, so the connection is verified against the
    // test server's own certificate file.
    tls.setCaCertificates(QSslCertificate::fromPath(server.caFile()));
    request.setSslConfiguration(tls);
    // The redirect is the result to be examined; following it would lead to the loopback callback,
    // where this test has no listener.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
    EXPECT_EQ(location.toString(QUrl::RemoveQuery), LoginManager::loopbackRedirect);
    const QUrlQuery items(location.query());
    EXPECT_FALSE(items.hasQueryItem("error")) << items.queryItemValue("error_description").toStdString();
    EXPECT_EQ(items.queryItemValue("state"), queryValue(address, "state"));
    const QString code = items.queryItemValue("code");
    ASSERT_FALSE(code.isEmpty());

    // Posted by hand instead of through getOAuth2Token(), so that the status and body the server
    // gives to the verifier can be seen directly.
    URLRequest exchange(QUrl(manager->access_token_url()), "POST");
    exchange.headers.add("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    QUrlQuery form;
    form.addQueryItem("grant_type", LoginManager::grantType);
    form.addQueryItem("client_id", manager->clientID());
    form.addQueryItem("code", code);
    form.addQueryItem("code_verifier", manager->getCodeVerifier());
    form.addQueryItem("redirect_uri", manager->redirect_uri());
    form.addQueryItem("scope", LoginManager::scope);
    exchange.body = form.toString(QUrl::FullyEncoded).toUtf8();
    // The callback writes to locals by reference, so the test must wait for it before reading them
    // or returning. The wait runs no event loop, hence the callback has to come on another thread.
    std::binary_semaphore done{0};
    int status = 0;
    QByteArray body;
    URLSession::shared()
        .dataTask(exchange,
                  [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response, std::optional<URLError>) {
                      // Without a response the status is 0, which fails the check for 200 below.
                      status = response ? response->statusCode : 0;
                      body = data.value_or(QByteArray());
                      done.release();
                  })
        ->resume();
    done.acquire();
    EXPECT_EQ(status, 200) << body.toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(body).object().value("access_token").toString().isEmpty());
}

TEST_F(SignInAddress, NoLogLineHoldsTheVerifierOrTheState)
{
    Global::setLoggingEnabled(true);
    Global::setLogLevel(LogLevel::Error);
    const std::shared_ptr<LoginManager> manager = LoginManager::shared();
    // Run again with logging on, so that the address line is written to the files read next.
    ASSERT_TRUE(manager->initialize());
    QString logged;
    for (QDirIterator files(Log::logger().directory(), {"*.log"}, QDir::Files); files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            logged += QString::fromUtf8(file.readAll());
    }
    // Without this check an empty log would pass the two searches below.
    ASSERT_TRUE(logged.contains("LOGIN_URL ")) << "the log was not written";
    EXPECT_FALSE(logged.contains(manager->getCodeVerifier()));
    // Every text contains the empty one, so an empty state would make the next check fail with a
    // misleading message.
    ASSERT_FALSE(manager->getSignInState().isEmpty());
    EXPECT_FALSE(logged.contains(manager->getSignInState()));
}

}  // namespace
