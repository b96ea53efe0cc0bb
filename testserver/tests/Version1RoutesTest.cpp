/*
 * Exercises the v1 routes and checks that they share sessions, documents and locks with the v2
 * tree. Many tests log in over v1, act through one tree, and read the effect through the other or
 * through the server's control route. Two table-driven suites cover credentials and plain reads,
 * while the other tests run their own sequences, in which the order of calls matters. Expected
 * ids, names and texts are literal and rest on the server's starting data.
 */
#include "ServerTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Paths under this prefix name no library, unlike those from libraryPath(); the library is part of
// an id such as LIB!1234.1.
const QString kV1 = QStringLiteral("/api/v1");

class V1RoutesTest : public ServerTest {
protected:
    // The route is the last path segment, "login" or "network-login". The whole reply is returned,
    // so that refused logins can be checked as well.
    HttpResponse login(const QString& route, const QString& user, const QString& password)
    {
        const QJsonObject body{{"user_id", user}, {"password", password}, {"application_name", "Corvane Agent (Mac)"}};
        return client.send("PUT", kV1 + "/session/" + route, {"Content-Type: application/json", "Accept: application/json"},
                           QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    // A refused login gives an empty string here, and requests made with it then go out without a
    // token.
    QString loginJane() { return login("login", "JDOE", "jane-secret").json().value("X-Auth-Token").toString(); }

    // The default body is "{}", so even a GET made through this helper carries a body. Use
    // client.get() where none is wanted.
    HttpResponse act(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = "{}")
    {
        return client.send(method, path, {"X-Auth-Token: " + token.toUtf8(), "Content-Type: application/json"}, body);
    }
    // Drops the status and unwraps "data". An error reply gives an empty object, so a failure
    // shows up as a missing value in the caller's comparison.
    QJsonObject data(const QString& path, const QString& token) { return client.get(path, token).json().value("data").toObject(); }
    QJsonObject state(const QString& id) { return server.control("GET", "/_test/documents/" + id).value("data").toObject(); }
};

TEST_F(V1RoutesTest, LoginGivesATokenThatBothTreesAccept)
{
    // The user id is sent in lower case, and the profile must still report JDOE.
    const HttpResponse reply = login("login", "jdoe", "jane-secret");
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // The token stands at the top level and is the only member; there is no "data" wrapper as in
    // the other JSON replies read here.
    EXPECT_EQ(reply.json().keys(), QStringList{"X-Auth-Token"});
    const QString token = reply.json().value("X-Auth-Token").toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(data(kV1 + "/users/me", token).value("user_id").toString(), "JDOE");
    EXPECT_EQ(data(libraryPath("/users/me"), token).value("user_id").toString(), "JDOE");
    // The address without a version also recognises the token, so one login is checked in three
    // places.
    EXPECT_EQ(data("/api", token).value("auth_status").toString(), "authenticated");
}

// One login attempt and the status it must get; the test derives the rest of the expected reply
// from that status.
struct LoginCase {
    const char* route;
    const char* user;
    const char* password;
    long status;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// LoginCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.route << ' ' << c.user << ' ' << c.password; }

// The parameter interface is added to the ordinary fixture, so login() and the other helpers stay
// available to the table's cases.
class V1RoutesLoginTest : public V1RoutesTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(V1RoutesLoginTest, ChecksTheDataSetsCredentials)
{
    const HttpResponse reply = login(GetParam().route, GetParam().user, GetParam().password);
    EXPECT_EQ(reply.status, GetParam().status);
    // A success must carry a token, and a refusal must carry error code E401 and no token at all.
    if (reply.status == 200) {
        EXPECT_FALSE(reply.json().value("X-Auth-Token").toString().isEmpty());
    } else {
        EXPECT_EQ(reply.json().value("error").toObject().value("code").toString(), "E401");
        EXPECT_FALSE(reply.json().contains("X-Auth-Token"));
    }
}

// The same account shows how the routes differ: "login" refuses CORP\JDOE, while "network-login"
// accepts it. There the domain may be in lower case or missing, but another domain such as OTHER
// gives 401.
INSTANTIATE_TEST_SUITE_P(Credentials, V1RoutesLoginTest,
                         testing::Values(LoginCase{"login", "JDOE", "jane-secret", 200},
                                         LoginCase{"login", "JDOE", "wrong", 401},
                                         LoginCase{"login", "NOBODY", "jane-secret", 401},
                                         LoginCase{"login", "CORP\\JDOE", "jane-secret", 401},
                                         LoginCase{"network-login", "CORP\\JDOE", "jane-secret", 200},
                                         LoginCase{"network-login", "corp\\RROE", "richard-secret", 200},
                                         LoginCase{"network-login", "JDOE", "jane-secret", 200},
                                         LoginCase{"network-login", "OTHER\\JDOE", "jane-secret", 401},
                                         LoginCase{"network-login", "CORP\\JDOE", "wrong", 401}));

TEST_F(V1RoutesTest, SpecialTokensWorkInEveryHeader)
{
    // The switch has to be set before the logins below, since it is their tokens that must contain
    // special characters.
    ASSERT_TRUE(server.setSwitches({{"token_alphabet", "special"}}));
    QString token;
    // A token may happen to contain none of the three characters, so the login is repeated up to
    // 20 times and stops at the first match. The assertion after the loop makes a run without a
    // match fail instead of testing nothing.
    for (int attempt = 0; attempt < 20 && !token.contains(QRegularExpression("[+/=]")); ++attempt)
        token = loginJane();
    ASSERT_TRUE(token.contains(QRegularExpression("[+/=]"))) << token.toStdString();
    // The token may itself hold an equals sign, so a server that cut the cookie at every one would
    // lose its end. The closing semicolon must not become part of the token.
    EXPECT_EQ(client.send("GET", kV1 + "/users/me", {"Set-Cookie: X-Auth-Token=" + token.toUtf8() + ";"}).status, 200);
    EXPECT_EQ(client.get(kV1 + "/databases", token).status, 200);
}

TEST_F(V1RoutesTest, LogoutRevokesTheHeaderTokenOnBothTrees)
{
    // Two logins of the same user give two sessions, so the test can tell the end of one token
    // from the end of all of them.
    const QString token = loginJane();
    const QString other = loginJane();
    const HttpResponse reply = act("PUT", kV1 + "/session/logout", token);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{}");
    EXPECT_EQ(client.get(libraryPath("/users/me"), token).status, 401);
    EXPECT_EQ(client.get(kV1 + "/users/me", token).status, 401);
    EXPECT_EQ(client.get(kV1 + "/users/me", other).status, 200);
    // A second logout with the revoked token gets 401 rather than a quiet success, and so does a
    // logout without a token.
    EXPECT_EQ(act("PUT", kV1 + "/session/logout", token).status, 401);
    EXPECT_EQ(act("PUT", kV1 + "/session/logout", "").status, 401);
}

TEST_F(V1RoutesTest, OAuthTokenWorksOnV1Routes)
{
    // The reverse of the login test: a token from the shared sign-in helper, not from the v1
    // login, is used on a v1 route.
    EXPECT_EQ(data(kV1 + "/users/me", signInJane()).value("full_name").toString(), "Jane Doe");
}

// One read below the v1 prefix. The expected value is text in every case, so one table can hold
// strings, booleans and whole arrays.
struct ReadCase {
    const char* path;
    const char* member;  // a member of "data", or empty for a reply that is not a data object
    const char* value;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.path; }

class V1RoutesReadTest : public V1RoutesTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(V1RoutesReadTest, AnswersFromTheSharedDataModel)
{
    const QString token = loginJane();
    const HttpResponse reply = client.send("GET", kV1 + GetParam().path, {"Cookie: X-Auth-Token=" + token.toUtf8()});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // This local variable hides the fixture's data() helper, which therefore cannot be called in
    // the rest of this test.
    const QJsonValue data = reply.json().value("data");
    // Array replies are compared as compact JSON text. Qt writes object keys in sorted order, so
    // the expected text must list them that way: id, name, wstype.
    if (data.isArray())
        EXPECT_EQ(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact), GetParam().value);
    else
        EXPECT_EQ(data.toObject().value(GetParam().member).toVariant().toString(), GetParam().value);
}

// The cases are named by position, Route0, Route1 and so on, because a path contains characters
// that GoogleTest does not allow in test names. A case added in the middle therefore renames those
// after it.
INSTANTIATE_TEST_SUITE_P(Routes, V1RoutesReadTest,
                         testing::Values(ReadCase{"/users/me", "user_id", "JDOE"},
                                         ReadCase{"/users/RROE", "full_name", "Richard Roe"},
                                         ReadCase{"/databases", "", R"([{"id":"LIB"},{"id":"ARCHIVE"}])"},
                                         ReadCase{"/documents/LIB!1234.2", "in_use", "false"},
                                         ReadCase{"/documents/LIB!1234.1", "comment", "First draft"},
                                         ReadCase{"/documents/LIB!1234.2/versions/latest", "id", "LIB!1234.2"},
                                         ReadCase{"/documents/LIB!4800.1/security", "access_level", "read"},
                                         ReadCase{"/documents/LIB!4800.1/operations", "unlock", "false"},
                                         ReadCase{"/documents/LIB!4711.1/path", "", R"([[{"id":"LIB!1","name":"Smith","wstype":"workspace"},{"id":"LIB!77","name":"Matters","wstype":"folder"},{"id":"LIB!78","name":"Correspondence","wstype":"folder"}]])"},
                                         ReadCase{"/folders/LIB!78", "workspace_name", "Smith"},
                                         ReadCase{"/folders/LIB!79/operations", "add_content", "false"},
                                         ReadCase{"/email/LIB!5001.1", "name", "Re: Budget"}),
                         [](const auto& info) { return "Route" + std::to_string(info.index); });

TEST_F(V1RoutesTest, DownloadAndConfigurationAreFiles)
{
    const QString token = loginJane();
    const HttpResponse download = client.send("GET", kV1 + "/documents/LIB!1234.1/download", {"Cookie: X-Auth-Token=" + token.toUtf8()});
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body, "Report version 1\n");
    // The name offered to the client comes with the extension, which is not part of the id or path
    // that was requested.
    EXPECT_EQ(download.header("Content-Disposition"), "attachment; filename=\"Report.docx\"");

    // The configuration is requested with a form content type although the GET has no body, and
    // the server must not mind.
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded";
    const QString config = kV1 + "/config/OfficeIntegration/com.corvane.configuration";
    const HttpResponse settings = client.send("GET", config, {form, "Set-Cookie: X-Auth-Token=" + token.toUtf8() + ";"});
    ASSERT_EQ(settings.status, 200);
    EXPECT_TRUE(settings.body.contains("<key>LoginTimeOutInterval</key>"));
    EXPECT_EQ(settings.header("Content-Disposition"), "attachment; filename=\"com.corvane.configuration.plist\"");
    // The switch acts on the server, so the check for the normal header has to come before it.
    ASSERT_TRUE(server.setSwitches({{"disposition", "none"}}));
    // Uses hasHeader(), because header() would also return an empty value for a header that is
    // present but empty.
    EXPECT_FALSE(client.send("GET", config, {form, "Cookie: X-Auth-Token=" + token.toUtf8()}).hasHeader("Content-Disposition"));
}

TEST_F(V1RoutesTest, RefusesUnknownLibrariesAndMissingTokens)
{
    const QString token = loginJane();
    // The token is valid, so these replies must be 404 and not 401. The library is read from the
    // part of the id before the exclamation mark, for documents and folders alike.
    for (const char* path : {"/documents/NOPE!1234.1", "/documents/NOPE!1234.1/download", "/folders/NOPE!1"}) {
        const HttpResponse reply = client.get(kV1 + path, token);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.json().value("error").toObject().value("code").toString(), "E404") << path;
    }
    EXPECT_EQ(client.get(kV1 + "/documents/NOPE!1234.1", token).json().value("error").toObject().value("message").toString(),
              "library NOPE not found");
    // Here the library exists and only the document number is unknown. The two lines after it ask
    // for things that do exist, but without a token, and get 401.
    EXPECT_EQ(client.get(kV1 + "/documents/LIB!9999.1", token).status, 404);
    EXPECT_EQ(client.get(kV1 + "/documents/LIB!1234.1").status, 401);
    EXPECT_EQ(client.get(kV1 + "/databases").status, 401);
}

