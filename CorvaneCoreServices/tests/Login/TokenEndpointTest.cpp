/*
 * Drives the code exchange, the renewal and the password grant of LoginManager against a local
 * test server, and checks both ends of each request. What was sent is read from the server's
 * request log; what came of it is read from the session, the keychain record, the authorization
 * mark and the notices shown to the user. Most server behaviour is arranged beforehand by a switch
 * or by a fault for the next token request. The mark is 1 after a successful exchange and -1 after
 * a failed one, and tests set it to 0 first where an older value could mislead.
 */
#include "LoginTestSupport.h"

#include "Foundation/Constants.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProgramIdentity.h"
#include "Session/SignInPorts.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>


using namespace LoginTestSupport;

namespace {

const QString kTokenPath = QStringLiteral("/auth/oauth2/token");

// The form fields of a body, decoded as a form reader decodes them.
QList<QPair<QString, QString>> decodedForm(QByteArray body)
{
    // Must come before the percent decoding, or an encoded plus would turn into a blank too:
    // "a+b%2Bc" has to read as "a b+c".
    body.replace('+', ' ');
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& item : body.split('&')) {
        // Splits at the first equals sign, so later ones stay in the value. The list keeps the
        // order and any duplicates of the body, since tests compare the order of the fields.
        const qsizetype equals = item.indexOf('=');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(equals))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1)))});
    }
    return fields;
}

QStringList namesOf(const QList<QPair<QString, QString>>& fields)
{
    QStringList names;
    for (const auto& field : fields)
        names << field.first;
    return names;
}

QString fieldOf(const QList<QPair<QString, QString>>& fields, const QString& name)
{
    for (const auto& field : fields)
        if (field.first == name)
            return field.second;
    // Differs from an empty value, so a field sent empty can be told from one not sent at all.
    return QStringLiteral("<missing>");
}

QMap<QString, QString> queryOf(const QUrl& url)
{
    QMap<QString, QString> items;
    // If a name comes twice the last value stays. A plus sign is not turned into a blank here,
    // unlike in decodedForm().
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.insert(name, value);
    return items;
}

class TokenEndpointTest : public LoginServerTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the manager is set up against the server it provides.
        // The check after it stops a test whose manager would not exchange codes at all.
        LoginServerTest::SetUp();
        manager = LoginManager::shared();
        ASSERT_FALSE(manager->usesTokenFlow());
    }

    QJsonArray tokenRequests() const
    {
        // Keeps the order of the log. Requests answered by a fault are in it too, even those whose
        // connection was closed, so its size shows how often the client really asked.
        QJsonArray found;
        for (const QJsonValue& entry : server.requestLog())
            if (entry.toObject().value("path").toString() == kTokenPath)
                found.append(entry);
        return found;
    }

    static QString header(const QJsonObject& request, const QString& name)
    {
        // Header names are compared without regard to case and the first match counts. A missing
        // header gives an empty text, which tests use to show that it was not sent.
        for (const QJsonValue& pair : request.value("headers").toArray())
            if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return pair.toArray().at(1).toString();
        return {};
    }

    QList<QPair<QString, QString>> lastTokenBody() const
    {
        // Looks at the newest request only, so a test must read it before it sends the next one.
        // With no request the list is empty and fieldOf() reports the field as missing.
        const QJsonArray requests = tokenRequests();
        if (requests.isEmpty())
            return {};
        return decodedForm(QByteArray::fromBase64(requests.last().toObject().value("body_base64").toString().toLatin1()));
    }

    // A code the server issued for this manager's sign-in address, and the state it echoed.
    std::pair<QString, QString> authorize()
    {
        // Asks the authorization page without a browser and reads the redirect it answers with. If
        // that fails both texts are empty, so callers check the code before they use it.
        const QUrl redirect = redirectOf(manager->LoginURL(), server.caFile());
        const auto items = queryOf(redirect);
        return {items.value("code"), items.value("state")};
    }

    std::shared_ptr<LoginManager> manager;
};

