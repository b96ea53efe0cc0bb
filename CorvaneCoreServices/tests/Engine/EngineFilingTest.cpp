/*
 * Files exported e-mails and attachments through the engine into a folder, or as new versions of a
 * document, on a scripted server that can refuse a request. The fixture builds metadata in the
 * mail client's format, cuts it into tokens and reads the sent profile back out of the recorded
 * upload. The tests then compare four views of one run: the engine's result, the notices, the
 * server's contents and the export files on disk. Exports are expected to disappear only once the
 * server has taken them, and a run must not revoke the user's session.
 */
#include "EngineSaveFixture.h"

#include <QJsonDocument>

using namespace EngineSaveFixture;

namespace {

const QString kFolder = "LIB!78";

QString repeated(char c, int count) { return QString(count, QLatin1Char(c)); }

// A filing window's engine: the mail client's exports lie in a folder of their own.
class EngineFiling : public EngineSaveTest {
protected:
    // One e-mail as the mail client's metadata writes it, headers separated by carriage returns.
    static QString emailToken(const QString& subject, const QString& from, const QString& emlPath,
                              const QString& hasAttachment = "N")
    {
        return "{subject=" + subject + ";from=" + from + ";to=Jane Doe <jdoe@example.invalid>;hasattachment=" +
               hasAttachment + ";receivedDate=2024-02-01T08:11:00Z;sentDate=2024-02-01T08:10:00Z" +
               ";mailHeaders=\rMessage-ID: <" + subject.left(8) + "@example.invalid>\r" +
               "Content-Type: text/plain; charset=utf-8\r;emailfilePath=" + emlPath;
    }

    // The tokens of a metadata file, cut where the window cuts them.
    static QStringList tokensOf(const QStringList& records)
    {
        // Two records "{a" and "{b" become "{a;}{b;}" and are cut back to "{a" and "{b". Each
        // token therefore keeps its opening brace but loses its end mark, and the empty piece
        // after the last mark is dropped.
        return (records.join(";}") + ";}").split(";}", Qt::SkipEmptyParts);
    }

    // The "doc_profile" of an upload's first part.
    static QJsonObject profileSent(const QJsonObject& upload)
    {
        // Searches backwards from the key to the brace that opens the JSON object, then forwards
        // to the next multipart boundary. This holds only while no other brace stands between that
        // opening brace and the key.
        const QString body = upload.value("body").toString();
        const qsizetype start = body.lastIndexOf('{', body.indexOf("\"doc_profile\""));
        const qsizetype end = body.indexOf("\r\n--", start);
        return QJsonDocument::fromJson(body.mid(start, end - start).toUtf8()).object().value("doc_profile").toObject();
    }

    QStringList revocations() const { return pathsOfRequests().filter("revoke"); }