TEST_F(V1RoutesTest, EncodedSlashStaysInsideTheId)
{
    const QString token = loginJane();
    // The path must be split at its slashes before %2F is decoded. Decoding first would turn this
    // into the download route and return the file.
    const HttpResponse reply = client.send("GET", kV1 + "/documents/LIB!1234.1%2Fdownload", {"Cookie: X-Auth-Token=" + token.toUtf8()});
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body, "Report version 1\n");
    // Decoding inside a segment still has to work: %21 is the exclamation mark, so LIB%211234.1
    // reads as LIB!1234.1.
    EXPECT_EQ(client.get(kV1 + "/documents/LIB%211234.1", token).json().value("data").toObject().value("id").toString(),
              "LIB!1234.1");
}

TEST_F(V1RoutesTest, CheckOutOverV1ShowsOverV2AndKeepsTheBody)
{
    const QString token = loginJane();
    // The space at the end of the comment is deliberate test data; the state check below would
    // notice if it were trimmed.
    const QByteArray body = R"({"comment":"Checkout on Mac "})";
    const HttpResponse reply = act("POST", kV1 + "/documents/LIB!4711.1/checkout", token, body);
    ASSERT_EQ(reply.status, 200);
    // A v1 check-out answers with the bytes of the file, not with a JSON object.
    EXPECT_EQ(reply.body, "Budget 2024\n");
    // Both sides are compared as parsed objects, so spacing and key order in the stored request do
    // not matter.
    EXPECT_EQ(state("LIB!4711").value("check_out").toObject(), QJsonDocument::fromJson(body).object());
    EXPECT_TRUE(data(libraryPath("/documents/LIB!4711.1"), token).value("is_checked_out").toBool());

    // Jane holds the check-out made above, so another user's lock must be refused.
    ASSERT_EQ(act("POST", kV1 + "/documents/LIB!4711.1/lock", signInRichard()).status, 403);
}