TEST_F(TokenEndpointTest, AuthorizationCodeFlowEndsWithTheServersTokenInSessionAndKeychain)
{
    const auto [code, state] = authorize();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(state, manager->getSignInState());

    // Takes the items of the redirect as they are, and does the exchange, the storing and the
    // marking in one call.
    const QString token = manager->getOAuth2Token({{"code", code}, {"state", state}});

    ASSERT_FALSE(token.isEmpty()) << (helper->notices().empty() ? "" : helper->notices().front().detailedErrorMsg.toStdString());
    EXPECT_EQ(Global::SAMLToken(), token);
    EXPECT_FALSE(Global::RefreshToken().isEmpty());
    // The keychain must hold the same pair as the session, because other programs take the sign-in
    // from there.
    const auto keychain = NotificationController::getUserCredentialsFromKeyChain();
    EXPECT_EQ(keychain.token, token);
    EXPECT_EQ(keychain.refreshTokenID, Global::RefreshToken());
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);

    const QJsonArray requests = tokenRequests();
    // One sign-in makes one exchange; a second request with the same code would show up here.
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(header(request, "Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    const auto fields = lastTokenBody();
    // Compares names and order together, so an added, missing or moved field fails.
    EXPECT_EQ(namesOf(fields),
              QStringList({"grant_type", "client_id", "code", "code_verifier", "redirect_uri", "scope"}));
    EXPECT_EQ(fieldOf(fields, "grant_type"), "authorization_code");
    EXPECT_EQ(fieldOf(fields, "code"), code);
    EXPECT_EQ(fieldOf(fields, "code_verifier"), manager->getCodeVerifier());
    EXPECT_EQ(fieldOf(fields, "redirect_uri"), LoginManager::loopbackRedirect);
    EXPECT_EQ(fieldOf(fields, "scope"), "user");
    EXPECT_TRUE(helper->notices().empty());
}

// The shared record of a user who never signed in says "None": the programs
// that read it after a web sign-in must see the sign-in it was.
TEST_F(TokenEndpointTest, AWebSignInRecordsItsLoginTypeWhateverTheRecordSaid)
{
    Global::setTypeOfLogin(LoginType::None);
    // Puts None into the shared record as well, so that the type read from it at the end can only
    // come from the sign-in.
    Global::handOverSession();
    const auto [code, state] = authorize();

    ASSERT_FALSE(manager->getOAuth2Token({{"code", code}, {"state", state}}).isEmpty());

    EXPECT_EQ(Global::TypeOfLogin(), LoginType::SAML);
    EXPECT_EQ(NotificationController::GetUserCredentials2().loginType, "SAML");
}

TEST_F(TokenEndpointTest, TheOtherGrantsSendTheirFieldsInOrder)
{
    // Any text will do, since only the request is examined here, but without one the renewal would
    // send nothing.
    Global::setRefreshToken("rt");
    manager->renewAccessToken();
    EXPECT_EQ(namesOf(lastTokenBody()), QStringList({"grant_type", "refresh_token", "client_id", "scope"}));
    EXPECT_EQ(fieldOf(lastTokenBody(), "grant_type"), "refresh_token");

    // The name and password come before the grant type in this grant, unlike in the other two.
    manager->postOAuth2TokenRequest_ExplicitLogin("JDOE", "jane-secret");
    EXPECT_EQ(namesOf(lastTokenBody()), QStringList({"username", "password", "grant_type", "client_id", "scope"}));
    EXPECT_EQ(fieldOf(lastTokenBody(), "grant_type"), "password");
    for (const QJsonValue& request : tokenRequests())
        EXPECT_EQ(header(request.toObject(), "Content-Type"), LoginManager::formContentType);
}

TEST_F(TokenEndpointTest, AFailedExchangeTellsTheWaitingProgramAndTheUser)
{
    // Starts from 0, so that the -1 below must come from this exchange.
    NotificationController::setAuthorizationInfo(0, SignInRecords::authorizationKey);
    EXPECT_TRUE(manager->getOAuth2Token({{"code", "unknown-code"}}).isEmpty());
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    ASSERT_EQ(helper->notices().size(), 1u);
    EXPECT_EQ(helper->notices().front().msg, Constants::LoginFailed());
}

// Each ends the sign-in without a token, which its caller ends quietly: the
// user is told why, the server's reason where it gave one.
TEST_F(TokenEndpointTest, RedirectsWithoutAUsableCodeSendNothing)
{
    const QString noCode = QStringLiteral("The server's answer to the sign-in carried no code.");
    struct Case {
        QMap<QString, QString> redirect;
        QString told;
    };
    // A code of mere white space counts as none, yet its presence keeps the description from being
    // told. An empty error code gives no reason either, so the general text is used.
    for (const Case& c : {Case{{{"code", "  \n"}, {"error_description", "ignored"}}, noCode},
                          Case{{{"error_description", "The user denied access"}}, "The user denied access"},
                          Case{{{"error", ""}}, noCode},
                          Case{{{"state", "s"}}, noCode}}) {
        SCOPED_TRACE(c.redirect.keys().join(", ").toStdString());
        // Notices add up over the loop, so each case counts from here.
        const std::size_t before = helper->notices().size();
        EXPECT_TRUE(manager->getOAuth2Token(c.redirect).isEmpty());
        ASSERT_EQ(helper->notices().size(), before + 1);
        EXPECT_EQ(helper->notices().back().detailedErrorMsg, c.told);
    }
    EXPECT_TRUE(tokenRequests().isEmpty());
}

// A refusal of a server that leaves the optional description out is told by
// its error code, on both roads: the redirect of the authorization page and
// the token endpoint's reply. A description written as form data reads with
// its blanks.
TEST_F(TokenEndpointTest, ARefusalIsToldWithItsDescriptionElseItsErrorCode)
{
    struct Case {
        const char* what;
        QJsonObject switches;
        QString told;
    };
    for (const Case& c : {Case{"as the test server writes it", {}, "The user denied access"},
                          Case{"written as form data", {{"redirect_encoding", "form"}}, "The user denied access"},
                          Case{"without description", {{"error_descriptions", "omitted"}}, "access_denied"}}) {
        SCOPED_TRACE(c.what);
        QJsonObject switches = c.switches;
        switches.insert("authorize_mode", "deny");
        ASSERT_TRUE(server.setSwitches(switches));
        // Begun in each round, since a callback counts only while a sign-in is pending.
        manager->beginBrowserSignIn();
        const QUrl refusal = redirectOf(manager->LoginURL(), server.caFile());
        ASSERT_FALSE(refusal.isEmpty());
        const std::size_t before = helper->notices().size();

        // The callback reaches the agent under the browser callback address.
        QUrl callback(Global::getChromeBrowserAuthenticationCallbackURL());
        // The refusal's query is carried over still encoded, so the manager itself has to decode a
        // plus sign or percent code as the server wrote it.
        callback.setQuery(refusal.query(QUrl::FullyEncoded), QUrl::StrictMode);
        // The callback is the right one, but it brings no token, and that alone makes the result
        // false.
        EXPECT_FALSE(manager->takeBrowserCallback(callback));

        ASSERT_EQ(helper->notices().size(), before + 1);
        EXPECT_EQ(helper->notices().back().msg, Constants::LoginFailed());
        EXPECT_EQ(helper->notices().back().detailedErrorMsg, c.told);
        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), -1);
    }
    EXPECT_TRUE(tokenRequests().isEmpty());

    // A code the server will not exchange, refused without a description.
    ASSERT_TRUE(server.setSwitches({{"error_descriptions", "omitted"}}));
    EXPECT_TRUE(manager->getOAuth2Token({{"code", "used-or-unknown"}}).isEmpty());
    // A reason from the token endpoint ends in a blank, while one from the redirect, like
    // "access_denied" above, does not.
    EXPECT_EQ(helper->notices().back().detailedErrorMsg, "invalid_grant ");
}