    // In a failed run's list the id "0" marks a file that did not become a document.
    FilingEntry filed(const QString& name, const QString& id) const
    {
        return {{"attachmentName", name}, {"DocumentID", id}};
    }
};

TEST_F(EngineFiling, ThreeEmailsWithTheSecondMissingFileTwoAndKeepTheSession)
{
    const QString first = exported("first.eml", "Subject: First\r\n\r\none\r\n");
    // Only the path is made up here and no file is written, so the second e-mail fails while its
    // neighbours can be filed.
    const QString missing = home() + "/handed-over/exports/second.eml";
    const QString third = exported("third.eml", "Subject: Third\r\n\r\nthree\r\n");
    const QStringList tokens = tokensOf({emailToken("First mail", "Richard Roe", first),
                                         emailToken("Second mail", "Richard Roe", missing),
                                         emailToken("Third mail", "Richard Roe", third)});

    const EmailFilingResult result = call([&] { return engine.processTokensForSaveEML(tokens, "", kFolder); });

    // One failure makes the whole status false although two e-mails were filed. The documents list
    // then names only the failure, and the successes are found in successEmailMetaData and
    // successDocumentsDic.
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.documents, QList<FilingEntry>{filed("Second mail", "0")});
    ASSERT_EQ(result.successEmailMetaData.size(), 2);
    EXPECT_EQ(result.successEmailMetaData.at(1).Subject, "Third mail");
    EXPECT_EQ(result.successEmailMetaData.at(0).MsgID, "First ma@example.invalid");
    EXPECT_EQ(notices().filter("Successfully saved 2 email(s)|").size(), 1) << notices().join("\n").toStdString();
    const QList<QJsonObject> uploads = uploadsInto(kFolder);
    ASSERT_EQ(uploads.size(), 2);
    for (const QJsonObject& upload : uploads) {
        // Pins the number of profile fields an e-mail sends; a field added to or dropped from the
        // upload has to be matched here.
        EXPECT_EQ(profileSent(upload).size(), 17);
        // The token may travel in its own header or in a cookie. With neither present the text is
        // empty, and the check below reports the missing token.
        const QString carried = header(upload, "X-Auth-Token").value_or(header(upload, "Cookie").value_or(""));
        EXPECT_TRUE(carried.contains(token)) << carried.toStdString();
    }
    ASSERT_EQ(engine.successDocumentsDic.size(), 2);
    // The recorded id ends in a version after a dot, while versionContent takes the document and
    // the version separately, so "LIB!5.1" would be cut to "LIB!5".
    const QString firstId = engine.successDocumentsDic.at(0).value("DocumentID").section('.', 0, 0);
    EXPECT_EQ(versionContent(firstId, 1), "Subject: First\r\n\r\none\r\n");
    EXPECT_TRUE(onServer(firstId).value("versions").toArray().at(0).toObject().value("profile").toObject()
                    .value("msg_id").toString() == "First ma@example.invalid");
    // The session stays the user's for the other programs of the suite.
    EXPECT_TRUE(revocations().isEmpty());
    EXPECT_EQ(statusOfAnotherProgramsRequest(), 200);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST_F(EngineFiling, TokenValuesReachTheServerWholeOrCutAsTheFieldSays)
{
    // Both texts exceed the 96 characters that the sender field keeps: the subject must arrive
    // with all 120, the sender cut to 96.
    const QString longSubject = repeated('s', 120);
    const QString longFrom = repeated('f', 120);
    // The equals signs in the subject and the file name show that a value may contain the
    // character that separates it from its key. The last two e-mails differ in the case of their
    // attachment flag: "Y" means true, "y" does not.
    const QStringList tokens = tokensOf({emailToken("Re: a=b", "x", exported("mail=1.eml")),
                                         emailToken(longSubject, longFrom, exported("long.eml"), "Y"),
                                         emailToken("Lower", "x", exported("lower.eml"), "y")});

    const EmailFilingResult result = call([&] { return engine.processTokensForSaveEML(tokens, "", kFolder); });

    ASSERT_TRUE(result.status);
    const QList<QJsonObject> uploads = uploadsInto(kFolder);
    ASSERT_EQ(uploads.size(), 3);
    const struct {
        QString name;
        QString from;
        bool hasAttachment;
    } expected[] = {{"Re: a=b", "x", false}, {longSubject, repeated('f', 96), true}, {"Lower", "x", false}};
    // Compares by position, so the uploads must also arrive in the order of the tokens.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject profile = profileSent(uploads.at(i));
        EXPECT_EQ(profile.value("name").toString(), expected[i].name);
        EXPECT_EQ(profile.value("custom13").toString(), expected[i].from);
        EXPECT_EQ(profile.value("has_attachment").toBool(), expected[i].hasAttachment);
    }
}

