/*
 * Tests the server's OAuth endpoints as a native client uses them: authorize, token, refresh and
 * revoke, with the code flow, the token flow and the password grant. In the common path
 * authorize() fetches a code from the redirect, exchange() turns it into tokens with the matching
 * verifier, and userStatus() shows whether an access token is live. Switches set through the
 * control route make the server ask through a form, deny, alter the state, or answer in other
 * shapes. A test sets its switches before the request they should affect.
 */
#include "ServerTest.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <optional>

namespace {

// The tests' usual loopback address; a code must be exchanged with the same redirect it was issued
// for.
const QString kRedirect = QStringLiteral("http://127.0.0.1:17871/callback");
// 55 characters long, within the 43 to 128 that PKCE allows for a verifier.
const QString kVerifier = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012");

// The S256 method of PKCE: the 32 bytes of the hash give 44 Base64 characters, 43 without the
// closing "=". The URL alphabet has no "+" or "/", so the result can stand in a query as it is.
QString challengeOf(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The sign-in address as the login manager builds it: values inserted as they stand.
QString authorizePath(const QString& state, const QString& redirect = kRedirect)
{
    return "/auth/oauth2/authorize?client_id=VellforMac&scope=user&code_challenge=" + challengeOf(kVerifier) +
           "&code_challenge_method=S256&response_type=code&redirect_uri=" + redirect + "&state=" + state;
}

// A reply without a Location gives an empty query, so a missing redirect shows up as empty values
// in the comparisons.
QUrlQuery redirectQuery(const HttpResponse& reply) { return QUrlQuery(QUrl(QString::fromUtf8(reply.header("Location")))); }

class OAuthTest : public ServerTest {
protected:
    // Relies on the server approving at once, without the form. The checks do not stop the test,
    // so after a failure the code returned may be empty. Each call asks for a new code, which is
    // good for one exchange.
    QString authorize(const QString& state = "vfm42abc")
    {
        const HttpResponse reply = client.get(authorizePath(state));
        EXPECT_EQ(reply.status, 302);
        EXPECT_TRUE(reply.header("Location").startsWith(kRedirect.toUtf8() + "?"));
        EXPECT_EQ(redirectQuery(reply).queryItemValue("state"), state);
        return redirectQuery(reply).queryItemValue("code");
    }

    // The verifier and the redirect are parameters so that a test can break one of them while the
    // rest of the request stays valid.
    HttpResponse exchange(const QString& code, const QString& verifier, const QString& redirect = kRedirect)
    {
        return client.postForm("/auth/oauth2/token",
                               formEncoded({{"grant_type", "authorization_code"}, {"client_id", "VellforMac"},
                                            {"code", code}, {"code_verifier", verifier},
                                            {"redirect_uri", redirect}, {"scope", "user"}}));
    }

    HttpResponse refresh(const QString& refreshToken)
    {
        return client.postForm("/auth/oauth2/token",
                               formEncoded({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken},
                                            {"client_id", "VellforMac"}, {"scope", "user"}}));
    }

    // 200 means that the token is accepted; the tests expect 401 for one that is revoked, expired
    // or damaged.
    long userStatus(const QString& token) { return client.get(libraryPath("/users/me"), token).status; }
};

TEST_F(OAuthTest, CodeGrantWithMatchingVerifierGivesWorkingTokens)
{
    const HttpResponse reply = exchange(authorize(), kVerifier);
    ASSERT_EQ(reply.status, 200);
    const QJsonObject tokens = reply.json();
    EXPECT_EQ(tokens.value("token_type").toString(), "bearer");
    EXPECT_FALSE(tokens.value("refresh_token").toString().isEmpty());
    const HttpResponse me = client.get(libraryPath("/users/me"), tokens.value("access_token").toString());
    EXPECT_EQ(me.status, 200);
    // Automatic approval signs in as Jane. The object is compared as a whole, so a further member
    // would fail the test.
    EXPECT_EQ(me.json().value("data").toObject(), (QJsonObject{{"user_id", "JDOE"}, {"full_name", "Jane Doe"}}));
}

TEST_F(OAuthTest, CodeGrantRefusesWrongVerifierReusedCodeAndOtherRedirect)
{
    const QString code = authorize();
    const HttpResponse wrong = exchange(code, kVerifier + "x");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json().value("error").toString(), "invalid_grant");
    EXPECT_FALSE(wrong.json().value("error_description").toString().isEmpty());

