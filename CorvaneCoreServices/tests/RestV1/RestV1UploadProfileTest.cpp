// The profile and replies of the four upload builders, on a scripted session.
#include "RestV1ScriptedTest.h"

#include "Doubles/MockURLSession.h"
#include "Rest/UploadProfile.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Selects the builder that send() calls.
enum class Builder { NewVersion, NewDocument, Replace, Email };

// A complete reply with a new id. Whether it counts as success depends on the status it is sent
// with: 201 is accepted, 200 is not.
const QByteArray kCreated = R"({"data":{"id":"LIB!5000.1"}})";

// Calls the upload builders directly, without the permission query and naming steps of the entry
// points. Each call goes through send(), which queues the reply, makes the call and reads the
// profile back from the recorded request.
class RestV1UploadProfile : public ScriptedV1Test {
protected:
    void SetUp() override
    {
        ScriptedV1Test::SetUp();
        const QString folder = CorvaneTest::currentHome().home() + "/files";
        QDir().mkpath(folder);
        path = folder + "/Report (1234.v2).docx";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Seven bytes, the size expected in the profiles. The QFile closes at the end of SetUp,
        // which writes them out before a test opens the file.
        file.write("content");
    }

    // The common members of the builders' results together with the profile that went out. The
    // defaults are those of a call that achieved nothing.
    struct Sent {
        ApiReturnState state = ApiReturnState::None;
        bool status = false;
        QString message;
        QString errorCode;
        QString errorDescription;
        QJsonObject profileObject;
    };

    // One builder's call answered with `reply`, and the profile object it sent.
    Sent send(Builder builder, ScriptedURLSession::Reply reply, const QString& description = "Report",
              const DocumentProfile& docProfile = {})
    {
        // The reply has to be queued before the call, as the session answers from its script.
        session.enqueue(std::move(reply));
        const auto file = OpenedFile::open(path);
        Sent sent = call([&] {
            Sent out;
            // Generic, because the builders return different types that share these five members.
            const auto take = [&out](const auto& r) {
                out.state = r.state;
                out.status = r.status;
                out.message = r.message;
                out.errorCode = r.errorCode;
                out.errorDescription = r.errorDescription;
            };
            switch (builder) {
            case Builder::NewVersion:
                // Author, operator, type and file extension all differ ("RROE", "ROPER", "T1",
                // "docx"), so a test can tell which argument ended up in which attribute.
                take(client->createNewVersion("LIB!1234.2", path, "LIB", "Report.docx", description, file, false,
                                              "RROE", "ROPER", {}, file->size(), "DOC", "T1", "docx", {}, docProfile));
                break;
            case Builder::NewDocument:
                take(client->createNewDocument("LIB!77", "LIB!1234.2", path, {}, false, {}, docProfile, description,
                                               "LIB", "DOC", "T1", file->size(), file, "Report.docx"));
                break;
            case Builder::Replace:
                take(client->replace("LIB!1234.2", path, {}, true, docProfile, description, "LIB", "DOC", "T1",
                                     file->size(), file, "Report.docx"));
                break;
            case Builder::Email:
                take(client->upload("LIB!77", path, {}, description, EmailMetaData{}, file, "LIB", "Report.docx",
                                    "EMAIL", "MIME", file->size()));
                break;
            }
            return out;
        });
        // Without a request there is no body to read, and the profile object stays empty.
        const std::vector<URLRequest> requests = session.requests();
        if (requests.empty())
            return sent;
        // The last request is the one just made; a test that calls send() several times leaves the
        // earlier ones in the list.
        const QByteArray body = MockURLSession::bodyOf(requests.back()).value_or(QByteArray());
        // The profile is the first part of the multipart body. Its text starts four characters
        // after the first blank line begins, past CR LF CR LF, and ends before the CR LF and two
        // dashes that open the next boundary.
        const qsizetype start = body.indexOf("\r\n\r\n") + 4;
        sent.profileObject = QJsonDocument::fromJson(body.mid(start, body.indexOf("\r\n--", start) - start)).object();
        return sent;
    }

    static QJsonObject docProfileOf(const Sent& sent) { return sent.profileObject.value("doc_profile").toObject(); }

    QString path;
};

