// One table of server replies through the four upload builders.
#include "RestV2UploadSupport.h"

#include "CuttingRelay.h"

using namespace RestV2UploadSupport;

namespace {

// The six values every builder gives (replace has no id; it is left empty here).
struct Outcome {
    // Checked apart from status because the two can differ: the e-mail builder's ArrayReply row
    // expects None together with a true status.
    ApiReturnState state;
    bool status;
    QString id;
    QString message;
    QString errorCode;
    QString errorDescription;  // "{any}": some text
};

// The numeric value also goes into the name of the uploaded file, so each value must stay
// distinct.
enum class Builder { NewVersion, NewDocument, Replace, Email };

// One server reply with the outcome each builder must make of it. The members stand in the order
// of Builder, and expected() picks among them.
struct ReplyCase {
    const char* name;
    QJsonObject fault;  // on the upload; "close_after_bytes" cuts the connection while the body goes out
    Outcome newVersion;
    Outcome newDocument;
    Outcome replace;
    Outcome email;
};

// A fault that answers in the server's place. It has no method or path yet; the test adds those
// for each builder, so one row serves four different requests.
QJsonObject reply(int status, const char* body, const char* contentType = "application/json")
{
    return QJsonObject{{"status", status}, {"body", body}, {"content_type", contentType}};
}

const char* const kCreated = R"({"data":{"id":"LIB!1234.3"}})";
const char* const kExpired = R"({"error":{"code":"E401","message":"Expired"}})";
const char* const kForbidden = R"({"error":{"code":"E403","message":"Forbidden"}})";
const char* const kDown = R"({"error":{"code":"E500","message":"Down"}})";

// The message is built from a document's number, version, library and name, here those of
// LIB!1234.2, the document the builder was given.
const QString kVersionMessage = "#1234.v2 | LIB | Report";
// The form without a document id: number, version and library stay blank and the name alone is
// filled in.
const QString kFolderMessage = "#.v |  | Report";
// After a success with an id, the message names the new version from the reply, so v2 becomes v3.
const QString kNewMessage = "#1234.v3 | LIB | Report";
constexpr auto None = ApiReturnState::None;
constexpr auto Success = ApiReturnState::Success;
constexpr auto Failure = ApiReturnState::Failure;
constexpr auto Error = ApiReturnState::Error;
constexpr auto UnAuthorized = ApiReturnState::UnAuthorized;

// The builders differ on a few points. Status 200 is a success for a new version and a replace,
// but a new document and an e-mail need 201. Replace needs no id in the reply, so a 201 without
// one still succeeds, where the others end in None. A 401 gives UnAuthorized, while 403 and 500
// give Failure, and only the 500 keeps a message. A body that is not JSON, or no reply at all,
// gives Error.
const ReplyCase kReplyCases[] = {
    {"Status200", reply(200, kCreated),
     {Success, true, "LIB!1234.3", kNewMessage, "", ""},
     {Failure, false, "", kVersionMessage, "", ""},
     {Success, true, "", kVersionMessage, "", ""},
     {Failure, false, "", kFolderMessage, "", ""}},
    {"Status201", reply(201, kCreated),
     {Success, true, "LIB!1234.3", kNewMessage, "", ""},
     {Success, true, "LIB!1234.3", kNewMessage, "", ""},
     {Success, true, "", kVersionMessage, "", ""},
     {Success, true, "LIB!1234.3", "", "", ""}},
    {"Status401", reply(401, kExpired),
     {UnAuthorized, false, "", "", "E401", "Expired"},
     {UnAuthorized, false, "", "", "E401", "Expired"},
     {UnAuthorized, false, "", "", "E401", "Expired"},
     {UnAuthorized, false, "", "", "E401", "Expired"}},
    {"Status403", reply(403, kForbidden),
     {Failure, false, "", "", "E403", "Forbidden"},
     {Failure, false, "", "", "E403", "Forbidden"},
     {Failure, false, "", "", "E403", "Forbidden"},
     {Failure, false, "", "", "E403", "Forbidden"}},
    {"Status500", reply(500, kDown),
     {Failure, false, "", kVersionMessage, "E500", "Down"},
     {Failure, false, "", kVersionMessage, "E500", "Down"},
     {Failure, false, "", kVersionMessage, "E500", "Down"},
     {Failure, false, "", kFolderMessage, "E500", "Down"}},
    {"Html", reply(502, "<html><body>Bad gateway</body></html>", "text/html"),
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"}},
    {"EmptyBody", reply(201, ""),
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"},
     {Error, false, "", "", "{any}", "{any}"}},
    {"SuccessWithoutId", reply(201, R"({"data":{"name":"Report"}})"),
     {None, false, "", "", "", ""},
     {None, false, "", "", "", ""},
     {Success, true, "", kVersionMessage, "", ""},
     {None, false, "", "", "", ""}},
    {"ArrayReply", reply(201, "[1]"),
     {None, false, "", "", "", ""},
     {None, false, "", "", "", ""},
     {Success, true, "", kVersionMessage, "", ""},
     {None, true, "", "", "", ""}},
    {"ClosedBeforeTheReply", QJsonObject{{"close", true}},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"}},
    {"DroppedMidUpload", QJsonObject{{"close_after_bytes", 64 * 1024}},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"},
     {Error, false, "", "", "", "{any}"}},
};

// A new document and an e-mail post to the same folder path, so their requests cannot be told
// apart by method and path.
const struct {
    Builder builder;
    const char* name;
    QByteArray method;
    // The pattern must end in "$": it anchors the match, and the relay check below chops it off to
    // get a plain suffix.
    const char* path;  // fault rule on the upload's path
} kBuilders[] = {
    {Builder::NewVersion, "createNewVersion", "POST", "/versions$"},
    {Builder::NewDocument, "createNewDocument", "POST", "/folders/LIB!77/documents$"},
    {Builder::Replace, "replace", "PUT", "/file$"},
    {Builder::Email, "upload", "POST", "/folders/LIB!77/documents$"},
};

class RestV2UploadReplies : public RestV2UploadServerTest, public testing::WithParamInterface<ReplyCase> {
protected:
    // A megabyte, so that a cut after 64 KB falls inside the file.
    const QByteArray content = QByteArray(1024 * 1024, 'r');

    // Calls the builder directly with the values its public upload method would otherwise work
    // out, and brings the three result types into one Outcome.
    Outcome run(Builder builder, RestApiVersion2& client, const QString& path)
    {
        const auto file = OpenedFile::open(path);
        // A file that did not open is passed on as null with size 0, so the failure shows in the
        // outcome and not as a crash here.
        const qint64 size = file ? file->size() : 0;
        switch (builder) {
        case Builder::NewVersion: {
            const NewVersionResult r = client.createNewVersion("LIB!1234.2", path, "LIB", "Report.docx", "Report", file,
                                                               true, "JDOE", "JDOE", {}, size, "DOC", {}, "docx");
            return {r.state, r.status, r.newVersionDocID, r.message, r.errorCode, r.errorDescription};
        }
        case Builder::NewDocument: {
            const CheckInResult r = client.createNewDocument("LIB!77", "LIB!1234.2", path, {}, true, {}, {}, "Report",
                                                             "LIB", "DOC", {}, size, file, "Report.docx");
            return {r.state, r.status, r.checkInDocID, r.message, r.errorCode, r.errorDescription};
        }
        case Builder::Replace: {
            const StatusMessageResult r = client.replace("LIB!1234.2", path, {}, false, {}, "Report", "LIB", "DOC", {},
                                                         size, file, "Report.docx");
            // StatusMessageResult has no id to copy, hence the empty one that the replace column
            // expects.
            return {r.state, r.status, {}, r.message, r.errorCode, r.errorDescription};
        }
        case Builder::Email: {
            const CheckInResult r = client.upload("LIB!77", path, {}, "Report", EmailMetaData{}, file, "LIB",
                                                  "Report.docx", "EMAIL", "EML", size);
            return {r.state, r.status, r.checkInDocID, r.message, r.errorCode, r.errorDescription};
        }
        }
        // Reached just for a value outside the enumeration, since each case above returns.
        return {};
    }

    static const Outcome& expected(const ReplyCase& row, Builder builder)
    {
        switch (builder) {
        case Builder::NewVersion:
            return row.newVersion;
        case Builder::NewDocument:
            return row.newDocument;
        case Builder::Replace:
            return row.replace;
        // Leaves the switch for the return below it, so the function ends in a return on each
        // path.
        case Builder::Email:
            break;
        }
        return row.email;
    }

    // The exact text of a parse or network error is not fixed by the table, so "{any}" asks only
    // that there is some.
    static void expectText(const QString& actual, const QString& wanted, const char* what)
    {
        if (wanted == "{any}")
            EXPECT_FALSE(actual.isEmpty()) << what;
        else
            EXPECT_EQ(actual, wanted) << what;
    }
};

TEST_P(RestV2UploadReplies, EachBuilderReadsTheReply)
{
    const ReplyCase& row = GetParam();
    // A row without the member gives -1, which means no relay and an ordinary fault on the server.
    const qint64 cutAfter = row.fault.value("close_after_bytes").toInteger(-1);
    std::unique_ptr<CorvaneTest::CuttingRelay> relay;
    if (cutAfter >= 0) {
        // The relay stands between client and server and breaks the connection itself once the
        // given number of bytes has passed.
        relay = std::make_unique<CorvaneTest::CuttingRelay>(server.port(), cutAfter);
        ASSERT_NE(relay->port(), 0);
        const QString relayed = QStringLiteral("127.0.0.1:%1").arg(relay->port());
        // The server address and the discovery's version-2 address must both name the relay.
        // Otherwise the upload would go past it, or the client would refuse a base address that is
        // not on its server.
        Global::setServerURL(relayed);
        ASSERT_TRUE(server.setSwitches(QJsonObject{{"discovery_v2_url", "https://" + relayed + "/api/v2"}}));
        // The session handed over at sign-in named the server's own address; it names the relay's now.
        LoginManager::dispose();
        // Comes after the new server address is set, because signing in hands the session over
        // with the address it has then.
        token = signIn();
    }
    for (const auto& target : kBuilders) {
        SCOPED_TRACE(target.name);
        // A name for each builder, so that a file an earlier builder moved to the Trash cannot
        // satisfy this one's check.
        const QString name = QStringLiteral("Report-%1.docx").arg(int(target.builder));
        const QString path = writeFile(homePath(name), content);
        const auto client = this->client();
        auto& v2 = dynamic_cast<RestApiVersion2&>(*client);
        ASSERT_TRUE(v2.validateParams());
        // Cleared after the client is made and validated, so the requests of that step do not
        // count and the upload alone is left to be logged.
        server.control("DELETE", "/_test/requests");
        // The previous builder's fault must go first: the one for a new document would also match
        // the e-mail's request.
        server.control("DELETE", "/_test/faults");
        if (cutAfter < 0) {
            // A copy, since the row is constant and shared by the four builders.
            QJsonObject fault = row.fault;
            fault.insert("method", QString::fromLatin1(target.method));
            fault.insert("path", target.path);
            ASSERT_TRUE(server.addFault(fault));
        }
        // The relay serves the whole loop and its count keeps growing, so each builder is measured
        // from here.
        const int cutsBefore = relay ? relay->cuts() : 0;

        const Outcome outcome = call([&] { return run(target.builder, v2, path); });

        const Outcome& wanted = expected(row, target.builder);
        EXPECT_EQ(outcome.state, wanted.state);
        EXPECT_EQ(outcome.status, wanted.status);
        EXPECT_EQ(outcome.id, wanted.id);
        EXPECT_EQ(outcome.message, wanted.message);
        expectText(outcome.errorCode, wanted.errorCode, "errorCode");
        expectText(outcome.errorDescription, wanted.errorDescription, "errorDescription");
        // Only a success with the new document's id, or a replace, lets the file go.
        const bool removed = outcome.state == Success;
        EXPECT_EQ(QFile::exists(path), !removed);
        EXPECT_EQ(inTrash(name), removed);
        if (relay) {
            EXPECT_EQ(relay->cuts() - cutsBefore, 1) << "one upload, cut once, never sent again";
            // The chopped "$" turns "/versions$" into the suffix "/versions". The connection broke
            // inside the body, so the server must not have logged an upload.
            EXPECT_TRUE(requestsTo(target.method, QString::fromLatin1(target.path).chopped(1)).isEmpty());
        } else {
            EXPECT_EQ(requests().size(), 1) << "one upload request and no other";
        }
    }
}

// One test per row, each running the four builders; the row names must stay free of blanks and
// punctuation to be valid test names.
INSTANTIATE_TEST_SUITE_P(Replies, RestV2UploadReplies, testing::ValuesIn(kReplyCases),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

}  // namespace