    // The failed attempt used the code up.
    EXPECT_EQ(exchange(code, kVerifier).status, 400);

    // A successful exchange uses the code up just as a failed one does.
    const QString second = authorize();
    ASSERT_EQ(exchange(second, kVerifier).status, 200);
    EXPECT_EQ(exchange(second, kVerifier).status, 400);

    // The code is fresh and the verifier right, so the refusal comes from the redirect, which
    // differs from the one in the authorize request.
    EXPECT_EQ(exchange(authorize(), kVerifier, "vfmApp://oauth2-callback").status, 400);
}

TEST_F(OAuthTest, AuthorizeRejectsBadRequests)
{
    // With an unknown redirect the error stays in the reply itself: sending it on would lead the
    // browser to an address nobody registered.
    const HttpResponse unknownRedirect = client.get(authorizePath("s1", "https://elsewhere.invalid/cb"));
    EXPECT_EQ(unknownRedirect.status, 400);
    EXPECT_FALSE(unknownRedirect.hasHeader("Location"));

    QString noMethod = authorizePath("s2");
    // The method is still named, but as "plain". The redirect is a known one here, so the error
    // goes back to the client through it, together with the state.
    noMethod.replace("code_challenge_method=S256", "code_challenge_method=plain");
    const HttpResponse reply = client.get(noMethod);
    ASSERT_EQ(reply.status, 302);
    EXPECT_EQ(redirectQuery(reply).queryItemValue("error"), "invalid_request");
    EXPECT_EQ(redirectQuery(reply).queryItemValue("state"), "s2");
}

TEST_F(OAuthTest, FormModeSignsInThroughThePage)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    const HttpResponse page = client.get(authorizePath("vfm7form"));
    ASSERT_EQ(page.status, 200);
    for (const char* id : {"id=\"username\"", "id=\"password\"", "id=\"signin\"", "id=\"deny\""})
        EXPECT_TRUE(page.body.contains(id)) << id;

    // Every post below carries these fields again, so the three outcomes can be tried one after
    // the other without loading the page anew.
    const QList<QPair<QString, QString>> flow = {{"flow", "code"}, {"client_id", "VellforMac"},
                                                 {"redirect_uri", kRedirect}, {"code_challenge", challengeOf(kVerifier)},
                                                 {"state", "vfm7form"}};
    const HttpResponse badPassword = client.postForm("/auth/oauth2/authorize/submit",
        formEncoded(flow + QList<QPair<QString, QString>>{{"username", "RROE"}, {"password", "nope"}, {"action", "signin"}}));
    // A wrong password is no redirect: the user gets a page with an error message and status 200.
    EXPECT_EQ(badPassword.status, 200);
    EXPECT_TRUE(badPassword.body.contains("id=\"error\""));

    // Denying needs no user name or password.
    const HttpResponse denied = client.postForm("/auth/oauth2/authorize/submit",
        formEncoded(flow + QList<QPair<QString, QString>>{{"action", "deny"}}));
    EXPECT_EQ(redirectQuery(denied).queryItemValue("error"), "access_denied");

    const HttpResponse signedIn = client.postForm("/auth/oauth2/authorize/submit",
        formEncoded(flow + QList<QPair<QString, QString>>{{"username", "RROE"}, {"password", "richard-secret"}, {"action", "signin"}}));
    ASSERT_EQ(signedIn.status, 302);
    EXPECT_EQ(redirectQuery(signedIn).queryItemValue("state"), "vfm7form");
    // The code is bound to the challenge posted with the form, so the usual verifier fits it.
    const HttpResponse tokens = exchange(redirectQuery(signedIn).queryItemValue("code"), kVerifier);
    ASSERT_EQ(tokens.status, 200);
    // The token must belong to Richard, who signed in on the form, and not to Jane, whom automatic
    // approval would choose.
    EXPECT_EQ(client.get(libraryPath("/users/me"), tokens.json().value("access_token").toString())
                  .json().value("data").toObject().value("user_id").toString(), "RROE");
}