TEST_F(V1RoutesTest, LockOverV2ShowsInUseOverV1)
{
    const QString token = loginJane();
    // The lock is set over v2 and removed over v1, so both directions are covered. The flag is
    // called in_use in the v1 profile and is_in_use in the v2 one.
    ASSERT_EQ(act("POST", libraryPath("/documents/LIB!1234.1/lock"), token).status, 200);
    const QJsonObject profile = data(kV1 + "/documents/LIB!1234.1", token);
    EXPECT_TRUE(profile.value("in_use").toBool());
    EXPECT_EQ(profile.value("in_use_by").toString(), "JDOE");
    ASSERT_EQ(act("DELETE", kV1 + "/documents/LIB!1234.1/lock", token).status, 200);
    EXPECT_FALSE(data(libraryPath("/documents/LIB!1234.1"), token).value("is_in_use").toBool());
}

TEST_F(V1RoutesTest, CheckedOutListSpansEveryLibrary)
{
    const QString token = loginJane();
    // A document in a second library is needed, since one library alone could not show that the v1
    // list spans them.
    const QJsonObject profile{{"database", "ARCHIVE"}, {"name", "Old"}, {"class", "DOC"}, {"extension", "txt"}};
    const HttpResponse created = sendUpload("POST", kV1 + "/folders/ARCHIVE!1/documents", profile, "Old.txt", "old", token);
    // The number is assigned by the server, so the id is taken from the reply. The assertion stops
    // the test before an empty id could end up in the next path.
    const QString archived = created.json().value("data").toObject().value("id").toString();
    ASSERT_TRUE(archived.startsWith("ARCHIVE!")) << created.body.toStdString();
    const QByteArray comment = R"({"comment":"Checkout on Mac "})";
    // This document is checked out before the one in LIB, and the list below is also expected to
    // start with it.
    ASSERT_EQ(act("POST", kV1 + "/documents/" + archived + "/checkout", token, comment).status, 200);
    ASSERT_EQ(act("POST", kV1 + "/documents/LIB!4711.1/checkout", token, comment).status, 200);

    // The user to list goes in the body of a GET, which is why this uses act() and not
    // client.get().
    const QJsonArray list = act("GET", kV1 + "/documents/checkout", token, R"({"user":"JDOE"})").json().value("data").toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value("name").toString(), "Old");
    EXPECT_EQ(list[1].toObject().value("document_number").toInt(), 4711);
    // The token is still Jane's; only the user in the body changes, and Richard has nothing
    // checked out.
    EXPECT_TRUE(act("GET", kV1 + "/documents/checkout", token, R"({"user":"RROE"})").json().value("data").toArray().isEmpty());
    // The v2 path is bound to LIB, so of the two check-outs only document 4711 remains.
    EXPECT_EQ(act("GET", libraryPath("/documents/checkout"), token, R"({"user":"JDOE"})").json().value("data").toArray().size(), 1);
}

