/*
 * Changes documents and the settings file through the server's control paths, then reads them over
 * the client paths to see that ordinary replies show the change. The base fixture signs Jane in
 * before each test, and `get` sends her token with each request. Control calls are made through
 * `server` and are given no token here.
 */
#include "ServerTest.h"

#include <QJsonArray>

namespace {

const QString kSettingsPath =
    "/api/v2/customers/42/settings/0b15a755-1d09-46cb-b4aa-ad5311362197/office.config.com.corvane.configuration/file";

class SeedingTest : public JaneSignedInTest {
protected:
    // The body is there because the check-out list takes its user from the body of a GET. The path
    // is sent as given, so callers add the library part themselves where it is needed.
    HttpResponse get(const QString& path, const QByteArray& body = {})
    {
        return client.send("GET", path, {"X-Auth-Token: " + jane.toUtf8(), "Content-Type: application/json"}, body);
    }
};

TEST_F(SeedingTest, CheckOutsSetByATestShowInTheUsersList)
{
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});
    server.control("POST", "/_test/documents/LIB!4711", {{"checked_out_by", "JDOE"}, {"locked_by", "JDOE"}});
    const QJsonArray list = get(libraryPath("/documents/checkout"), R"({"user":"JDOE"})").json().value("data").toArray();
    // Exactly two: the default data set must hold no other check-out by JDOE.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).toObject().value("document_number").toInt(), 1234);
    // The seeding call names a document without a version, and the check-out is listed under
    // version 2.
    EXPECT_EQ(list.at(0).toObject().value("version").toInt(), 2);
    EXPECT_EQ(list.at(1).toObject().value("name").toString(), "Budget");

    const QJsonObject state = server.control("GET", "/_test/documents/LIB!4711").value("data").toObject();
    EXPECT_EQ(state.value("locked_by").toString(), "JDOE");
    // Seeding an unknown document is answered with an error in the reply's JSON and does not
    // create it.
    EXPECT_EQ(server.control("POST", "/_test/documents/LIB!9999", {{"locked_by", "JDOE"}}).value("error").toObject()
                  .value("code").toString(), "E404");
}

TEST_F(SeedingTest, AccessAndOperationsSetByATestShowInTheDocumentsReplies)
{
    const QString document = libraryPath("/documents/LIB!1234.2");
    // Only `unlock` is given, so `create_new_version` in the reply comes from the existing value,
    // true.
    const QJsonObject seeded = server.control("POST", "/_test/documents/LIB!1234",
                                              {{"access", "read"}, {"operations", QJsonObject{{"unlock", false}}}})
                                   .value("data").toObject();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(seeded.value("operations").toObject(), (QJsonObject{{"create_new_version", true}, {"unlock", false}}));
    EXPECT_EQ(get(document).json().value("data").toObject().value("access").toString(), "read");
    EXPECT_EQ(get(document + "/operations").json().value("data").toObject(),
              (QJsonObject{{"create_new_version", true}, {"unlock", false}}));

    // Members the body leaves out keep their values.
    server.control("POST", "/_test/documents/LIB!1234", {{"operations", QJsonObject{{"create_new_version", false}}}});
    // From true and false, setting `create_new_version` to false leaves both false; `unlock` and
    // the access set by the earlier call stay.
    EXPECT_EQ(get(document + "/operations").json().value("data").toObject(),
              (QJsonObject{{"create_new_version", false}, {"unlock", false}}));
    EXPECT_EQ(get(document).json().value("data").toObject().value("access").toString(), "read");
}

TEST_F(SeedingTest, TheSettingsFileTakesTextOrBytes)
{
    server.control("POST", "/_test/settings_file", {{"content", "<plist>text</plist>"}});
    EXPECT_EQ(get(kSettingsPath).body, "<plist>text</plist>");
    // Ten bytes, eight letters and two control characters, travel as base64 and replace the text
    // set before.
    server.control("POST", "/_test/settings_file", {{"content_base64", QString::fromLatin1(QByteArray("bplist00\x01\x02", 10).toBase64())}});
    EXPECT_EQ(get(kSettingsPath).body, QByteArray("bplist00\x01\x02", 10));
}

}  // namespace