TEST_F(OAuthTest, PasswordGrantChecksCredentials)
{
    EXPECT_FALSE(signInJane().isEmpty());
    // The password has a space at its end, so the test fails if the server trims what it gets.
    const HttpResponse bad = client.postForm("/auth/oauth2/token",
        formEncoded({{"username", "JDOE"}, {"password", "jane-secret "}, {"grant_type", "password"},
                     {"client_id", "VellforMac"}, {"scope", "user"}}));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.json().value("error").toString(), "invalid_grant");
    // Correct credentials do not help an unknown client, and the status differs: 401 for the
    // client, 400 for the user's password.
    const HttpResponse otherClient = client.postForm("/auth/oauth2/token",
        formEncoded({{"username", "JDOE"}, {"password", "jane-secret"}, {"grant_type", "password"},
                     {"client_id", "Other"}, {"scope", "user"}}));
    EXPECT_EQ(otherClient.status, 401);
}

TEST_F(OAuthTest, RefreshGrantGivesNewAccessTokenAndRotates)
{
    const QJsonObject first = exchange(authorize(), kVerifier).json();
    const HttpResponse renewed = refresh(first.value("refresh_token").toString());
    ASSERT_EQ(renewed.status, 200);
    const QString access = renewed.json().value("access_token").toString();
    EXPECT_NE(access, first.value("access_token").toString());
    EXPECT_EQ(userStatus(access), 200);
    // The first refresh used this token up. Sending it again is refused, but by default that does
    // not harm its successor, which still renews on the next line.
    EXPECT_EQ(refresh(first.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(refresh(renewed.json().value("refresh_token").toString()).status, 200);
    EXPECT_EQ(refresh("unknown").json().value("error").toString(), "invalid_grant");
}

// With "revoke-family" a rotated refresh token that comes again ends its whole
// grant, the tokens its rotation gave included; another grant lives on.
TEST_F(OAuthTest, AReusedRefreshTokenRevokesItsFamilyOnly)
{
    ASSERT_TRUE(server.setSwitches({{"refresh_reuse", "revoke-family"}}));
    const QJsonObject first = exchange(authorize(), kVerifier).json();
    // A second grant for the same user and client shows where the family ends.
    const QJsonObject other = exchange(authorize(), kVerifier).json();
    const QJsonObject rotated = refresh(first.value("refresh_token").toString()).json();
    // The rotated token has to work beforehand, or its 401 below would prove nothing.
    ASSERT_EQ(userStatus(rotated.value("access_token").toString()), 200);

    const HttpResponse reused = refresh(first.value("refresh_token").toString());

    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json().value("error").toString(), "invalid_grant");
    // The reuse ends the access token and the refresh token that came from the rotation, although
    // neither was sent twice.
    EXPECT_EQ(userStatus(rotated.value("access_token").toString()), 401);
    EXPECT_EQ(refresh(rotated.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(userStatus(other.value("access_token").toString()), 200);
    EXPECT_EQ(refresh(other.value("refresh_token").toString()).status, 200);
}

TEST_F(OAuthTest, AReusedRefreshTokenIsOnlyRefusedByDefault)
{
    // The counterpart to the family test: the same steps without the switch, after which the
    // rotated access token still works.
    const QJsonObject first = exchange(authorize(), kVerifier).json();
    const QJsonObject rotated = refresh(first.value("refresh_token").toString()).json();
    EXPECT_EQ(refresh(first.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(userStatus(rotated.value("access_token").toString()), 200);
}

// The refusals as a server writes them that follows the standards to the
// letter: the description left out (it is optional), the redirect's query
// written as form data.
struct StrictRefusal {
    const char* name;
    // The switches that make up the case; the test itself adds the "deny" mode.
    QJsonObject switches;
    // The redirect's query as written, and its error_description; none: left out.
    const char* query;
    // The test asks only whether there is a description. Its wording is checked through the query
    // above.
    std::optional<QString> description;
};

void PrintTo(const StrictRefusal& row, std::ostream* out) { *out << row.name; }

class StrictRefusals : public OAuthTest, public testing::WithParamInterface<StrictRefusal> {};

TEST_P(StrictRefusals, AreWrittenAsTheSwitchesSay)
{
    QJsonObject switches = GetParam().switches;
    // Every row needs a denial, because a refused request is what brings the descriptions out.
    switches.insert("authorize_mode", "deny");
    ASSERT_TRUE(server.setSwitches(switches));

    const HttpResponse denied = client.get(authorizePath("vfm5deny"));

    ASSERT_EQ(denied.status, 302);
    const QByteArray location = denied.header("Location");
    // Compared byte by byte before any decoding, since a parsed query could hide how the spaces
    // were written. It also fixes the order: error, description if there is one, then state.
    EXPECT_EQ(location, kRedirect.toUtf8() + "?" + GetParam().query + "&state=vfm5deny");
    EXPECT_EQ(redirectQuery(denied).queryItemValue("error"), "access_denied");
    EXPECT_EQ(redirectQuery(denied).hasQueryItem("error_description"), GetParam().description.has_value());

    // A refusal of the token endpoint follows, to show that the switch for descriptions governs
    // the JSON replies too.
    const HttpResponse used = exchange("unknown-code", kVerifier);
    EXPECT_EQ(used.status, 400);
    EXPECT_EQ(used.json().value("error").toString(), "invalid_grant");
    EXPECT_EQ(used.json().contains("error_description"), GetParam().description.has_value());
}

// The first row sets no switches and so pins the default, with spaces as %20. The second writes
// them as "+", and the third drops the description from redirect and JSON alike.
INSTANTIATE_TEST_SUITE_P(
    Switches, StrictRefusals,
    testing::Values(StrictRefusal{"Described", {}, "error=access_denied&error_description=The%20user%20denied%20access",
                                  QStringLiteral("The user denied access")},
                    StrictRefusal{"FormEncoded", {{"redirect_encoding", "form"}},
                                  "error=access_denied&error_description=The+user+denied+access",
                                  QStringLiteral("The user denied access")},
                    StrictRefusal{"WithoutDescriptions", {{"error_descriptions", "omitted"}}, "error=access_denied",
                                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A native program listens on whatever loopback port it gets (RFC 8252, 7.3):
// the registered loopback redirect stands for every port, other addresses
// match exactly.
TEST_F(OAuthTest, ALoopbackRedirectMayNameAnyPort)
{
    const QString elsewhere = QStringLiteral("http://127.0.0.1:40123/callback");
    const HttpResponse approved = client.get(authorizePath("vfm6port", elsewhere));
    ASSERT_EQ(approved.status, 302);
    EXPECT_TRUE(approved.header("Location").startsWith(elsewhere.toUtf8() + "?code="));
    // The exchange must name the port of the authorize request, not the registered one.
    EXPECT_EQ(exchange(redirectQuery(approved).queryItemValue("code"), kVerifier, elsewhere).status, 200);

    // A free port does not loosen the rest of the address: another path, another scheme, and a
    // host name that merely begins like a loopback address are each refused.
    for (const QString& refused : {QStringLiteral("http://127.0.0.1:40123/other"),
                                   QStringLiteral("https://127.0.0.1:40123/callback"),
                                   QStringLiteral("http://127.0.0.2.example:40123/callback")})
        EXPECT_EQ(client.get(authorizePath("vfm6port", refused)).status, 400) << refused.toStdString();
}

TEST_F(OAuthTest, RevocationMakesTheTokenFail)
{
    const QJsonObject tokens = exchange(authorize(), kVerifier).json();
    const QString access = tokens.value("access_token").toString();
    ASSERT_EQ(userStatus(access), 200);

    // As the clients sign out: the token in the body and in a Set-Cookie request header.
    const HttpResponse revoked = client.send("POST", "/auth/oauth2/revoke-token",
        {"Content-Type: application/x-www-form-urlencoded; charset=utf-8", "Set-Cookie: X-Auth-Token=" + access.toUtf8() + ";"},
        "accesstoken=" + access.toUtf8());
    EXPECT_EQ(revoked.status, 200);

    const HttpResponse after = client.get(libraryPath("/users/me"), access);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.json().value("error").toObject().value("code").toString(), "E401");
    // This address still answers a dead token, and reports in the body that the caller is not
    // signed in.
    EXPECT_EQ(client.get("/api", access).json().value("data").toObject().value("auth_status").toString(), "not-authenticated");
    // Revoking the access token also ends the refresh token issued with it, so signing out cannot
    // be undone by a refresh.
    EXPECT_EQ(refresh(tokens.value("refresh_token").toString()).status, 400);
}

TEST_F(OAuthTest, AnExpiredAccessTokenFailsWhileItsRefreshTokenStillRenews)
{
    const QJsonObject tokens = exchange(authorize(), kVerifier).json();
    const QString access = tokens.value("access_token").toString();
    ASSERT_EQ(userStatus(access), 200);

    // The control route names the token it expired, which confirms that it found the right one.
    EXPECT_EQ(server.control("POST", "/_test/tokens/expire", {{"access_token", access}}).value("data").toObject().value("expired").toString(),
              access);
    EXPECT_EQ(userStatus(access), 401);
    // Unlike revocation, expiry leaves the refresh token alone.
    const HttpResponse renewed = refresh(tokens.value("refresh_token").toString());
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(userStatus(renewed.json().value("access_token").toString()), 200);
    // Only a live token can expire.
    EXPECT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", access}}).contains("error"));
}

// The name is also the value of the "token_reply" switch, so it must be spelled as the server
// expects it.
struct ReplyShape {
    const char* name;
    long status;
    const char* error;  // the "error" member, or null when the body is no JSON object with one
};

void PrintTo(const ReplyShape& shape, std::ostream* out) { *out << shape.name; }

class TokenReplyShapeTest : public OAuthTest, public testing::WithParamInterface<ReplyShape> {};

TEST_P(TokenReplyShapeTest, SwitchGivesTheShape)
{
    ASSERT_TRUE(server.setSwitches({{"token_reply", GetParam().name}}));
    // The switch shapes the token endpoint's reply alone; authorize() still has to succeed and
    // checks that itself.
    const HttpResponse reply = exchange(authorize(), kVerifier);
    EXPECT_EQ(reply.status, GetParam().status);
    if (GetParam().error)
        EXPECT_EQ(reply.json().value("error").toString(), GetParam().error);
    else
        EXPECT_TRUE(reply.json().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, TokenReplyShapeTest,
                         testing::Values(ReplyShape{"400-description", 400, "invalid_request"},
                                         ReplyShape{"400-bare", 400, "invalid_request"},
                                         ReplyShape{"401", 401, "invalid_client"},
                                         ReplyShape{"500", 500, "server_error"},
                                         ReplyShape{"non-json", 200, nullptr}),
                         [](const auto& info) {
                             // gtest allows no hyphens in test names, so "400-bare" becomes
                             // "reply_400_bare".
                             QString name = QString("reply_") + info.param.name;
                             return name.replace('-', '_').toStdString();
                         });

TEST_F(OAuthTest, NoRefreshTokenSwitchLeavesTheMemberOut)
{
    ASSERT_TRUE(server.setSwitches({{"token_reply", "no-refresh-token"}}));
    const QJsonObject reply = exchange(authorize(), kVerifier).json();
    EXPECT_FALSE(reply.value("access_token").toString().isEmpty());
    // The member has to be absent, not merely empty.
    EXPECT_FALSE(reply.contains("refresh_token"));
}

TEST_F(OAuthTest, TokenFlowRedirectsWithTokensAndTheStateInTheFragment)
{
    const HttpResponse reply =
        client.get("/login/oauth2/authorize?client_id=VellforMac&scope=user&response_type=token&state=vfm7token");
    ASSERT_EQ(reply.status, 302);
    const QUrl location(QString::fromUtf8(reply.header("Location")));
    // The tokens travel in the fragment, which a browser does not send to the server. Without it
    // the address must be exactly the success page.
    EXPECT_EQ(location.toString(QUrl::RemoveFragment), server.baseUrl() + "/login/oauth2/success");
    const QUrlQuery fragment(location.fragment());
    EXPECT_EQ(fragment.queryItemValue("token_type"), "bearer");
    EXPECT_EQ(fragment.queryItemValue("state"), "vfm7token");
    EXPECT_EQ(userStatus(fragment.queryItemValue("access_token")), 200);
    EXPECT_EQ(client.get("/login/oauth2/success").status, 200);

    // The switch appends an "x" to the state, so a client that compares states has to notice the
    // change.
    ASSERT_TRUE(server.setSwitches({{"authorize_state", "wrong"}}));
    const HttpResponse wrong =
        client.get("/login/oauth2/authorize?client_id=VellforMac&scope=user&response_type=token&state=vfm7token");
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromUtf8(wrong.header("Location"))).fragment()).queryItemValue("state"),
              "vfm7tokenx");
}

}  // namespace

// Names from the unnamed namespace above stay visible to the end of the file, so the fixture and
// helpers can be used here.
TEST_F(OAuthTest, WrongStateSwitchChangesTheApprovedStateOnly)
{
    ASSERT_TRUE(server.setSwitches({{"authorize_state", "wrong"}}));
    const HttpResponse automatic = client.get(authorizePath("vfm9auto"));
    ASSERT_EQ(automatic.status, 302);
    EXPECT_EQ(redirectQuery(automatic).queryItemValue("state"), "vfm9autox");
    // The code behind the altered state is still good, so nothing but the state tells the client
    // that something is wrong.
    EXPECT_EQ(exchange(redirectQuery(automatic).queryItemValue("code"), kVerifier).status, 200);

    // The wrong state remains switched on while the form mode is added, so the second way to an
    // approval is covered too.
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "form"}}));
    const HttpResponse signedIn = client.postForm("/auth/oauth2/authorize/submit",
        formEncoded({{"flow", "code"}, {"client_id", "VellforMac"}, {"redirect_uri", kRedirect},
                     {"code_challenge", challengeOf(kVerifier)}, {"state", "vfm9form"},
                     {"username", "JDOE"}, {"password", "jane-secret"}, {"action", "signin"}}));
    ASSERT_EQ(signedIn.status, 302);
    EXPECT_EQ(redirectQuery(signedIn).queryItemValue("state"), "vfm9formx");

    // Both switches go back, to show that "echo" returns the state unchanged.
    ASSERT_TRUE(server.setSwitches({{"authorize_state", "echo"}, {"authorize_mode", "auto"}}));
    EXPECT_EQ(redirectQuery(client.get(authorizePath("vfm9echo"))).queryItemValue("state"), "vfm9echo");
}