TEST_F(RestV1UploadProfile, EachBuilderSetsItsOwnAttributes)
{
    const Sent version = send(Builder::NewVersion, ScriptedURLSession::Reply::json(201, kCreated));
    const QJsonObject versionProfile = docProfileOf(version);
    EXPECT_EQ(versionProfile.value("author").toString(), "RROE") << "the new version's author is its argument";
    EXPECT_EQ(versionProfile.value("operator").toString(), "ROPER");
    EXPECT_EQ(versionProfile.value("extension").toString(), "T1") << "the type, not the file's extension";

    for (const Builder builder : {Builder::NewDocument, Builder::Replace}) {
        const QJsonObject profile = docProfileOf(send(builder, ScriptedURLSession::Reply::json(201, kCreated)));
        // QJsonObject returns its keys sorted, so this list has to be in alphabetical order.
        // Comparing all of them also shows that no "type" or "comment" is sent.
        EXPECT_EQ(profile.keys(), (QStringList{"author", "class", "database", "extension", "file_edit_date", "name",
                                               "operator", "size"}));
        // These two builders take no author argument and use the signed-in user, unlike the new
        // version above.
        EXPECT_EQ(profile.value("author").toString(), "JDOE");
        EXPECT_EQ(profile.value("extension").toString(), "T1");
        EXPECT_EQ(profile.value("size").toInt(), 7);
    }

    const QJsonObject email = docProfileOf(send(Builder::Email, ScriptedURLSession::Reply::json(201, kCreated)));
    EXPECT_EQ(email.value("type").toString(), "MIME");
    EXPECT_EQ(email.value("class").toString(), "EMAIL");
    // The e-mail profile describes its format by "type" and sends neither the extension nor the
    // dates of the file.
    for (const char* absent : {"extension", "file_edit_date", "comment", "msg_id", "file_create_date"})
        EXPECT_FALSE(email.contains(absent)) << absent;
}