TEST_F(V1RoutesTest, UploadsAnswerCreatedAndReplaceToo)
{
    const QString token = loginJane();
    const QJsonObject profile{{"database", "LIB"}, {"name", "Report"}, {"author", "JDOE"}, {"operator", "JDOE"},
                              {"class", "DOC"}, {"extension", "docx"}, {"size", 3}};
    HttpResponse reply = sendUpload("POST", kV1 + "/documents/LIB!1234.2/versions", profile, "Report.docx", "new", token);
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    EXPECT_EQ(reply.json().value("data").toObject().value("id").toString(), "LIB!1234.3");

    // A replace over v1 answers 201, while the same replace over v2 a few lines below answers 200.
    // The version uploaded above has to exist first, as its id is used here.
    reply = sendUpload("PUT", kV1 + "/documents/LIB!1234.3/file", profile, "Report.docx", "rep", token);
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(client.send("GET", kV1 + "/documents/LIB!1234.3/download", {"Cookie: X-Auth-Token=" + token.toUtf8()}).body, "rep");
    EXPECT_EQ(sendUpload("PUT", libraryPath("/documents/LIB!1234.3/file"), profile, "Report.docx", "v2", token).status, 200);

    reply = sendUpload("POST", kV1 + "/folders/LIB!77/documents", profile, "Report.docx", "doc", token);
    EXPECT_EQ(reply.status, 201);
    // The library in the folder id decides here: NOPE is unknown even though the profile names LIB
    // as its database.
    EXPECT_EQ(sendUpload("POST", kV1 + "/folders/NOPE!77/documents", profile, "Report.docx", "doc", token).status, 404);
}

