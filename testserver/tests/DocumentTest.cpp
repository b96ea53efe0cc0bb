/*
 * Tests the document, email, folder and user routes as a signed-in user sees them. Many requests
 * send the token as a cookie through one helper, while others pass it to the client directly. The
 * expected names, sizes and ids come from the data set the server starts with, so a change there
 * has to be followed here. Tests that need more than the data set holds add versions, switches or
 * a fault through the server's control functions before they ask.
 */
#include "ServerTest.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {

class DocumentTest : public JaneSignedInTest {
protected:
    // The cookie form of the token that the download routes use.
    HttpResponse getWithCookie(const QString& path)
    {
        // The token goes out in both cookie headers at once;
        // AcceptsTheTokenInEachFormTheClientsUse tries each form alone.
        return client.send("GET", path, {"Set-Cookie: X-Auth-Token=" + jane.toUtf8() + ";",
                                         "Cookie: X-Auth-Token=" + jane.toUtf8()});
    }
};

struct DownloadCase {
    const char* id;
    const char* bytes;
};

// GoogleTest finds this by its name and argument type and prints the id in messages; without it
// the raw bytes of the struct would be shown.
void PrintTo(const DownloadCase& download, std::ostream* out) { *out << download.id; }

// Joins the signed-in fixture with a parameter, so the test body runs once for each id and the
// bytes expected for it.
class DownloadTest : public DocumentTest, public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadTest, GivesTheBytesOfTheVersionAskedFor)
{
    const HttpResponse reply = getWithCookie(libraryPath(QString("/documents/%1/download").arg(GetParam().id)));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, GetParam().bytes);
    EXPECT_EQ(reply.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"Report.docx\"");
}

// The id without a version number stands for the newest version, so "LIB!1234" gives the same
// bytes as "LIB!1234.2". Test names may hold only letters, digits and underscores, so the last
// argument turns "LIB!1234.1" into "LIB_1234_1".
INSTANTIATE_TEST_SUITE_P(Versions, DownloadTest,
                         testing::Values(DownloadCase{"LIB!1234.1", "Report version 1\n"},
                                         DownloadCase{"LIB!1234.2", "Report version 2\n"},
                                         DownloadCase{"LIB!1234", "Report version 2\n"}),
                         [](const auto& info) { return QString(info.param.id).replace('!', '_').replace('.', '_').toStdString(); });

TEST_F(DocumentTest, AcceptsTheTokenInEachFormTheClientsUse)
{
    const QString path = libraryPath("/users/me");
    const QByteArray value = jane.toUtf8();
    EXPECT_EQ(client.send("GET", path, {"X-Auth-Token: " + value}).status, 200);
    // Set-Cookie is normally a header of replies, but the server also takes the token from it in a
    // request.
    EXPECT_EQ(client.send("GET", path, {"Set-Cookie: X-Auth-Token=" + value + ";"}).status, 200);
    // Another cookie stands in front, so the token has to be found by its name and not by its
    // place.
    EXPECT_EQ(client.send("GET", path, {"Cookie: theme=dark; X-Auth-Token=" + value}).status, 200);
    EXPECT_EQ(client.send("GET", path, {"X-Auth-Token: "}).status, 401);
    EXPECT_EQ(client.send("GET", path, {"X-Auth-Token: not-a-token"}).status, 401);
}

// The same download is asked for under each switch value, so only the header can differ. "utf8"
// sends the plain and the extended file name, "utf8-only" just the extended one, and "none" leaves
// the header out.
TEST_F(DocumentTest, DispositionSwitchChangesTheHeader)
{
    const QString path = libraryPath("/documents/LIB!1234.1/download");
    ASSERT_TRUE(server.setSwitches({{"disposition", "utf8"}}));
    EXPECT_EQ(getWithCookie(path).header("Content-Disposition"),
              "attachment; filename=\"Report.docx\"; filename*=utf-8''Report.docx");
    ASSERT_TRUE(server.setSwitches({{"disposition", "utf8-only"}}));
    EXPECT_EQ(getWithCookie(path).header("Content-Disposition"), "attachment; filename*=utf-8''Report.docx");
    ASSERT_TRUE(server.setSwitches({{"disposition", "none"}}));
    EXPECT_FALSE(getWithCookie(path).hasHeader("Content-Disposition"));
}

