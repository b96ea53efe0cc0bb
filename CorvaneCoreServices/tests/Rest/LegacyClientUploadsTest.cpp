/*
 * Checks which profile goes out when a document is uploaded as a new version. Without a caller's
 * profile the client first fetches the document's profile with a GET and then sends the POST, so
 * the tests plant the reply to that GET as a fault in the test server. The profile is then cut out
 * of the logged multipart body and compared with the merged, the built or the caller's one.
 */
#include "LegacyClientTestSupport.h"

#include "Session/ApiHelper.h"

#include <QJsonDocument>

using namespace LegacyClientTestSupport;

namespace {

// The slash has to reach the server as %2F, as kTarget shows. Left as it is, it would split the id
// into two path segments.
const QString kId = QStringLiteral("LIB!12/34.1");
const QString kTarget = QStringLiteral("/api/v1/documents/LIB!12%2F34.1");
const QByteArray kFile = QByteArrayLiteral("new version");

class LegacyClientNewVersion : public LegacyServerTest {
protected:
    // Uploads kFile as a new version of kId with the caller's profile.
    Delivery upload(const DocumentProfile& docProfile = {})
    {
        // The completion writes into this local object, which works because the operation waits
        // for its completion before it returns.
        Delivery delivery;
        client().UploadDocumentAsNewVersion(kId, "tok", "/x/v.docx", "LIB", "v.docx", "Version 2", kFile, "AUTH",
                                            "OPER", kFile.size(), "DOC", "WORDX", "docx", "", docProfile,
                                            delivery.completion());
        return delivery;
    }

    // The profile that the upload request carried, checked to be the whole body.
    QJsonObject sentProfile(const QJsonObject& entry)
    {
        // The header names were put in lower case by headersOf, so the lookup must use lower case
        // too.
        const QString contentType = headersOf(entry).value("content-type");
        const QString boundary = contentType.section(QStringLiteral("boundary="), 1);
        const QByteArray body = bodyOf(entry);
        // The profile is the first part of the body: it starts after the blank line that closes
        // that part's headers and ends before the next boundary.
        const qsizetype start = body.indexOf("\r\n\r\n") + 4;
        const qsizetype end = body.indexOf("\r\n--" + boundary.toUtf8(), start);
        const QByteArray profileJson = body.mid(start, end - start);
        // Builds the body anew from the extracted profile and compares all of it, so a wrong file
        // part, file name or extra part fails here. As an EXPECT it still lets the profile be
        // returned for the caller's comparison.
        EXPECT_EQ(body, ApiHelper().createBody({}, boundary, profileJson, kFile, "v.docx"));
        return QJsonDocument::fromJson(profileJson).object();
    }

    // The profile the client makes from the arguments of upload() alone. The values must follow
    // that call, and the size is the 11 bytes of kFile.
    static QJsonObject builtProfile()
    {
        return {{"doc_profile", QJsonObject{{"database", "LIB"},
                                            {"name", "Version 2"},
                                            {"author", "AUTH"},
                                            {"operator", "OPER"},
                                            {"class", "DOC"},
                                            {"type", "WORDX"},
                                            {"default_security", "private"},
                                            {"size", kFile.size()},
                                            {"application", Global::ApplicationName()}}}};
    }
};

TEST_F(LegacyClientNewVersion, TakesTheServersProfileWithThisVersionsEntriesSet)
{
    // The entries cover each outcome of the merge: author and custom3 stay, name changes from "old
    // name" to "Version 2" and size from 1 to 11. Entries the server lacks, such as extension, are
    // added, but the operator and author passed to upload() are not used.
    const QJsonObject data{{"author", "SERVER-AUTHOR"}, {"name", "old name"}, {"custom3", "kept"}, {"size", 1}};
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api/v1/documents/"}, {"times", 1}, {"status", 200},
                                 {"body", QString(QJsonDocument(QJsonObject{{"data", data}}).toJson())}}));

    const Delivery delivery = upload();

    EXPECT_EQ(delivery.calls, 1);
    const QList<QJsonObject> sent = requests();
    // Has to stop the test on a mismatch, because the entries are indexed below.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("method").toString(), "GET");
    EXPECT_EQ(sent[0].value("target").toString(), kTarget);
    EXPECT_EQ(sent[1].value("method").toString(), "POST");
    EXPECT_EQ(sent[1].value("target").toString(), kTarget + "/versions");
    const QJsonObject expected{{"doc_profile", QJsonObject{{"author", "SERVER-AUTHOR"},
                                                           {"custom3", "kept"},
                                                           {"size", kFile.size()},
                                                           {"name", "Version 2"},
                                                           {"application", Global::ApplicationName()},
                                                           {"class", "DOC"},
                                                           {"type", "WORDX"},
                                                           {"extension", "docx"}}}};
    EXPECT_EQ(sentProfile(sent[1]), expected);
}

TEST_F(LegacyClientNewVersion, KeepsTheBuiltProfileWhenTheServerGivesNoUsableOne)
{
    // In the third reply the data would be usable, but the number in "total" beside it makes the
    // client drop the whole reply, so the name "x" must not show up.
    const struct {
        const char* name;
        int status;
        QString body;
    } replies[] = {
        {"not found", 404, R"({"error":{"code":"E404"}})"},
        {"empty data", 200, R"({"data":{}})"},
        {"a member that is no object", 200, R"({"data":{"name":"x"},"total":1})"},
        {"no JSON", 200, "<html>"},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.name);
        // The fault serves one request, so each round's GET uses up its own reply and leaves none
        // for the next round.
        ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "^/api/v1/documents/"}, {"times", 1},
                                     {"status", reply.status}, {"body", reply.body}}));
        const qsizetype before = requests().size();
        EXPECT_EQ(upload().calls, 1);
        const QList<QJsonObject> sent = requests();
        // The log grows over the rounds, with two requests for each: the GET that fails to help
        // and the POST, which is the last entry.
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sentProfile(sent.last()), builtProfile());
    }
}

// A caller's profile is sent nearly as given: the name stays "Mine" and not "Version 2", and other
// sections are untouched. Only size is set and is_declared forced to false, in a doc_profile that
// is created if the caller has none.
TEST_F(LegacyClientNewVersion, ACallersProfileGetsTheSizeAndIsDeclaredInItsDocProfile)
{
    const struct {
        const char* name;
        DocumentProfile docProfile;
        QJsonObject expected;
    } cases[] = {
        {"with doc_profile",
         {{"doc_profile", QJsonObject{{"name", "Mine"}, {"is_declared", true}}}, {"other", QJsonObject{{"x", 1}}}},
         {{"doc_profile", QJsonObject{{"name", "Mine"}, {"is_declared", false}, {"size", kFile.size()}}},
          {"other", QJsonObject{{"x", 1}}}}},
        {"without doc_profile",
         {{"other", QJsonObject{{"x", 1}}}},
         {{"doc_profile", QJsonObject{{"is_declared", false}, {"size", kFile.size()}}},
          {"other", QJsonObject{{"x", 1}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = requests().size();
        EXPECT_EQ(upload(c.docProfile).calls, 1);
        const QList<QJsonObject> sent = requests();
        ASSERT_EQ(sent.size(), before + 1) << "no profile is fetched for a caller's profile";
        EXPECT_EQ(sentProfile(sent.last()), c.expected);
    }
}

}  // namespace
