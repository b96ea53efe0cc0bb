/*
 * Checks how documents and link files reach the mail composition script, and what happens when one
 * of them cannot be fetched. A recording script takes the place of the mail program, so the tests
 * read its arguments and compare the attached files with the server's content. Where the arguments
 * do not show enough, MailContent is filled directly with the same ids. The last two tests cover
 * runs that must not start the script.
 */
#include "CommonActionsFixture.h"

#include "Common/MailContent.h"

using namespace CommonActionsFixture;

namespace {

using CommonMail = CommonActionsTest;

// The files the composition script was given: after insert flag, user,
// subject, mail action and count.
QStringList attachedFiles(const RecordingProgram& mail)
{
    // The first five arguments are fixed, so the files start at index 5; with nothing attached the
    // list is empty.
    return mail.arguments().mid(5);
}

}  // namespace

TEST_F(CommonMail, SendingBothAttachesTheLinkFileAndTheDocumentEachWithItsLink)
{
    const RecordingProgram mail = script(".Mail.scpt");

    const Common::ActionResult result = common.SendBoth({"LIB!1234.2"}, server.serverName(), false, QString());

    EXPECT_TRUE(result.status) << result.errorDescription.toStdString();
    const QStringList files = attachedFiles(mail);
    // The link file comes first and the document second, and the checks below depend on that
    // order.
    ASSERT_EQ(files.size(), 2) << mail.arguments().join(", ").toStdString();
    EXPECT_TRUE(files[0].endsWith(".dlk")) << files[0].toStdString();
    EXPECT_EQ(contentOf(files[1]), serverContent("LIB!1234", 2));
    EXPECT_EQ(mail.arguments().value(3), "Send Both");

    // The links are not among the arguments checked above, so the content is built a second time
    // to look at them.
    CorvaneRestApiServices services(URLSession::shared());
    MailContent content;
    content.addLinkFiles(services, {"LIB!1234.2"}, server.serverName(), false);
    content.addDocuments(services, {"LIB!1234.2"});
    EXPECT_EQ(content.fileNames.size(), 2);
    // There is one link for each attached file, not for each document: one id sent both ways gives
    // the same link twice.
    EXPECT_EQ(content.linkToDocuments, QStringList(2, linkOf("LIB!1234.2")));
}

TEST_F(CommonMail, ALinkThatCouldNotBeFetchedFailsTheSendButKeepsItsLink)
{
    const RecordingProgram mail = script(".Mail.scpt");
    // The second id cannot be fetched, while the first can.
    const QStringList ids{"LIB!1234.2", "LIB!9999.1"};

    const Common::ActionResult result = common.SendLink(ids, server.serverName(), false, QString());

    EXPECT_FALSE(result.status);
    EXPECT_FALSE(result.errorDescription.isEmpty());
    // The mail is still composed with the file that came, so a false status does not mean that
    // nothing was started.
    ASSERT_EQ(attachedFiles(mail).size(), 1) << mail.arguments().join(", ").toStdString();
    EXPECT_EQ(mail.arguments().value(3), "Send Link");

    CorvaneRestApiServices services(URLSession::shared());
    MailContent content;
    content.addLinkFiles(services, ids, server.serverName(), true);
    EXPECT_EQ(content.fileNames.size(), 1);
    EXPECT_EQ(content.originalfileNames, QStringList{"Report.docx"});
    // Both links are kept though only one file was fetched. The lists may differ in length here,
    // so an index into one must not be used for the other.
    EXPECT_EQ(content.linkToDocuments, (QStringList{linkOf("LIB!1234.2"), linkOf("LIB!9999.1")}));
}

TEST_F(CommonMail, AnEarlierLostAttachmentIsReportedEvenWhenTheLastCame)
{
    // Its profile names no file: the document cannot be attached.
    ASSERT_TRUE(server.addFault({{"path", "/documents/LIB(!|%21)4711\\.1$"}, {"method", "GET"}, {"status", 200},
                                 {"body", R"({"data":{"name":7}})"}}));
    const RecordingProgram mail = script(".Mail.scpt");

    // The failing id stands first: a status simply overwritten by each document would end as true
    // here.
    const Common::ActionResult result = common.SendDocument({"LIB!4711.1", "LIB!1234.2"}, false, QString());

    EXPECT_FALSE(result.status);
    EXPECT_FALSE(result.errorDescription.isEmpty());
    ASSERT_EQ(attachedFiles(mail).size(), 1);
    EXPECT_EQ(contentOf(attachedFiles(mail)[0]), serverContent("LIB!1234", 2));
}

TEST_F(CommonMail, ADraftWindowFetchesTheFilesButComposesNothing)
{
    const RecordingProgram mail = script(".Mail.scpt");
    const Common draft(4, QStringList{"corvane-integration", "InsertAttachment", "AppleMail", "Draft"});

    const Common::ActionResult result = draft.SendBoth({"LIB!1234.2"}, server.serverName(), false, QString());

    EXPECT_TRUE(result.status) << result.errorDescription.toStdString();
    EXPECT_FALSE(mail.wasStarted());
    // The document is downloaded once even though no mail is composed. The link file adds no
    // "/download" request.
    EXPECT_EQ(documentRequests().filter("/download").size(), 1) << documentRequests().join(", ").toStdString();
}

TEST_F(CommonMail, WithoutASessionNothingIsFetchedAndTheApplicationIsAskedToEnd)
{
    const struct {
        const char* name;
        // Gives true if the command did its work. Printing has no single status, so there any
        // entry in the state list counts.
        std::function<bool(const Common&)> run;
    } cases[] = {
        {"send document", [](const Common& c) { return c.SendDocument({"LIB!1234.2"}, false, {}).status; }},
        {"send link", [](const Common& c) { return c.SendLink({"LIB!1234.2"}, "srv", false, {}).status; }},
        {"send both", [](const Common& c) { return c.SendBoth({"LIB!1234.2"}, "srv", false, {}).status; }},
        {"reply", [](const Common& c) { return c.ReplyTo({"LIB!5001.1"}).status; }},
        {"print", [](const Common& c) { return !c.printDocument({"LIB!4800.1"}).state.isEmpty(); }},
    };
    const RecordingProgram mail = script(".Mail.scpt");
    const RecordingProgram response = script("AppleMailResponseOptions.scpt");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, so that every command meets a failed sign-in of its own.
        signInFailsWith(Global::ModalResponseStop);
        // The counter runs on through all rows, so only the difference tells whether this command
        // asked once.
        const int terminationsBefore = terminator->requests;

        EXPECT_FALSE(row.run(common));

        EXPECT_TRUE(documentRequests().isEmpty()) << documentRequests().join(", ").toStdString();
        EXPECT_EQ(terminator->requests - terminationsBefore, 1);
    }
    EXPECT_FALSE(mail.wasStarted());
    EXPECT_FALSE(response.wasStarted());
}