// ---- One table of replies through the three grants ----

struct ReplyShape {
    // A row holds one reply and what each of the three grants must make of it. The exchange and
    // the password grant share their expectations; the renewal has its own, as it treats some
    // replies differently.
    const char* name;
    QJsonObject fault;  // the reply the server gives to the next token request
    // Code exchange and password grant: the result record ("*" in errMessage: any text ending in a blank).
    const char* accessToken;
    // Both result tokens are as the reply wrote them, blanks included, and empty where it had none
    // or no text.
    const char* refreshToken;
    QString errMessage;
    // The session afterwards for these two (starting from "old-at" and "old-rt").
    const char* storedAccess;
    // A reply without a usable refresh token leaves the old one in place, so a session is not
    // robbed of its means to renew.
    const char* storedRefresh;
    // Renewal: its result, whether the grant counts as rejected, and the refresh token kept.
    const char* renewed;
    // True for the 400 and 401 rows only: a server error, a 403, a 404 or an unreadable reply does
    // not prove the refresh token bad.
    bool rejected;
    // Differs from the stored one above in one row: an empty refresh token in a good reply clears
    // the old one on renewal, but not after the other two grants.
    const char* renewalRefresh;
};

QJsonObject reply(int status, const QByteArray& body, const QString& contentType = "application/json")
{
    // The fault answers a single token request and is then used up, so it has to be added again
    // before each grant.
    return {{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"status", status},
            {"body", QString::fromUtf8(body)}, {"content_type", contentType}, {"times", 1}};
}

