/*
 * Sends the legacy client's operations to a test server and compares the recorded requests with a
 * table of method, path, place of the token and body. The whole table runs once for each status
 * 200, 401 and 403. Before a call the server is told to give one reply of the row's own;
 * afterwards the delivery must hold that reply untouched and the server must have seen one request
 * more. The expected values rely on the user, password and application name in Global.
 */
#include "LegacyClientTestSupport.h"

#include "Session/ApiHelper.h"

#include <QJsonDocument>

#include <functional>

using namespace LegacyClientTestSupport;

namespace {

using Client = CorvaneRestApvEduridr;
using Completion = CorvaneRestApvEduridr::Completion;

// Holds "+", "/" and "=", which URL encoding would alter; the token has to arrive as it is.
const QString kToken = QStringLiteral("tok-Legacy+1/2=");
// The space and the quote show whether the password is escaped properly in the JSON body.
const QString kPassword = QStringLiteral("pa ss\"w0rd");
// The length is given because of the zero byte, at which a plain C string would end after 13
// bytes. The line break and the dashes resemble a multipart delimiter and must pass as content.
const QByteArray kFile = QByteArray("file\r\n--bytes\0end", 17);
// The quotes matter because the name is written into the multipart body.
const QString kFileName = QStringLiteral("Brief \"Q3\".docx");

// Header means an x-auth-token header; Cookie means the token in both the set-cookie and the
// cookie header, and no x-auth-token.
enum class Token { None, Header, Cookie };

// A row sets body or profile, or neither when the request has an empty body. In the table
// QJsonObject() stands for the body "{}", whereas {} stands for no body at all.
struct Row {
    const char* name;
    std::function<void(Client&, const Completion&)> call;
    QByteArray method;
    QString target;  // after "/api/v1/"
    Token token;
    std::optional<QJsonObject> body;     // a JSON body
    std::optional<QJsonObject> profile;  // a multipart body with this profile and the file
};

// The subject and the message ID are marked "not sent", as the expected profile has no place for
// them. The other fields differ from each other, so a mix-up such as From in place of To would
// show.
EmailMetaData mail()
{
    EmailMetaData metaData;
    metaData.Subject = QStringLiteral("not sent");
    metaData.From = QStringLiteral("a@example.test");
    metaData.To = QStringLiteral("b@example.test");
    metaData.Cc = QStringLiteral("c@example.test");
    metaData.Bcc = QStringLiteral("d@example.test");
    metaData.HasAttachment = true;
    metaData.SentDate = QStringLiteral("2024-05-01T10:00:00+0200");
    metaData.ReceivedDate = QStringLiteral("2024-05-01T10:01:00+0200");
    metaData.MsgID = QStringLiteral("<not sent>");
    return metaData;
}

// The profile fields the client makes up from its arguments when it has no profile from the
// caller. The size is 17, the length passed with kFile.
QJsonObject builtFields()
{
    return {{"database", "LIB"},     {"name", "Quarterly"}, {"author", "AUTH"},
            {"operator", "OPER"},    {"class", "DOC"},      {"type", "WORDX"},
            {"size", 17},            {"application", Global::ApplicationName()}};
}

// Works on a copy, so the caller's object stays as it was. An entry whose key exists already
// replaces the old value.
QJsonObject withEntries(QJsonObject object, const QJsonObject& entries)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The name differs from the "Quarterly" passed as an argument, so it shows which of the two was
// sent. The "extra" entry shows that keys beside doc_profile survive.
const DocumentProfile kCallerProfile{{"doc_profile", QJsonObject{{"name", "Caller's"}, {"custom1", 7}}},
                                     {"extra", QJsonObject{{"kept", true}}}};

// The same content as kCallerProfile, as a JSON object that can be compared with the body.
QJsonObject callerProfile()
{
    return {{"doc_profile", kCallerProfile.value("doc_profile")}, {"extra", kCallerProfile.value("extra")}};
}

// IDs are encoded as one path segment: "LIB!12/34.1" becomes "LIB!12%2F34.1", and "LIB!a?b#c%d.1"
// becomes "LIB!a%3Fb%23c%25d.1", while "!" stays. Left bare, the slash would split the path and
// the "?" would start a query. A new client operation needs a row here.
std::vector<Row> rows()
{
    // Read at the time of the call, as the login bodies must carry the name that is set then.
    const QString app = Global::ApplicationName();
    return {
        {"Login", [](Client& c, const Completion& d) { c.Login(d); }, "PUT", "session/login", Token::None,
         QJsonObject{{"user_id", "JDOE"}, {"password", kPassword}, {"application_name", app}}, {}},
        {"NetworkLogin", [](Client& c, const Completion& d) { c.NetworkLogin("CORP\\jdoe", "net " + kPassword, d); },
         "PUT", "session/network-login", Token::None,
         QJsonObject{{"user_id", "CORP\\jdoe"}, {"password", "net " + kPassword}, {"application_name", app}}, {}},
        {"LogOut", [](Client& c, const Completion& d) { c.LogOut(kToken, d); }, "PUT", "session/logout",
         Token::Header, QJsonObject(), {}},
        {"GetCurrentUserInformation", [](Client& c, const Completion& d) { c.GetCurrentUserInformation(kToken, d); },
         "GET", "users/me", Token::Cookie, {}, {}},
        {"GetLoggedInUserProfile", [](Client& c, const Completion& d) { c.GetLoggedInUserProfile(kToken, d); },
         "GET", "users/me", Token::Cookie, {}, {}},
        {"GetFolderID", [](Client& c, const Completion& d) { c.GetFolderID("LIB!1234.2", kToken, d); }, "GET",
         "documents/LIB!1234.2/path", Token::Cookie, {}, {}},
        {"GetDocumentProfile", [](Client& c, const Completion& d) { c.GetDocumentProfile("LIB!12/34.1", kToken, d); },
         "GET", "documents/LIB!12%2F34.1", Token::Cookie, {}, {}},
        {"GetDocumentEditDateAndSize",
         [](Client& c, const Completion& d) { c.GetDocumentEditDateAndSize("LIB!5.1", kToken, d); }, "GET",
         "documents/LIB!5.1", Token::Cookie, {}, {}},
        {"IsDocumentCheckedOut", [](Client& c, const Completion& d) { c.IsDocumentCheckedOut("LIB!6.1", kToken, d); },
         "GET", "documents/LIB!6.1", Token::Header, {}, {}},
        {"getLatestVersion", [](Client& c, const Completion& d) { c.getLatestVersion("LIB!7.1", kToken, d); }, "GET",
         "documents/LIB!7.1/versions/latest", Token::Header, {}, {}},
        {"GetACLAndDefaultSecurity",
         [](Client& c, const Completion& d) { c.GetACLAndDefaultSecurity("LIB!8.1", kToken, d); }, "GET",
         "documents/LIB!8.1/security", Token::Header, {}, {}},
        {"IsNewVersionAllowed", [](Client& c, const Completion& d) { c.IsNewVersionAllowed("LIB!9.1", kToken, d); },
         "GET", "documents/LIB!9.1/operations", Token::Header, {}, {}},
        {"IsUnLockAllowed", [](Client& c, const Completion& d) { c.IsUnLockAllowed("LIB!10.1", kToken, d); }, "GET",
         "documents/LIB!10.1/operations", Token::Header, {}, {}},
        {"AddContentOperationAllowed",
         [](Client& c, const Completion& d) { c.AddContentOperationAllowed("LIB!77", kToken, d); }, "GET",
         "folders/LIB!77/operations", Token::Header, {}, {}},
        {"GetDatabases", [](Client& c, const Completion& d) { c.GetDatabases(kToken, d); }, "GET", "databases",
         Token::Header, {}, {}},
        {"LockDocument", [](Client& c, const Completion& d) { c.LockDocument("LIB!12/34.1", kToken, d); }, "POST",
         "documents/LIB!12%2F34.1/lock", Token::Header, QJsonObject(), {}},
        {"UnlockDocument", [](Client& c, const Completion& d) { c.UnlockDocument("LIB!1234.2", kToken, d); },
         "DELETE", "documents/LIB!1234.2/lock", Token::Header, QJsonObject(), {}},
        {"CheckoutDocument",
         [](Client& c, const Completion& d) { c.CheckoutDocument("LIB!11.1", kToken, "Plan", "docx", d); }, "POST",
         "documents/LIB!11.1/checkout", Token::Header, QJsonObject{{"comment", "Checkout on Mac "}}, {}},
        {"GetAllCheckoutdocumentsforUser",
         [](Client& c, const Completion& d) { c.GetAllCheckoutdocumentsforUser(kToken, "JDOE", d); }, "GET",
         "documents/checkout", Token::Header, QJsonObject{{"user", "JDOE"}}, {}},
        {"DownloadDocument",
         [](Client& c, const Completion& d) { c.DownloadDocument("LIB!a?b#c%d.1", kToken, "Plan", "docx", d); },
         "GET", "documents/LIB!a%3Fb%23c%25d.1/download", Token::Cookie, {}, {}},
        {"downloadDLKFile", [](Client& c, const Completion& d) { c.downloadDLKFile("LIB!13.1", kToken, "srv", d); },
         "GET", "documents/LIB!13.1", Token::Cookie, {}, {}},
        {"ReplaceOriginal",
         [](Client& c, const Completion& d) {
             // The file's bytes are passed in, so the path need not exist. With an empty caller
             // profile the client builds doc_profile from its arguments and adds the default
             // security.
             c.ReplaceOriginal("LIB!14.1", kToken, "/not/read.docx", "Quarterly", "LIB", kFileName, kFile, "AUTH",
                               "OPER", 17, "DOC", "WORDX", true, {}, d);
         },
         "PUT", "documents/LIB!14.1/file", Token::Header, {},
         QJsonObject{{"doc_profile", withEntries(builtFields(), {{"default_security", "private"}})}}},
        {"UploadEML",
         [](Client& c, const Completion& d) {
             // Mail data goes into numbered custom fields on top of the built ones: the sender to
             // custom13, the recipients to custom14 through custom16, the two dates to custom21
             // and custom22.
             c.UploadEML("LIB!88", kToken, "/not/read.eml", "Quarterly", "LIB", kFileName, kFile, "AUTH", "OPER", 17,
                         "DOC", "WORDX", "not sent", mail(), d);
         },
         "POST", "folders/LIB!88/documents", Token::Header, {},
         QJsonObject{{"doc_profile", withEntries(builtFields(), {{"has_attachment", true},
                                                                 {"custom13", "a@example.test"},
                                                                 {"custom14", "b@example.test"},
                                                                 {"custom15", "c@example.test"},
                                                                 {"custom16", "d@example.test"},
                                                                 {"custom21", "2024-05-01T10:00:00+0200"},
                                                                 {"custom22", "2024-05-01T10:01:00+0200"}})}}},
        {"UploadAsNewDocument",
         [](Client& c, const Completion& d) {
             // A caller's profile replaces the built one entirely: neither the name "Quarterly"
             // nor the size 17 appears in what is sent.
             c.UploadAsNewDocument("LIB!89", kToken, "/not/read.docx", "LIB", kFileName, "Quarterly", kFile, "AUTH",
                                   "OPER", 17, "DOC", "WORDX", true, "not sent", kCallerProfile, d);
         },
         "POST", "folders/LIB!89/documents", Token::Header, {}, callerProfile()},
        {"UploadDocumentAsNewVersion",
         [](Client& c, const Completion& d) {
             // Here the caller's profile is kept but added to: size and is_declared go into
             // doc_profile, while its name stays "Caller's" and "extra" is left alone.
             c.UploadDocumentAsNewVersion("LIB!15.1", kToken, "/not/read.docx", "LIB", kFileName, "Quarterly", kFile,
                                          "AUTH", "OPER", 17, "DOC", "WORDX", "docx", "not sent", kCallerProfile, d);
         },
         "POST", "documents/LIB!15.1/versions", Token::Header, {},
         QJsonObject{{"doc_profile", withEntries(kCallerProfile.value("doc_profile"), {{"size", 17}, {"is_declared", false}})},
                     {"extra", kCallerProfile.value("extra")}}},
    };
}

// Gives an empty string for any other content type, which the length check in expectSent then
// reports.
QString boundaryOf(const QString& contentType)
{
    const QString prefix = QStringLiteral("multipart/form-data; boundary=");
    return contentType.startsWith(prefix) ? contentType.mid(prefix.size()) : QString();
}

// Each row runs against a server that answers with the status of the parameter.
class LegacyClientRequests : public LegacyServerTest, public testing::WithParamInterface<int> {
protected:
    // The Login operation takes no credentials as arguments, so the body its row expects comes
    // from the values set here.
    void SetUp() override
    {
        LegacyServerTest::SetUp();
        Global::setUserID(QStringLiteral("JDOE"));
        Global::setPassword(kPassword);
    }