TEST_F(DocumentTest, ProfileHasTheMembersTheClientsRead)
{
    const QJsonObject data = getWithCookie(libraryPath("/documents/LIB!1234.2")).json().value("data").toObject();
    EXPECT_EQ(data.value("name").toString(), "Report");
    EXPECT_EQ(data.value("extension").toString(), "docx");
    // 17 is the length of "Report version 2\n" with its newline, the same bytes the download test
    // expects.
    EXPECT_EQ(data.value("size").toInt(), 17);
    EXPECT_EQ(data.value("edit_date").toString(), "2023-05-02T11:30:00+0000");
    EXPECT_EQ(data.value("custom1").toString(), "SMITH");
    EXPECT_EQ(data.value("class").toString(), "DOC");
    EXPECT_EQ(data.value("document_number").toInt(), 1234);
    // A missing member reads as undefined, which is neither a bool nor a string, so these loops
    // check that each member is there as well as its type.
    for (const char* flag : {"is_checked_out", "in_use", "is_in_use"})
        EXPECT_TRUE(data.value(flag).isBool()) << flag;
    for (const char* text : {"access", "operator", "author", "in_use_by", "in_use_by_description"})
        EXPECT_TRUE(data.value(text).isString()) << text;
}

TEST_F(DocumentTest, SmallReadRoutesAnswerFromTheDataSet)
{
    // The question names version 1 and the answer version 2: the version in the address only leads
    // to the document.
    EXPECT_EQ(client.get(libraryPath("/documents/LIB!1234.1/versions/latest"), jane).json().value("data").toObject(),
              (QJsonObject{{"id", "LIB!1234.2"}}));
    EXPECT_EQ(client.get(libraryPath("/documents/LIB!4800.1/security"), jane).json().value("data").toObject(),
              (QJsonObject{{"access_level", "read"}}));
    EXPECT_EQ(client.get(libraryPath("/documents/LIB!4800.1/operations"), jane).json().value("data").toObject(),
              (QJsonObject{{"create_new_version", false}, {"unlock", false}}));
    EXPECT_EQ(client.get(libraryPath("/folders/LIB!79/operations"), jane).json().value("data").toObject(),
              (QJsonObject{{"add_content", false}}));
    EXPECT_EQ(client.get(libraryPath("/folders/LIB!78"), jane).json().value("data").toObject(),
              (QJsonObject{{"name", "Correspondence"}, {"workspace_name", "Smith"}, {"database", "LIB"}}));
    EXPECT_EQ(client.get("/api/v2/customers/42/libraries", jane).json().value("data").toArray(),
              (QJsonArray{QJsonObject{{"id", "LIB"}}, QJsonObject{{"id", "ARCHIVE"}}}));
    EXPECT_EQ(getWithCookie(libraryPath("/users/RROE")).json().value("data").toObject().value("full_name").toString(),
              "Richard Roe");

    // The answer is a list of paths, each a list that runs from the workspace down to the folder
    // holding the document. This document has one path, which ends in folder LIB!78.
    const QJsonArray path = getWithCookie(libraryPath("/documents/LIB!4711.1/path")).json().value("data").toArray();
    ASSERT_EQ(path.size(), 1);
    EXPECT_EQ(path[0].toArray().last().toObject().value("id").toString(), "LIB!78");
    EXPECT_EQ(path[0].toArray().first().toObject().value("wstype").toString(), "workspace");
}

TEST_F(DocumentTest, EmailAttachmentsAndSettingsFile)
{
    const QJsonObject email = getWithCookie(libraryPath("/email/LIB!5001.1")).json().value("data").toObject();
    EXPECT_EQ(email.value("attachments").toArray(), (QJsonArray{QJsonObject{{"id", "1"}, {"name", "scan.pdf"}}}));
    // The 1 in this address is the attachment id from the list just read.
    const HttpResponse attachment = getWithCookie(libraryPath("/email/LIB!5001.1/attachments/1/download"));
    EXPECT_EQ(attachment.body, "%PDF-1.4 scanned letter\n");
    EXPECT_EQ(attachment.header("Content-Disposition"), "attachment; filename=\"scan.pdf\"");

    const HttpResponse settings = getWithCookie(
        "/api/v2/customers/42/settings/0b15a755-1d09-46cb-b4aa-ad5311362197/office.config.com.corvane.configuration/file");
    EXPECT_EQ(settings.status, 200);
    EXPECT_TRUE(settings.body.startsWith("<?xml"));
    EXPECT_TRUE(settings.header("Content-Disposition").contains("filename="));
}