QString parseErrorOf(const QByteArray& body)
{
    // Runs the same JSON parser over the same body, so the expected text follows the library's own
    // wording and error number instead of a copy of them.
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.errorString() + " -  " + QString::number(int(error.error)) + " ";
}

const QByteArray kHtml = "<html><body>Gateway error</body></html>";

// What the user is told of a reply that brought no token and no reason.
QString noToken(int status)
{
    return QStringLiteral("The server's answer carried no token (HTTP %1) ").arg(status);
}

std::vector<ReplyShape> replyShapes()
{
    const QString failure = Constants::Authenticationfailure();
    // The reason is sought step by step. A 400 tells the description, else the error code, else
    // that no token came. A 401 or 500 puts the general failure text before the code, as in "... -
    // server_error ", and a 500 without a code again says that no token came. A 404 has its own
    // text and ignores the code. In the 403 row the error is an object, not a text, so the failure
    // text stands alone. The first row's " AT1 " is stored trimmed.
    return {
        {"200 with both tokens", reply(200, R"({"access_token":" AT1 ","refresh_token":"RT1"})"), " AT1 ", "RT1", "",
         "AT1", "RT1", "AT1", false, "RT1"},
        {"200 without refresh token", reply(200, R"({"access_token":"AT1"})"), "AT1", "", "", "AT1", "old-rt", "AT1",
         false, "old-rt"},
        {"200 with empty refresh token", reply(200, R"({"access_token":"AT1","refresh_token":""})"), "AT1", "", "",
         "AT1", "old-rt", "AT1", false, ""},
        {"200 with a number as token", reply(200, R"({"access_token":42,"refresh_token":"RT1"})"), "", "",
         noToken(200), "old-at", "old-rt", "", false, "old-rt"},
        {"200 without access token", reply(200, R"({"token_type":"Bearer"})"), "", "", noToken(200), "old-at",
         "old-rt", "", false, "old-rt"},
        {"400 with description", reply(400, R"({"error":"invalid_grant","error_description":"Bad grant"})"), "", "",
         "Bad grant ", "old-at", "old-rt", "", true, "old-rt"},
        // The description is optional: the error code tells the refusal.
        {"400 without description", reply(400, R"({"error":"invalid_grant"})"), "", "", "invalid_grant ", "old-at",
         "old-rt", "", true, "old-rt"},
        {"400 with an empty description", reply(400, R"({"error":"invalid_scope","error_description":""})"), "", "",
         "invalid_scope ", "old-at", "old-rt", "", true, "old-rt"},
        {"400 without error or description", reply(400, "{}"), "", "", noToken(400), "old-at", "old-rt", "", true,
         "old-rt"},
        {"401", reply(401, R"({"error":"invalid_grant"})"), "", "", failure + " - invalid_grant ", "old-at", "old-rt",
         "", true, "old-rt"},
        {"403 with an error object", reply(403, R"({"error":{"code":"E403","code_message":"Refresh token revoked"}})"),
         "", "", failure, "old-at", "old-rt", "", false, "old-rt"},
        {"404", reply(404, R"({"error":"gone"})"), "", "", Constants::NotFoundError(), "old-at", "old-rt", "", false,
         "old-rt"},
        {"500", reply(500, R"({"error":"server_error"})"), "", "", failure + " - server_error ", "old-at", "old-rt", "",
         false, "old-rt"},
        {"500 without error", reply(500, "{}"), "", "", noToken(500), "old-at", "old-rt", "", false, "old-rt"},
        {"non-JSON", reply(200, kHtml, "text/html"), "", "", parseErrorOf(kHtml), "old-at", "old-rt", "", false,
         "old-rt"},
        {"transport error", QJsonObject{{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"close", true},
                                        {"times", 1}},
         "", "", "*", "old-at", "old-rt", "", false, "old-rt"},
    };
}