TEST_F(V1RoutesTest, EmailUploadWithoutExtensionTakesItFromTheFileName)
{
    const QString token = loginJane();
    // There is no extension member, and the name "Lunch" has none either, so "eml" can only come
    // from the file name Lunch.eml.
    const QJsonObject profile{{"database", "LIB"}, {"name", "Lunch"}, {"author", "JDOE"}, {"operator", "JDOE"},
                              {"class", "EMAIL"}, {"type", "MIME"}, {"has_attachment", false}, {"custom13", "Jane Doe"}};
    const HttpResponse reply = sendUpload("POST", kV1 + "/folders/LIB!78/documents", profile, "Lunch.eml", "Subject: Lunch\r\n\r\n", token);
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    const QString id = reply.json().value("data").toObject().value("id").toString();
    // Read back through the email route with the id from the reply, which also shows that the
    // upload can be reached there.
    const QJsonObject email = data(kV1 + "/email/" + id, token);
    EXPECT_EQ(email.value("extension").toString(), "eml");
    EXPECT_EQ(email.value("custom13").toString(), "Jane Doe");
}

TEST_F(V1RoutesTest, DiscoverySwitchMovesTheOfferedV1Address)
{
    // The address is only compared as text and never contacted by this test.
    ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}, {"discovery_v1_url", "http://127.0.0.1:1/api/v1"}}));
    // No token is passed, so the offered versions must be readable before any login.
    const QJsonArray versions = data("/api", {}).value("versions").toArray();
    // The whole array is compared, so an extra v2 entry would fail the test as well as a wrong
    // address.
    EXPECT_EQ(versions, (QJsonArray{QJsonObject{{"name", "v1"}, {"url", "http://127.0.0.1:1/api/v1"}}}));
}

}  // namespace
