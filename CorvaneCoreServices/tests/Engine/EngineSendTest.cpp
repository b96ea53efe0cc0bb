/*
 * Runs the engine's sends of documents, links or both against the test server and checks what
 * reaches the mail. A send goes through the fixture's wrapper into the engine, which fills the
 * export folder and hands a script its arguments. The tests then compare four traces: the returned
 * result, the files in the export folder, the arguments the script recorded and the mail body
 * written to a file. These traces lie outside the engine object and outlast a send, so a test that
 * sends repeatedly has to clear them between rounds.
 */
#include "EngineSaveFixture.h"

#include "Messaging/NotificationController.h"
#include "Support/RecordingMailScript.h"

using namespace EngineSaveFixture;

namespace {

const QString kMissing = "LIB!9999.1";

enum class Send { Document, Link, Both };

// Documents put into a new mail of the user's default mail program, recorded by a stand-in script.
class EngineSend : public EngineSaveTest {
protected:
    void SetUp() override
    {
        EngineSaveTest::SetUp();
        // The folder has to exist before the template further down can be written into it.
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        mailScript.emplace(".Mail.scpt");
        // Sizes come from this describer so that a mail's subject can be compared as exact text.
        FileSizeDescriber::install(std::make_shared<CorvaneTest::ByteSizes>());
        Global::setDefaultMailClient(MailClient::AppleMail);
        ASSERT_TRUE(writeFile(Folders::scriptFolder() + "/share_document_tmpl.html", "{{ document.list }}"));
        // A file already lying in the export folder shows whether a send empties it first: the
        // tests count the files there, and this one would be one too many.
        ASSERT_TRUE(writeFile(exportFolder() + "left-over.txt", "from an earlier mail"));
    }
    // The size describer and the default mail client are set outside the fixture object, so both
    // are put back for the tests that follow.
    void TearDown() override
    {
        FileSizeDescriber::install(nullptr);
        Global::setDefaultMailClient(MailClient::DefaultMailClient);
        EngineSaveTest::TearDown();
    }

    MailSendResult send(Send what, const QStringList& ids, bool draftWindow = false)
    {
        const QString servername = server.serverName();
        return call([&] {
            switch (what) {
            case Send::Document:
                return engine.SendDocument(ids, false, "", draftWindow);
            case Send::Link:
                return engine.SendLink(ids, servername, false, "", draftWindow);
            case Send::Both:
                break;
            }
            return engine.SendBoth(ids, servername, false, "", draftWindow);
        });
    }