class TokenReplyShapesTest : public TokenEndpointTest {
protected:
    void startFrom(const QJsonObject& fault)
    {
        // Each grant may have replaced the tokens and the mark, so all are put back before the
        // next one runs; otherwise a kept "old-at" could not be told from a stale result.
        Global::setSAMLToken("old-at");
        Global::setRefreshToken("old-rt");
        NotificationController::setAuthorizationInfo(0, SignInRecords::authorizationKey);
        ASSERT_TRUE(server.addFault(fault));
    }

    static void expectError(const QString& actual, const QString& expected)
    {
        // The wording of a transport error is not fixed here. It must have some text before the
        // closing blank, so a lone blank fails.
        if (expected == "*")
            EXPECT_TRUE(actual.size() > 1 && actual.endsWith(' ')) << actual.toStdString();
        else
            EXPECT_EQ(actual, expected);
    }
};

TEST_F(TokenReplyShapesTest, EachGrantReadsEveryReplyShape)
{
    for (const ReplyShape& shape : replyShapes()) {
        SCOPED_TRACE(shape.name);
        const std::size_t noticesBefore = helper->notices().size();

        startFrom(shape.fault);
        // The code need not exist, because the fault replies before the server would judge it.
        const QString token = manager->getOAuth2Token({{"code", "some-code"}});
        EXPECT_EQ(token, shape.accessToken);
        EXPECT_EQ(Global::SAMLToken(), shape.storedAccess);
        EXPECT_EQ(Global::RefreshToken(), shape.storedRefresh);
        // The mark follows the token: none gives -1, even when the status was 200.
        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), QString(shape.accessToken).isEmpty() ? -1 : 1);
        const auto notices = helper->notices();
        // An empty expected message also means that the user is told nothing.
        if (shape.errMessage.isEmpty()) {
            EXPECT_EQ(notices.size(), noticesBefore);
        } else {
            ASSERT_EQ(notices.size(), noticesBefore + 1);
            expectError(notices.back().detailedErrorMsg, shape.errMessage);
        }

        startFrom(shape.fault);
        // This grant hands its message back in the result, where the exchange above showed it in a
        // notice.
        const LoginManager::TokenResult result = manager->postOAuth2TokenRequest_ExplicitLogin("JDOE", "jane-secret");
        EXPECT_EQ(result.accessToken, shape.accessToken);
        EXPECT_EQ(result.refreshToken, shape.refreshToken);
        expectError(result.errMessage, shape.errMessage);
        EXPECT_EQ(Global::SAMLToken(), shape.storedAccess);
        EXPECT_EQ(Global::RefreshToken(), shape.storedRefresh);
        EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 0) << "the password grant marks nothing";
        // Checked only on success, since startFrom() changes the session and not the keychain,
        // which may still hold an earlier row's token.
        if (!QString(shape.accessToken).isEmpty()) {
            EXPECT_EQ(NotificationController::getUserCredentialsFromKeyChain().token, Global::SAMLToken());
        }

        startFrom(shape.fault);
        const LoginManager::Renewal renewal = manager->renewAccessTokenReportingRejection();
        // The renewal returns the token already trimmed: " AT1 " gives "AT1" here, while the other
        // two grants return it with its blanks.
        EXPECT_EQ(renewal.accessToken, shape.renewed);
        EXPECT_EQ(renewal.grantRejected, shape.rejected);
        EXPECT_EQ(Global::SAMLToken(), QString(shape.renewed).isEmpty() ? "old-at" : shape.renewed);
        EXPECT_EQ(Global::RefreshToken(), shape.renewalRefresh);
    }
    // The 16 rows make 48 requests. An exact count shows that no grant tries again by itself, not
    // even after a closed connection.
    EXPECT_EQ(tokenRequests().size(), 3 * qsizetype(replyShapes().size()));
}

