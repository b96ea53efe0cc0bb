/*
 * Uploads new versions, new documents and replacement files as multipart bodies over the v2
 * routes. Each result is checked in the reply, and where it matters also in the document state
 * from the server's control route or in a later client read. Expected ids and texts are literal
 * and rest on the starting data, in which LIB!1234 has two versions. Steps within a test build on
 * each other, so their order matters.
 */
#include "ServerTest.h"

#include <QJsonArray>

namespace {

class UploadTest : public JaneSignedInTest {
protected:
    // The path starts after the library part, for example "/documents/LIB!1234.1/file". The token
    // is a parameter so that a test can upload as another user.
    HttpResponse upload(const QByteArray& method, const QString& path, const QJsonObject& profile,
                        const QString& fileName, const QByteArray& bytes, const QString& token)
    {
        return sendUpload(method, libraryPath(path), profile, fileName, bytes, token);
    }

    // Takes an id without a version: LIB!1234 is the document with its list of versions,
    // LIB!1234.2 just one of them. No user token is passed, so the check does not depend on who is
    // signed in.
    QJsonObject state(const QString& id) { return server.control("GET", "/_test/documents/" + id).value("data").toObject(); }

};

// Bytes with line ends and a boundary-like line, so a parser that trims or splits too eagerly shows.
const char kRawBytes[] = "PK\x03\x04\r\n--not-the-boundary\r\n\x00\xff tail\r\n";
// The length comes from sizeof because the bytes contain a zero, where a string constructor would
// stop. The minus one drops the terminator that the literal adds.
const QByteArray kBytes(kRawBytes, sizeof(kRawBytes) - 1);

TEST_F(UploadTest, NewVersionAddsVersionNPlusOneWithTheBytesSent)
{
    const QJsonObject profile{{"name", "Report"}, {"author", "JDOE"}, {"operator", "JDOE"}, {"class", "DOC"},
                              {"extension", "docx"}, {"size", kBytes.size()}, {"custom2", "0003"},
                              {"file_edit_date", "2024-03-05T14:07:09+01:00"}};
    // The file name differs from the profile's name on purpose of the request: the document is
    // chosen by the id in the path.
    const HttpResponse reply = upload("POST", "/documents/LIB!1234.2/versions", profile, ".corvCopy_Report.docx", kBytes, jane);
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    EXPECT_EQ(reply.json().value("data").toObject().value("id").toString(), "LIB!1234.3");

    // The array counts from zero, so versions[2] is the new version 3, and versions[1] shows that
    // version 2 kept its bytes.
    const QJsonArray versions = state("LIB!1234").value("versions").toArray();
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(QByteArray::fromBase64(versions[2].toObject().value("content_base64").toString().toLatin1()), kBytes);
    EXPECT_EQ(QByteArray::fromBase64(versions[1].toObject().value("content_base64").toString().toLatin1()), "Report version 2\n");
    // Text reads as it is; bytes that are no text only in base64.
    EXPECT_EQ(versions[1].toObject().value("content").toString(), "Report version 2\n");
    EXPECT_FALSE(versions[2].toObject().contains("content"));

    // This download carries the token in a cookie, while the profile read below uses the
    // X-Auth-Token header.
    const HttpResponse download = client.send("GET", libraryPath("/documents/LIB!1234.3/download"),
                                              {"Cookie: X-Auth-Token=" + jane.toUtf8()});
    EXPECT_EQ(download.body, kBytes);
    const QJsonObject data = client.get(libraryPath("/documents/LIB!1234.3"), jane).json().value("data").toObject();
    EXPECT_EQ(data.value("custom2").toString(), "0003");
    // The uploaded profile has no custom1, yet the new version must still show SMITH, whereas
    // custom2 was sent.
    EXPECT_EQ(data.value("custom1").toString(), "SMITH");
    EXPECT_EQ(data.value("size").toInt(), kBytes.size());
}

TEST_F(UploadTest, NewDocumentInFolderAnswersCreated)
{
    const QJsonObject profile{{"name", "Memo"}, {"extension", "txt"}, {"size", 5}, {"class", "DOC"}};
    const HttpResponse reply = upload("POST", "/folders/LIB!78/documents", profile, "Memo.txt", "memo\n", jane);
    ASSERT_EQ(reply.status, 201);
    const QString id = reply.json().value("data").toObject().value("id").toString();
    // The literal number holds only if no other document was created before this one in the test.
    EXPECT_EQ(id, "LIB!5002.1");
    const QJsonObject created = state("LIB!5002");
    EXPECT_EQ(created.value("folder").toString(), "LIB!78");
    EXPECT_EQ(created.value("versions").toArray().size(), 1);
    // The profile names no author; JDOE is the user whose token made the upload.
    EXPECT_EQ(client.get(libraryPath("/documents/" + id), jane).json().value("data").toObject().value("author").toString(), "JDOE");

    // Token, profile and bytes are the same as above, so the refusal comes from the folder.
    EXPECT_EQ(upload("POST", "/folders/LIB!79/documents", profile, "Memo.txt", "memo\n", jane).status, 403);
}

TEST_F(UploadTest, ReplaceChangesTheBytesOfThatVersion)
{
    const QJsonObject profile{{"name", "Report"}, {"extension", "docx"}, {"size", 4}};
    const HttpResponse reply = upload("PUT", "/documents/LIB!1234.1/file", profile, "Report.docx", "new!", jane);
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json().value("data").isObject());
    const QJsonArray versions = state("LIB!1234").value("versions").toArray();
    // A replace leaves the count at two, where a POST to the versions route would have made it
    // three.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(QByteArray::fromBase64(versions[0].toObject().value("content_base64").toString().toLatin1()), "new!");