    // A body file that cannot be opened reads as an empty string, so a check that a link is absent
    // also passes when no body was written.
    static QString mailBody()
    {
        QFile file(NotificationController::mailTemplatePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString webLinkOf(const QString& id) const { return "https://" + server.serverName() + "/vell/link/d/" + id; }
    // Counts since the last check-out of the source, which empties the request log.
    qsizetype revocations() const { return pathsOfRequests().filter("revoke").size(); }

    // What the stand-in recorded, forgotten before each send of a table.
    void forgetTheLastMail() const { QFile::remove(CorvaneTest::currentHome().root() + "/.Mail.scpt.args"); }

    // Filled in set-up rather than on construction, once the script folder is there.
    std::optional<CorvaneTest::MailScript> mailScript;
};

struct SendCase {
    const char* name;
    Send what;
    QStringList exported;  // suffixes of the export folder's files
    QString action;
    bool linksInBody;
};

TEST_F(EngineSend, EachSendAttachesWhatWorkedAndReportsTheFailure)
{
    const QList<SendCase> cases = {
        {"Document", Send::Document, {".docx"}, "Send Document", false},
        {"Link", Send::Link, {".dlk"}, "Send Link", true},
        {"Both", Send::Both, {".dlk", ".docx"}, "Send Both", true},
    };
    for (const SendCase& c : cases) {
        // The missing document comes last in one round and first in the other, so a later success
        // cannot hide an earlier failure.
        for (const QStringList& ids : {QStringList{Source, kMissing}, QStringList{kMissing, Source}}) {
            SCOPED_TRACE(std::string(c.name) + " " + ids.join(",").toStdString());
            startOver();
            // The previous round's send has emptied the folder, so the stray file is laid down
            // again.
            ASSERT_TRUE(writeFile(exportFolder() + "left-over.txt", "from an earlier mail"));
            forgetTheLastMail();

            const MailSendResult result = send(c.what, ids);

            // A failure anywhere is the result, whichever document came last.
            EXPECT_FALSE(result.status);
            // The same text is expected for all three kinds, even for Both, where the missing
            // document is asked for as a file and as a link.
            EXPECT_EQ(result.errorDescription.toStdString(), "document LIB!9999.1 not found - document LIB!9999.1 not found");
            const QStringList files = entriesOf(exportFolder());
            ASSERT_EQ(files.size(), c.exported.size()) << files.join(", ").toStdString();
            // The filter matches anywhere in a name. With the count already equal, one match per
            // suffix means exactly the expected files: for Both, one .dlk and one .docx, and no
            // name carrying both.
            for (qsizetype i = 0; i < files.size(); ++i)
                EXPECT_TRUE(files.filter(c.exported.at(i)).size() == 1) << files.join(", ").toStdString();
            const QStringList arguments = mailScript->arguments();
            // Five fixed arguments come before the attachment paths; stopping here keeps the
            // indexed reads below within the list.
            ASSERT_GE(arguments.size(), 5);
            EXPECT_EQ(arguments.at(0), "false");
            EXPECT_EQ(arguments.at(1), "JDOE");
            EXPECT_TRUE(arguments.at(2).contains("Report")) << arguments.at(2).toStdString();
            EXPECT_EQ(arguments.at(3), c.action);
            EXPECT_EQ(arguments.at(4), QString::number(c.exported.size()));
            QStringList attached = arguments.mid(5);
            for (QString& path : attached)
                path = QFileInfo(path).fileName();
            EXPECT_EQ(QStringList(attached).filter(".dlk").size(), files.filter(".dlk").size());
            EXPECT_EQ(attached.size(), files.size());
            EXPECT_EQ(mailBody().contains(webLinkOf(Source)), c.linksInBody) << mailBody().toStdString();
            // A link goes with each attached file: none names the document left out.
            EXPECT_FALSE(mailBody().contains(webLinkOf(kMissing)));
            EXPECT_EQ(revocations(), 0);
            // Otherwise the next round could read this round's body and find a link that its own
            // send never wrote.
            QFile::remove(NotificationController::mailTemplatePath());
        }
    }
}

TEST_F(EngineSend, ALinkFileTellsTheDocumentsNameExtensionAndSize)
{
    const MailSendResult result = send(Send::Link, {Source});

    EXPECT_TRUE(result.status) << result.errorDescription.toStdString();
    const QStringList arguments = mailScript->arguments();
    // Five leading arguments and one path, for the single link file.
    ASSERT_EQ(arguments.size(), 6);
    // The size is that of the document's content, "Report version 2\n", which is 17 bytes with its
    // line end.
    EXPECT_EQ(arguments.at(2).toStdString(), "Report(1234.2).docx (17.0 bytes)");
    EXPECT_TRUE(arguments.at(5).endsWith(".dlk"));
    EXPECT_TRUE(mailBody().contains("href=\"" + webLinkOf(Source) + "\"")) << mailBody().toStdString();
}

TEST_F(EngineSend, InADraftWindowTheFilesWaitAndNoMailIsComposed)
{
    const MailSendResult result = send(Send::Document, {Source}, engine.isDraftWindow({"a", "b", "c", "Draft"}));

    EXPECT_TRUE(result.status) << result.errorDescription.toStdString();
    EXPECT_FALSE(mailScript->ran());
    const QStringList files = entriesOf(exportFolder());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(contentOf(exportFolder() + files.first()), "Report version 2\n");
    EXPECT_EQ(revocations(), 0);
}

TEST_F(EngineSend, OnlyAFourthArgumentOfDraftMarksADraftWindow)
{
    // The match is by case and by position: a lower-case word or a "Draft" in third place does not
    // count, a list of three is answered with false, and a fifth argument changes nothing.
    const struct {
        QStringList arguments;
        bool draft;
    } cases[] = {{{"a", "b", "c", "Draft"}, true},
                 {{"a", "b", "c", "draft"}, false},
                 {{"a", "b", "Draft"}, false},
                 {{"a", "b", "c", "Draft", "e"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(",").toStdString());
        EXPECT_EQ(engine.isDraftWindow(c.arguments), c.draft);
    }
}

// Failure is told by the status alone, as both texts stay empty. The export folder is still
// cleared and the script still runs.
TEST_F(EngineSend, AnEmptyListComposesAnEmptyMailAndFails)
{
    const MailSendResult result = send(Send::Document, {});

    EXPECT_FALSE(result.status);
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_TRUE(result.errorDescription.isEmpty());
    EXPECT_TRUE(entriesOf(exportFolder()).isEmpty());
    EXPECT_TRUE(mailScript->ran());
}

}  // namespace