// Runs with tokens that contain "+", "/" and "=", characters with a meaning of their own in URLs,
// form data and cookies. A client or server that encodes or splits carelessly would damage them.
class SpecialTokenTest : public OAuthTest {
protected:
    void SetUp() override
    {
        OAuthTest::SetUp();
        ASSERT_TRUE(server.setSwitches({{"token_alphabet", "special"}}));
    }

    // Asks for each of the three characters, so a test cannot pass by chance with a token that
    // lacks one.
    static void expectSpecial(const QString& token)
    {
        for (const char* character : {"+", "/", "="})
            EXPECT_TRUE(token.contains(QLatin1String(character))) << character << " missing in " << token.toStdString();
    }
};

TEST_F(SpecialTokenTest, TokenEndpointGivesThemAsTheyAreAndTheyWorkInEveryHeader)
{
    const QJsonObject tokens = exchange(authorize(), kVerifier).json();
    const QString access = tokens.value("access_token").toString();
    expectSpecial(access);
    expectSpecial(tokens.value("refresh_token").toString());

    const QString path = libraryPath("/users/me");
    EXPECT_EQ(client.send("GET", path, {"X-Auth-Token: " + access.toUtf8()}).status, 200);
    // The value itself contains "=", so the cookie must not be cut at a later "=" than the one
    // after its name.
    EXPECT_EQ(client.send("GET", path, {"Cookie: X-Auth-Token=" + access.toUtf8()}).status, 200);
    EXPECT_EQ(client.send("GET", path, {"Set-Cookie: X-Auth-Token=" + access.toUtf8() + ";"}).status, 200);
    // One missing character at the end is enough to fail, so the token is compared in full.
    EXPECT_EQ(client.send("GET", path, {"X-Auth-Token: " + access.chopped(1).toUtf8()}).status, 401);

    // The refresh token goes through form data, where a bare "+" means a space; the renewal works
    // only if it arrives unchanged.
    const HttpResponse renewed = refresh(tokens.value("refresh_token").toString());
    ASSERT_EQ(renewed.status, 200);
    expectSpecial(renewed.json().value("access_token").toString());
    EXPECT_EQ(userStatus(renewed.json().value("access_token").toString()), 200);
}