    // A reset goes back to the data set's bytes.
    server.control("POST", "/_test/reset");
    const QJsonArray reset = state("LIB!1234").value("versions").toArray();
    EXPECT_EQ(QByteArray::fromBase64(reset[0].toObject().value("content_base64").toString().toLatin1()),
              "Report version 1\n");
}

TEST_F(UploadTest, TheHoldersReplaceChecksTheDocumentBackIn)
{
    // Sets both holders directly through the control route, so the test needs no check-out or lock
    // request first.
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}, {"locked_by", "JDOE"}});
    const QJsonObject profile{{"name", "Report"}, {"extension", "docx"}, {"size", 4}};
    ASSERT_EQ(upload("PUT", "/documents/LIB!1234.2/file", profile, "Report.docx", "new!", jane).status, 200);
    const QJsonObject after = state("LIB!1234");
    EXPECT_EQ(after.value("checked_out_by").toString(), "");
    EXPECT_EQ(after.value("locked_by").toString(), "");
    EXPECT_FALSE(client.get(libraryPath("/documents/LIB!1234.2"), jane).json().value("data").toObject()
                     .value("is_checked_out").toBool());
}

TEST_F(UploadTest, TheLockHoldersReplaceEndsTheLockAndTheCheckOut)
{
    // Asks the server again on each call, so the same lambda serves before and after the replace.
    const auto isCheckedOut = [&] {
        return client.get(libraryPath("/documents/LIB!1234.2"), jane).json().value("data").toObject()
            .value("is_checked_out").toBool();
    };
    const auto lock = [&](const QString& token) {
        return client.send("POST", libraryPath("/documents/LIB!1234.2/lock"), {"X-Auth-Token: " + token.toUtf8()}, "{}");
    };
    const QJsonObject profile{{"name", "Report"}, {"extension", "docx"}, {"size", 4}};
    const QString richard = signInRichard();
    ASSERT_EQ(lock(jane).status, 200);
    // Only a lock was taken, yet the document must also count as checked out.
    EXPECT_TRUE(isCheckedOut());
    // Richard's attempt has to come before Jane's, whose replace ends the lock. The next line
    // shows that his refusal left her lock in place.
    EXPECT_EQ(upload("PUT", "/documents/LIB!1234.2/file", profile, "Report.docx", "new!", richard).status, 403);
    EXPECT_EQ(state("LIB!1234").value("locked_by").toString(), "JDOE");

    ASSERT_EQ(upload("PUT", "/documents/LIB!1234.2/file", profile, "Report.docx", "new!", jane).status, 200);
    EXPECT_EQ(state("LIB!1234").value("locked_by").toString(), "");
    EXPECT_FALSE(isCheckedOut());
    // Another user can take the lock now, which proves it is really released and not just hidden
    // in the state.
    EXPECT_EQ(lock(richard).status, 200);
}

TEST_F(UploadTest, RefusesUploadsThatMayNotHappen)
{
    const QJsonObject profile{{"name", "x"}, {"extension", "docx"}, {"size", 1}};
    const QString richard = signInRichard();
    // Richard's check-out makes the next two lines differ: the same upload gives 403 for Jane and
    // 201 for him.
    ASSERT_EQ(client.send("POST", libraryPath("/documents/LIB!4711.1/checkout"), {"X-Auth-Token: " + richard.toUtf8()}, "{}").status, 200);
    EXPECT_EQ(upload("POST", "/documents/LIB!4711.1/versions", profile, "x.docx", "x", jane).status, 403);
    EXPECT_EQ(upload("POST", "/documents/LIB!4711.1/versions", profile, "x.docx", "x", richard).status, 201);
    // Nobody checked this document out here; the refusal comes from Jane's rights on it.
    EXPECT_EQ(upload("POST", "/documents/LIB!4800.1/versions", profile, "x.docx", "x", jane).status, 403);
    EXPECT_EQ(upload("POST", "/documents/LIB!1234.1/versions", profile, "x.docx", "x", "stale").status, 401);
    // The token is valid here, so the 400 is about the body, which is JSON where a multipart
    // upload is expected.
    EXPECT_EQ(client.send("POST", libraryPath("/documents/LIB!1234.1/versions"),
                          {"X-Auth-Token: " + jane.toUtf8(), "Content-Type: application/json"}, "{}").status, 400);
}

}  // namespace