TEST_F(TokenEndpointTest, ARenewalThatTimesOutKeepsTheTokensAndIsNoRejection)
{
    // Far below the 3000 ms delay of the fault, so the request ends by its timeout and the late
    // answer plays no part.
    manager->setRequestTimeout(std::chrono::milliseconds(300));
    Global::setRefreshToken("old-rt");
    ASSERT_TRUE(server.addFault(
        {{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"delay_ms", 3000}, {"times", 1}}));
    const LoginManager::Renewal renewal = manager->renewAccessTokenReportingRejection();
    EXPECT_TRUE(renewal.accessToken.isEmpty());
    // Silence says nothing about the refresh token, so the caller must not be told to discard it.
    EXPECT_FALSE(renewal.grantRejected);
    EXPECT_EQ(Global::RefreshToken(), "old-rt");
}

// The program that exchanges the code may not be the one that started the
// sign-in: then it uses the verifier that program left in the app group.
TEST_F(TokenEndpointTest, TheExchangeTakesTheVerifierOfTheProgramThatStartedTheSignIn)
{
    writeUserConfiguration({{"Enable Chrome Browser Authentication", true}});
    // Gives this process the identity that the recorded appID is compared with in the cases below.
    ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent");
    const QString stored = QStringLiteral("stored-verifier-of-the-other-program-0123456789a");
    struct Case {
        const char* what;
        QString appID;
        std::optional<QString> storedVerifier;
        std::optional<QString> sent;  // none: the exchanging program's own verifier
        bool verifierRemains;
    };
    // Whose verifier is sent depends on the recorded appID. Without one, the own verifier goes out
    // and the stored one is left alone. With the own ID, in any letter case, the own verifier goes
    // out and the stored one is removed. With another program's ID the stored one is sent and
    // removed, and if there is none the field goes out empty, not with the own verifier.
    const Case cases[] = {
        {"no appID", "", stored, std::nullopt, true},
        {"the same program in other letter case", "COM.Corvane.VELLAGENT", stored, std::nullopt, false},
        {"another program with a verifier", "com.corvane.vellmac2", stored, stored, false},
        {"another program without one", "com.corvane.vellmac2", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, so that only this case's values count.
        NotificationController::removeAuthorizationInfo();
        NotificationController::setAuthorizationInfo(c.appID.isEmpty() ? QVariant() : c.appID, "appID");
        NotificationController::setAuthorizationInfo(c.storedVerifier ? *c.storedVerifier : QVariant(), "verifier");
        // Read before the exchange, to compare with what was sent.
        const QString own = manager->getCodeVerifier();

        manager->getOAuth2Token({{"code", "some-code"}});

        EXPECT_EQ(fieldOf(lastTokenBody(), "code_verifier"), c.sent.value_or(own));
        EXPECT_EQ(!NotificationController::getVerifier().isEmpty(), c.verifierRemains);
    }
    EXPECT_EQ(tokenRequests().size(), 4);
}

// The login's redirect leads to a second server, a loopback listener of another origin.
TEST_F(TokenEndpointTest, ALoginRedirectedToAnotherPortSendsItNoPasswordAndNoCredential)
{
    CorvaneTest::TestServerFixture elsewhere;
    ASSERT_TRUE(elsewhere.isRunning()) << elsewhere.problems().toStdString();
    // The second server has a certificate authority of its own. One file with both lets the client
    // connect to either; otherwise a failed handshake could hide what the redirect would have
    // sent.
    const QString bothAuthorities = CorvaneTest::currentHome().root() + "/both-authorities.pem";
    QFile both(bothAuthorities);
    ASSERT_TRUE(both.open(QIODevice::WriteOnly));
    for (const QString& caFile : {server.caFile(), elsewhere.caFile()}) {
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
        both.write(ca.readAll());
    }
    // Closing writes out buffered data, so the file is complete before the variable names it.
    both.close();
    qputenv("SSL_CERT_FILE", bothAuthorities.toUtf8());
    // A 307 asks the client to repeat the method and body at the new address, which makes it the
    // hardest case for keeping the password back.
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "^/auth/oauth2/token$"}, {"status", 307},
                                 {"add_headers", QJsonObject{{"Location", elsewhere.baseUrl() + kTokenPath}}}}));

    const LoginManager::TokenResult result = manager->postOAuth2TokenRequest_ExplicitLogin("JDOE", "jane-secret");

    EXPECT_TRUE(result.accessToken.isEmpty());
    // The first server did get the password, so its absence at the second is not due to a request
    // that never carried it.
    EXPECT_EQ(fieldOf(lastTokenBody(), "password"), "jane-secret");
    const QJsonArray received = elsewhere.requestLog();
    ASSERT_EQ(received.size(), 1) << "the redirect is followed, without its body";
    const QJsonObject request = received.first().toObject();
    EXPECT_EQ(request.value("method").toString(), "GET");
    // The log holds bodies in base64, where the text search at the end would not find a password;
    // this check covers the body.
    EXPECT_EQ(request.value("body_base64").toString(), "");
    for (const char* field : {"Authorization", "X-Auth-Token", "Cookie", "Content-Type"})
        EXPECT_EQ(header(request, field), "") << field;
    EXPECT_FALSE(QJsonDocument(received).toJson().contains("jane-secret"));
}