TEST_F(EngineFiling, TheMessageIdComesFromTheLastHeaderAfterACarriageReturn)
{
    // The name has to follow a carriage return directly. With "\r\n" a line feed stands in
    // between, so nothing matches and the id is empty. A missing closing bracket or empty brackets
    // also give an empty id, while "Message-id" is accepted as a spelling and the last of several
    // headers wins.
    const struct {
        const char* name;
        QString headers;
        QString id;
    } cases[] = {
        {"Once", "From: a\rMessage-ID: <one@x>\rTo: b", "one@x"},
        {"TwiceTheLastWins", "\rMessage-ID: <first@x>\rMessage-ID: <last@x>\r", "last@x"},
        {"OtherSpelling", "\rMessage-id: <lower@x>", "lower@x"},
        {"CarriageReturnsAndLineFeeds", "From: a\r\nMessage-ID: <crlf@x>\r\n", ""},
        {"NoClosingBracket", "\rMessage-ID: <open@x", ""},
        {"EmptyBrackets", "\rMessage-ID: <>", ""},
        {"NothingAfterTheName", "From: a\rMessage-ID:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.getMessageIDfromHeader(c.headers).toStdString(), c.id.toStdString());
    }
}

TEST_F(EngineFiling, OneAttachmentIsNotifiedByItsOwnNameSeveralByTheirCount)
{
    // Everything up to and including "_corv_" is dropped from the name: the notice says
    // "Report.pdf", and the profile name also loses the extension and becomes "Report".
    const QString single = exported("x_corv_Report.pdf", "%PDF-1.4 report\n");

    const FilesFilingResult one = call([&] { return engine.processfiles({single}, "", kFolder, {}); });

    ASSERT_TRUE(one.status);
    ASSERT_EQ(one.successDocuments.size(), 1);
    EXPECT_EQ(notices().filter("Report.pdf|Successfully saved as new document").size(), 1)
        << notices().join("\n").toStdString();
    EXPECT_EQ(profileSent(uploadsInto(kFolder).first()).value("name").toString(), "Report");
    EXPECT_FALSE(QFileInfo::exists(single));

    token = signIn();
    const FilesFilingResult two = call([&] {
        return engine.processfiles({exported("a_corv_One.pdf"), exported("b_corv_Two.pdf")}, "", kFolder, {});
    });

    ASSERT_TRUE(two.status);
    EXPECT_EQ(two.successDocuments.size(), 2);
    EXPECT_EQ(notices().filter("Successfully saved 2 attachment(s)|").size(), 1) << notices().join("\n").toStdString();
    EXPECT_TRUE(revocations().isEmpty());
}

TEST_F(EngineFiling, AMixedRunReportsItsFailuresAndCountsOnlyItsOwnSuccesses)
{
    const QString missing = home() + "/handed-over/exports/gone.pdf";
    // Three attachments in two tokens: the first token repeats its key, and the second has an
    // unrelated key in front. The brace before the first key must not hide that attachment.
    const QStringList first{"{attachment=" + exported("one_corv_One.pdf") + ";attachment=" + exported("two.pdf"),
                            "{other=1;attachment=" + missing};

    const AttachmentFilingResult mixed = call([&] { return engine.processTokens(first, "", kFolder, {}); });

    EXPECT_FALSE(mixed.status);
    // The failure is listed by its bare file name, without the folder it was expected in.
    EXPECT_EQ(mixed.documents, QList<FilingEntry>{filed("gone.pdf", "0")});
    EXPECT_EQ(notices().filter("Successfully saved 2 attachment(s)|").size(), 1) << notices().join("\n").toStdString();
    EXPECT_TRUE(revocations().isEmpty());

    // This token has no opening brace and must be read all the same. Nothing fails this time, so
    // the documents list holds the filed attachment instead of failures.
    const AttachmentFilingResult again = call([&] {
        return engine.processTokens({"attachment=" + exported("three.pdf")}, "", kFolder, {});
    });

    ASSERT_TRUE(again.status);
    ASSERT_EQ(again.documents.size(), 1);
    EXPECT_EQ(again.documents.first().value("attachmentName"), "three.pdf");
    // The same engine has already filed two attachments, so a count carried over would read 3.
    // Unlike processfiles, this way of filing reports even a single attachment by its count.
    EXPECT_EQ(notices().filter("Successfully saved 1 attachment(s)|").size(), 1) << notices().join("\n").toStdString();
}

TEST_F(EngineFiling, AnAttachmentBecomesTheNextVersionOrAWarning)
{
    const QString attachment = exported("scan_corv_Report.docx", "Report from the attachment\n");

    const SavedAsNewVersion saved = call([&] {
        return engine.fileAttachmentasNewVersion(Source, attachment, "Report.docx", {});
    });

    ASSERT_TRUE(saved.status) << saved.message.toStdString();
    // The new version continues the document's own numbering, and the content is read back from
    // the server under that same number.
    EXPECT_EQ(saved.newVersionDocID, "LIB!1234.3");
    EXPECT_EQ(versionContent("LIB!1234", 3), "Report from the attachment\n");
    EXPECT_EQ(notices().filter("Report.docx|Successfully saved as new Version").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(attachment));
    EXPECT_TRUE(revocations().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());

    token = signIn();
    // Refuses only the POST to the versions path, so the sign-in just before it is unaffected.
    ASSERT_TRUE(server.addFault({{"path", "/versions$"}, {"method", "POST"}, {"status", 403}}));
    const QString refused = exported("refused.docx");
    // On the main thread, where alerts run.
    EXPECT_FALSE(engine.fileAttachmentasNewVersion(Source, refused, "Refused.docx", {}).status);

    // The successful filing above showed no alert, so this single one belongs to the refusal. It
    // names the document by the name passed in, not by its export file, and the export stays on
    // disk.
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().informativeText, "Failed to save document as new version - 'Refused.docx'");
    EXPECT_EQ(alerts->shown().first().style, AlertStyle::Informational);
    EXPECT_TRUE(QFileInfo::exists(refused));
}