    // A fatal assertion in here leaves only this function, so the remaining rows still run.
    void expectSent(const Row& row, const QJsonObject& entry)
    {
        EXPECT_EQ(entry.value("method").toString().toLatin1(), row.method);
        EXPECT_EQ(entry.value("target").toString(), "/api/v1/" + row.target);
        // Keeps repeated headers, so comparing the whole list of values also catches a header sent
        // twice.
        const QMultiMap<QString, QString> headers = headersOf(entry);
        EXPECT_EQ(headers.values("accept"), QStringList(row.method == "GET" ? "*/*" : "application/json"));
        EXPECT_EQ(headers.values("x-auth-token"), row.token == Token::Header ? QStringList(kToken) : QStringList());
        EXPECT_EQ(headers.values("set-cookie"),
                  row.token == Token::Cookie ? QStringList("X-Auth-Token=" + kToken + ";") : QStringList());
        // Only looks for the token inside the header, as other cookies may stand beside it.
        if (row.token == Token::Cookie) {
            EXPECT_TRUE(headers.value("cookie").contains("X-Auth-Token=" + kToken)) << headers.value("cookie").toStdString();
        }

        const QByteArray body = bodyOf(entry);
        if (row.profile) {
            // The boundary is not known in advance, so it is taken from the request and used to
            // build the expected body.
            const QString boundary = boundaryOf(headers.value("content-type"));
            ASSERT_EQ(boundary.size(), 46) << headers.value("content-type").toStdString();
            EXPECT_EQ(headers.value("connection").toLower(), "keep-alive");
            // The comparison is byte for byte, so layout counts: the profile is indented JSON,
            // while the plain bodies below are compact.
            const QByteArray expected = ApiHelper().createBody(
                {}, boundary, QJsonDocument(*row.profile).toJson(QJsonDocument::Indented), kFile, kFileName);
            EXPECT_EQ(body, expected) << body.toStdString();
        } else {
            // The JSON content type is expected on requests without a body too, GET included.
            EXPECT_EQ(headers.values("content-type"), QStringList("application/json"));
            EXPECT_EQ(body, row.body ? QJsonDocument(*row.body).toJson(QJsonDocument::Compact) : QByteArray());
        }
    }
};

TEST_P(LegacyClientRequests, EveryOperationSendsItsRequestAndHandsTheReplyOverUnread)
{
    const int status = GetParam();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The reply holds the row's name, so one left over from another row would be noticed.
        const QByteArray reply = QStringLiteral(R"({"row":"%1"})").arg(row.name).toUtf8();
        // Has to be in place before the call and applies once, so it is used up by this row's
        // request.
        ASSERT_TRUE(server.addFault({{"path", "^/api/v1/"}, {"times", 1}, {"status", status}, {"body", QString(reply)}}));
        const qsizetype before = requests().size();

        Delivery delivery;
        row.call(client(), delivery.completion());

        EXPECT_EQ(delivery.calls, 1);
        // A 401 or 403 is not an error at this level: the caller gets the status and the body and
        // judges them itself.
        EXPECT_EQ(delivery.error, std::nullopt);
        ASSERT_TRUE(delivery.response);
        EXPECT_EQ(delivery.response->statusCode, status);
        EXPECT_EQ(delivery.data, reply);
        const QList<QJsonObject> sent = requests();
        // Exactly one more request, so the client does not try again or log in by itself after a
        // 401.
        ASSERT_EQ(sent.size(), before + 1);
        expectSent(row, sent.last());
    }
}

// The statuses become part of the test names, such as Status401.
INSTANTIATE_TEST_SUITE_P(Statuses, LegacyClientRequests, testing::Values(200, 401, 403),
                         [](const auto& info) { return "Status" + std::to_string(info.param); });

}  // namespace