TEST_F(TokenEndpointTest, ARenewalWithoutRefreshTokenSendsNothing)
{
    // With no refresh token the renewal must end before it sends anything, instead of asking with
    // an empty field.
    Global::setRefreshToken({});
    EXPECT_TRUE(manager->renewAccessToken().isEmpty());
    EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(TokenEndpointTest, ARealRefreshTokenRenews)
{
    // The server issues a genuine pair for the user, so here its own check decides about the
    // renewal and not a prepared reply.
    const QJsonObject issued = server.control("POST", "/_test/tokens", {{"user", "JDOE"}});
    const QJsonObject pair = issued.value("data").toObject();
    Global::setRefreshToken(pair.value("refresh_token").toString());
    const QString renewed = manager->renewAccessToken();
    EXPECT_FALSE(renewed.isEmpty());
    EXPECT_EQ(Global::SAMLToken(), renewed);
}

// The session's silent renewal reaches the server through the installed renewer.
TEST_F(TokenEndpointTest, TheSessionRenewsThroughTheLoginManager)
{
    // Has to come before the session is asked to renew, as it connects the session with the
    // manager.
    LoginManager::installSessionAccess();
    const QJsonObject pair = server.control("POST", "/_test/tokens", {{"user", "JDOE"}}).value("data").toObject();
    Global::setSAMLToken("stale");
    Global::setRefreshToken(pair.value("refresh_token").toString());
    // The stale access token plays no part in the success; the valid refresh token alone brings
    // the new one.
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseOK);
    EXPECT_NE(Global::SAMLToken(), "stale");
    EXPECT_FALSE(Global::SAMLToken().isEmpty());

    // A refresh token the server refuses is worthless: both tokens go, here
    // and in the record that the programs share, which still holds it.
    Global::setRefreshToken("unknown");
    Global::handOverSession();
    // Unlike a timeout or a server error, which keep the tokens, a refused grant ends the session.
    EXPECT_EQ(Global::refreshInvalidAccessToken(), Global::ModalResponseCancel);
    EXPECT_EQ(Global::SAMLToken(), "");
    EXPECT_EQ(Global::RefreshToken(), "");
    EXPECT_EQ(NotificationController::getUserCredentialsFromKeyChain().refreshTokenID, "");
}