// Each road files two exports, the server refuses the first: that one stays for
// another run, the one the server took goes.
TEST_F(EngineFiling, OnlyWhatTheServerTookLeavesTheMailClientsExports)
{
    // Each entry pairs a way of filing with the path its upload posts to: the folder's documents
    // for the first three, the document's versions for the last. Every function must file the
    // refused export before the taken one, because the fault hits whichever request comes first.
    const struct {
        const char* name;
        QString refusedPath;
        std::function<void(const QString& refused, const QString& taken)> file;
    } roads[] = {
        {"Emails", "/folders/" + kFolder + "/documents$",
         [&](const QString& refused, const QString& taken) {
             engine.processTokensForSaveEML(
                 tokensOf({emailToken("Refused", "x", refused), emailToken("Taken", "x", taken)}), "", kFolder);
         }},
        {"AttachmentsOfTheMetadata", "/folders/" + kFolder + "/documents$",
         [&](const QString& refused, const QString& taken) {
             engine.processTokens({"{attachment=" + refused + ";attachment=" + taken}, "", kFolder, {});
         }},
        {"ChosenAttachments", "/folders/" + kFolder + "/documents$",
         [&](const QString& refused, const QString& taken) {
             engine.processfiles({refused, taken}, "", kFolder, {});
         }},
        {"AttachmentsAsNewVersions", "/versions$",
         [&](const QString& refused, const QString& taken) {
             engine.fileAttachmentasNewVersion(Source, refused, "Refused.docx", {});
             token = signIn();
             engine.fileAttachmentasNewVersion(Source, taken, "Taken.docx", {});
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        token = signIn();
        // With one use the fault is spent on the first upload, and the second gets a normal
        // answer.
        ASSERT_TRUE(server.addFault({{"path", road.refusedPath}, {"method", "POST"}, {"status", 403}, {"times", 1}}));
        // Refused exports remain on disk, so the road's name in front keeps a later road from
        // meeting an earlier road's file.
        const QString refused = exported(QString(road.name) + "-refused_corv_Memo.docx", "refused\n");
        const QString taken = exported(QString(road.name) + "-taken_corv_Memo.docx", "taken\n");

        // On the main thread, where the new version's alert runs.
        road.file(refused, taken);

        // Compares the bytes and not mere existence, so an export that was emptied or rewritten
        // fails too.
        EXPECT_EQ(CorvaneTest::readBytes(refused), "refused\n");
        EXPECT_FALSE(QFileInfo::exists(taken));
    }
}

}  // namespace