TEST_F(RestV1UploadProfile, TheReceivedProfileIsMergedByItsFixedListAndNullCounts)
{
    QJsonObject received;
    // With nothing received and nothing built the result has no attributes: names on the list are
    // not added as empty or null.
    const QJsonObject copied = client->formProfileData(QJsonObject{}, QJsonObject{}).value("doc_profile").toObject();
    EXPECT_TRUE(copied.isEmpty());
    QStringList listed{"comment", "class", "class_description", "default_security", "file_create_date", "name",
                       "subclass", "sub_class", "subclass_description"};
    // Nine fixed names, 31 custom fields and 15 descriptions (1 to 12 and 29 to 31) make the 55
    // checked below. Fields 13 to 28 have no description on the list.
    for (int field = 1; field <= 31; ++field) {
        listed << QStringLiteral("custom%1").arg(field);
        if (field <= 12 || field >= 29)
            listed << QStringLiteral("custom%1_description").arg(field);
    }
    ASSERT_EQ(listed.size(), 55);
    for (const QString& key : listed)
        received.insert(key, key + "-received");
    // Replaces the text inserted by the loop. A null that is present counts as a received value
    // and has to win over the built one.
    received.insert("custom5", QJsonValue::Null);
    // Names outside the list: whatever a caller received under them must not reach the upload.
    for (const char* never : {"author", "operator", "database", "type", "extension", "size", "file_edit_date",
                              "custom13_description"})
        received.insert(never, "never");

    // One member that only the built profile has, and two that the received one also has, to show
    // which side wins.
    const QJsonObject built{{"author", "JDOE"}, {"custom5", "built"}, {"name", "Report"}};
    const QJsonObject merged = client->formProfileData(received, built);

    EXPECT_EQ(merged.value("warnings_for_required_and_disabled_fields"), QJsonValue(true));
    const QJsonObject profile = merged.value("doc_profile").toObject();
    // The 55 listed names plus "author"; "custom5" and "name" are on the list already and add
    // nothing.
    EXPECT_EQ(profile.size(), 56);
    EXPECT_EQ(profile.value("author").toString(), "JDOE");
    EXPECT_EQ(profile.value("custom5"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(profile.value("sub_class").toString(), "sub_class-received");
    EXPECT_FALSE(profile.contains("custom13_description"));
    EXPECT_FALSE(profile.contains("database"));
}

TEST_F(RestV1UploadProfile, ALongNameIsShortenedUnlessTheReceivedProfileNamesTheDocument)
{
    const QString longName(300, QLatin1Char('n'));
    // 300 characters exceed the limit, so the first 248 are kept and the tilde makes it 249.
    const QString shortened = QString(248, QLatin1Char('n')) + '~';
    EXPECT_EQ(docProfileOf(send(Builder::NewVersion, ScriptedURLSession::Reply::json(201, kCreated), longName))
                  .value("name")
                  .toString(),
              shortened);
    // The received name replaces the built one after shortening, so all 300 characters are sent
    // although the description is the short "Report".
    const DocumentProfile named{{"doc_profile", QJsonObject{{"name", longName}}}};
    EXPECT_EQ(docProfileOf(send(Builder::NewDocument, ScriptedURLSession::Reply::json(201, kCreated), "Report", named))
                  .value("name")
                  .toString(),
              longName);
    EXPECT_EQ(docProfileOf(send(Builder::Email, ScriptedURLSession::Reply::json(201, kCreated), longName))
                  .value("name")
                  .toString(),
              shortened);
}

TEST_F(RestV1UploadProfile, NamesAreCountedInUserPerceivedCharacters)
{
    // An "e" with a combining accent: two UTF-16 units that a reader sees as one character.
    const QString accented = QStringLiteral("e\u0301");
    // 252 characters are the longest name left alone, here 504 units. One more and it is cut to
    // 248 and a tilde, so the limit and the length after the cut are different numbers, and no
    // accent is separated from its letter.
    EXPECT_EQ(client->limitstringLength(accented.repeated(252)), accented.repeated(252));
    EXPECT_EQ(client->limitstringLength(accented.repeated(253)), accented.repeated(248) + '~');
}

TEST_F(RestV1UploadProfile, TrusteeListsAreTakenFromUnderTheirOwnNames)
{
    const QJsonArray users{QJsonObject{{"id", "RROE"}, {"rights", 63}}};
    // A list is taken only from a member of the same name inside its object. The group entry has
    // "other" instead and is left out of the upload altogether.
    const DocumentProfile docProfile{{"user_trustees", QJsonObject{{"user_trustees", users}}},
                                     {"group_trustees", QJsonObject{{"other", 1}}}};
    for (const Builder builder : {Builder::NewVersion, Builder::NewDocument, Builder::Replace}) {
        const Sent sent = send(builder, ScriptedURLSession::Reply::json(201, kCreated), "Report", docProfile);
        EXPECT_EQ(sent.profileObject.value("user_trustees"), QJsonValue(users));
        EXPECT_FALSE(sent.profileObject.contains("group_trustees"));
        // This profile has no "doc_profile" member, so the description stays the name.
        EXPECT_EQ(docProfileOf(sent).value("name").toString(), "Report") << "nothing received to merge";
    }
}

TEST_F(RestV1UploadProfile, RepliesWithoutTheNewIdSucceedNeither)
{
    // The status is the right one, but without an id the caller cannot be told which document was
    // made, so the state remains None. The e-mail below gets an array, which has no members to
    // look up.
    const Sent document = send(Builder::NewDocument, ScriptedURLSession::Reply::json(201, "{}"));
    EXPECT_EQ(document.state, ApiReturnState::None);
    EXPECT_FALSE(document.status);
    const Sent email = send(Builder::Email, ScriptedURLSession::Reply::json(201, "[1]"));
    EXPECT_EQ(email.state, ApiReturnState::None);
    EXPECT_FALSE(email.status) << "nothing tells that the e-mail was filed";
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(RestV1UploadProfile, RefusalsNameTheDocumentAsEachBuilderReadsThem)
{
    const QByteArray errorBody = R"({"error":{"code":"E500","message":"Down"}})";
    const Sent version = send(Builder::NewVersion, ScriptedURLSession::Reply::json(500, errorBody));
    EXPECT_EQ(version.state, ApiReturnState::Failure);
    // Put together from the id in the call: "LIB!1234.2" becomes "#1234.v2", followed by the
    // database and the name.
    EXPECT_EQ(version.message, "#1234.v2 | LIB | Report");
    EXPECT_EQ(version.errorCode, "E500");
    EXPECT_EQ(version.errorDescription, "Down");

    // A replace reads its description from "detailed_error_message" at the top level, not from a
    // nested "error" object, and does not pass the code on.
    const Sent replaced =
        send(Builder::Replace, ScriptedURLSession::Reply::json(500, R"({"code":"E9","detailed_error_message":"Locked"})"));
    EXPECT_EQ(replaced.state, ApiReturnState::Failure);
    EXPECT_EQ(replaced.message, "#1234.v2 | LIB | Report");
    EXPECT_EQ(replaced.errorDescription, "Locked");
    EXPECT_TRUE(replaced.errorCode.isEmpty());

    const Sent email = send(Builder::Email, ScriptedURLSession::Reply::json(500, errorBody));
    EXPECT_EQ(email.state, ApiReturnState::Failure);
    // The e-mail builder reports the code but gives no line naming the document.
    EXPECT_TRUE(email.message.isEmpty());
    EXPECT_EQ(email.errorCode, "E500");
}

TEST_F(RestV1UploadProfile, A200IsRefusedWithEachBuildersStatusLine)
{
    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    // Logging has to be directed to the folder before the two uploads, as their lines are read
    // back from it.
    CorvaneTest::logEverythingTo(logs);
    EXPECT_EQ(send(Builder::NewVersion, ScriptedURLSession::Reply::json(200, kCreated)).state, ApiReturnState::Failure);
    EXPECT_EQ(send(Builder::Replace, ScriptedURLSession::Reply::json(200, kCreated)).state, ApiReturnState::Failure);
    const QByteArray logged = CorvaneTest::loggedContent(logs);
    // Compared literally: the wording differs between builders, so a change to either log line has
    // to be repeated here.
    EXPECT_TRUE(logged.contains("Http Response != 200")) << logged.constData();
    EXPECT_TRUE(logged.contains("Http Response != 201 - Report.docx"));
    EXPECT_FALSE(logged.contains("session-token"));
}

}  // namespace