TEST_F(DocumentTest, GeneratedVersionsAreToldByTheirSizeAndHash)
{
    // The data set holds two versions of this document, so the generated ones become 3 and 4. One
    // is small and the other is one byte over a mebibyte, because the two are listed differently
    // below.
    const QJsonObject small = server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", 1000}});
    const QJsonObject big = server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", 1024 * 1024 + 1}});
    EXPECT_EQ(small.value("data").toObject().value("id"), "LIB!1234.3");
    EXPECT_EQ(big.value("data").toObject().value("id"), "LIB!1234.4");

    const HttpResponse download = getWithCookie(libraryPath("/documents/LIB!1234.4/download"));
    ASSERT_EQ(download.body.size(), 1024 * 1024 + 1);
    // The hash is taken over the bytes that arrived and compared with the one given when the
    // version was made, so the test needs no copy of the content.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex()),
              big.value("data").toObject().value("sha256").toString());
    // The same size gives the same bytes, so a test can rebuild what it expects.
    const HttpResponse again = getWithCookie(libraryPath("/documents/LIB!1234.3/download"));
    // A second document gets a version of the same size; equal bytes show that the content depends
    // on the size and not on the document.
    server.control("POST", "/_test/documents/LIB!4711/versions", {{"size", 1000}});
    EXPECT_EQ(getWithCookie(libraryPath("/documents/LIB!4711.2/download")).body, again.body);

    const QJsonArray versions =
        server.control("GET", "/_test/documents/LIB!1234").value("data").toObject().value("versions").toArray();
    // Two versions from the data set and two generated ones, in the order they were made: index 2
    // is the one of 1000 bytes, index 3 the big one. The small one is listed with its content, the
    // big one without it, so its hash has to stand for it.
    ASSERT_EQ(versions.size(), 4);
    EXPECT_EQ(versions[2].toObject().value("size"), 1000);
    EXPECT_TRUE(versions[2].toObject().contains("content_base64"));
    EXPECT_EQ(versions[3].toObject().value("sha256"), big.value("data").toObject().value("sha256"));
    EXPECT_FALSE(versions[3].toObject().contains("content_base64"));
    EXPECT_EQ(server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", "many"}})
                  .value("error").toObject().value("code"), "E400");
}

TEST_F(DocumentTest, ATruncatedReplyAnnouncesMoreThanItSends)
{
    // The path of a fault is a pattern, and this one ends in "/download$", so the profile request
    // at the end of the test does not match it. Of the 17 bytes of version 2 only the first five,
    // "Repor", are sent.
    ASSERT_TRUE(server.addFault({{"path", "/download$"}, {"truncate_after_bytes", 5}}));
    const HttpResponse cut = getWithCookie(libraryPath("/documents/LIB!1234.2/download"));
    EXPECT_EQ(cut.status, 0);  // curl reports the short body as a transport failure
    EXPECT_EQ(cut.body, "Repor");
    EXPECT_EQ(getWithCookie(libraryPath("/documents/LIB!1234.2")).status, 200);
}

TEST_F(DocumentTest, UnknownThingsGiveNotFoundWithJsonError)
{
    // Among these are a version 7 of a document that has two, a number that exists in LIB but is
    // asked for in ARCHIVE, and customer 7 where the data set has 42. Each must give an error
    // object and not just the status, because the loop checks both.
    for (const QString& path : {libraryPath("/documents/LIB!9999.1"), libraryPath("/documents/LIB!1234.7/download"),
                                libraryPath("/documents/ARCHIVE!1234.1"), libraryPath("/documents/x", ""),
                                QString("/api/v2/customers/7/libraries/LIB/users/me"), libraryPath("/folders/LIB!5")}) {
        const HttpResponse reply = client.get(path, jane);
        EXPECT_EQ(reply.status, 404) << path.toStdString();
        EXPECT_TRUE(reply.json().value("error").isObject()) << path.toStdString();
    }
}

}  // namespace