// ---- Values that need encoding ----

TEST_F(TokenEndpointTest, EveryFormValueReachesTheServerIntact)
{
    // Holds the characters with a meaning in form data: one left unencoded would split the field,
    // shift its value or come back as a blank.
    const QString awkward = QStringLiteral("a&b=c+d%e\\f g");
    manager->getOAuth2Token({{"code", awkward}});
    EXPECT_EQ(fieldOf(lastTokenBody(), "code"), awkward);

    Global::setRefreshToken(awkward);
    manager->renewAccessToken();
    EXPECT_EQ(fieldOf(lastTokenBody(), "refresh_token"), awkward);

    // The outer blanks belong to the password and must arrive untrimmed.
    const QString password = QStringLiteral(" ") + awkward + QStringLiteral(" ");
    // The backslash between domain and name has to survive as well.
    manager->postOAuth2TokenRequest_ExplicitLogin("CORP\\" + awkward, password);
    EXPECT_EQ(fieldOf(lastTokenBody(), "username"), "CORP\\" + awkward);
    EXPECT_EQ(fieldOf(lastTokenBody(), "password"), password);
}

// ---- Browser sign-in callbacks ----

TEST_F(TokenEndpointTest, ABrowserCallbackIsTakenOnlyWhilePendingWithItsStateAndOnce)
{
    // The code and state are real, so a callback refused below is refused for its timing, state or
    // address and not for its code.
    const auto [code, state] = authorize();
    ASSERT_FALSE(code.isEmpty());

    EXPECT_TRUE(manager->takeBrowserSignInCallback({{"code", code}, {"state", state}}).isEmpty())
        << "no sign-in pending";
    manager->beginBrowserSignIn();
    // A wrong and a missing state are both turned away without ending the pending sign-in, as the
    // right callback further down is still taken.
    EXPECT_TRUE(manager->takeBrowserSignInCallback({{"code", code}, {"state", state + "x"}}).isEmpty());
    EXPECT_TRUE(manager->takeBrowserSignInCallback({{"code", code}}).isEmpty());
    EXPECT_TRUE(tokenRequests().isEmpty());

    // The agent's road: the callback's own address first.
    const QString query = "?code=" + QUrl::toPercentEncoding(code) + "&state=" + state;
    EXPECT_FALSE(manager->takeBrowserCallback(QUrl("vfmapp://elsewhere" + query)));
    EXPECT_TRUE(tokenRequests().isEmpty());
    // The scheme may be in lower case, since QUrl lowers it when it parses an address; the host
    // after it decides between this address and the one before.
    EXPECT_TRUE(manager->takeBrowserCallback(QUrl("vfmapp://oauth2-callback" + query)));
    EXPECT_EQ(NotificationController::getAuthoriizationInfo(), 1);
    EXPECT_TRUE(manager->takeBrowserSignInCallback({{"code", code}, {"state", state}}).isEmpty()) << "taken once";
    // Of all the callbacks in this test just one led to an exchange, so the repeated one was
    // stopped before the server saw it.
    EXPECT_EQ(tokenRequests().size(), 1);
}

}  // namespace