TEST_F(SpecialTokenTest, TokenFlowCarriesThemPercentEncodedInTheFragment)
{
    const HttpResponse reply = client.get("/login/oauth2/authorize?client_id=VellforMac&scope=user&response_type=token");
    ASSERT_EQ(reply.status, 302);
    // Looks at the raw header, because parsing would undo the encoding under test. Without a "#"
    // the fragment is empty and the checks below fail.
    const QByteArray fragment = reply.header("Location").split('#').value(1);
    for (const char* encoded : {"%2B", "%2F", "%3D"})
        EXPECT_TRUE(fragment.contains(encoded)) << encoded;
    // "=" is left out here because it also separates names from values in the fragment.
    EXPECT_FALSE(fragment.contains('+') || fragment.contains('/'));

    const QUrlQuery items(QString::fromLatin1(fragment));
    // Full decoding is needed: by default QUrlQuery leaves sequences such as %2B as they are, and
    // the token would not work.
    const QString access = items.queryItemValue("access_token", QUrl::FullyDecoded);
    expectSpecial(access);
    expectSpecial(items.queryItemValue("refresh_token", QUrl::FullyDecoded));
    EXPECT_EQ(userStatus(access), 200);
}

TEST_F(SpecialTokenTest, ResetGoesBackToPlainTokens)
{
    server.control("POST", "/_test/reset");
    const QString access = exchange(authorize(), kVerifier).json().value("access_token").toString();
    // An empty token would pass the next check without showing anything.
    ASSERT_FALSE(access.isEmpty());
    EXPECT_FALSE(access.contains('+') || access.contains('/') || access.contains('='));
}
