/*
 * Tests OpenMailClient, which turns files and their link details into a title and an HTML body and
 * runs the script of a mail client. MailScript objects take the place of the client scripts and
 * record the arguments they get. SetUp writes a small template into the script folder, and the
 * tests compare the filled copy at mailTemplatePath with the expected text. The client is chosen
 * through Global or, when inserting into an open message, by name, and it also decides the order
 * of the script's arguments.
 */
#include "Messaging/NotificationController.h"

#include "Platform/Folders.h"
#include "Session/FileSizeDescriber.h"
#include "Session/Global.h"
#include "Support/RecordingMailScript.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using CorvaneTest::ByteSizes;
using CorvaneTest::MailScript;

// The size describer and the default mail client are process-wide, so TearDown resets both for the
// tests that follow. SetUp sets the user name anew each time.
class MailComposition : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        FileSizeDescriber::install(std::make_shared<ByteSizes>());
        // The markup characters in the name show whether it is escaped in the body.
        Global::setFullUserName("Jane <Doe> & Co");
        // The list placeholder stands last, which lets a test recognise an unfilled list by the
        // end of the text.
        writeTemplate("<p>{{ user.full_name }}</p><p>{{ message|safe }}</p>{{ document.list }}");
    }
    void TearDown() override
    {
        FileSizeDescriber::install(nullptr);
        Global::setDefaultMailClient(MailClient::DefaultMailClient);
    }
    static void writeTemplate(const QByteArray& text)
    {
        CorvaneTest::writeBytes(Folders::scriptFolder() + "/share_document_tmpl.html", text);
    }
    // A file of `size` bytes in the test's home.
    static QString document(const QString& name, int size)
    {
        return CorvaneTest::writeHomeFile(name, QByteArray(size, 'x'));
    }
    // Gives an empty string when the file can't be opened, so tests that expect no file ask
    // QFile::exists instead.
    static QString filledTemplate()
    {
        QFile file(NotificationController::mailTemplatePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static void appInstalled(const QString& bundle) { QDir().mkpath(Folders::systemPath("/Applications/" + bundle)); }
};

TEST_F(MailComposition, ANewMessageWithADocumentGoesToTheDefaultClientInOrderA)
{
    const MailScript script(".DefaultMailClient.scpt");
    const QString path = document("Rep'ort \"(12345.1)\".docx", 12);
    Global::setDefaultMailClient(MailClient::DefaultMailClient);
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendDocument, "JDOE", {path}, {}, {}, {}, {},
                                                       false, "", "Send Document"));
    // Order A is the insert flag, user, title, label, file count and then the paths. The 12-byte
    // file gives "(12.0 bytes)", and the quotes in its name arrive unchanged.
    EXPECT_EQ(script.arguments(), (QStringList{"false", "JDOE", "Rep'ort \"(12345.1)\".docx (12.0 bytes)",
                                               "Send Document", "1", path}));
    EXPECT_FALSE(QFile::exists(NotificationController::mailTemplatePath()));
}

TEST_F(MailComposition, TheBodyListsOnlyDocumentsEscapedAndWithAllowedLinks)
{
    const MailScript script(".Mail.scpt");
    const QString plan = document("Q3 <i>Plan & \"co\" (77.2).docx", 5);
    const QString link = document("Q3 Plan.dlk", 3);
    const QString memo = document("Memo.txt", 4);
    Global::setDefaultMailClient(MailClient::AppleMail);
    EXPECT_TRUE(NotificationController::OpenMailClient(
        SendOptions::SendBoth, "JDOE", {plan, link, memo}, {}, {}, {},
        {"https://dms.example/LIB!77.2?a=1&b=\"2\"", "javascript:alert(1)"}, false, "", "Send Both"));
    // The title comes from the first file alone, while the count and the paths cover all three.
    EXPECT_EQ(script.arguments(), (QStringList{"false", "JDOE", "Q3 <i>Plan & \"co\" (77.2).docx (5.0 bytes)",
                                               "Send Both", "3", plan, link, memo}));
    // Only the plan gets an entry; the .dlk and .txt files and the javascript: link leave no
    // trace. The entry drops "(77.2)" and ".docx" from the name, which the title above keeps, and
    // adds the size.
    EXPECT_EQ(filledTemplate(),
              "<p>Jane &lt;Doe&gt; &amp; Co</p><p>See attached file, plus link in body</p>"
              "<div class=\"link\"><a href=\"https://dms.example/LIB!77.2?a=1&amp;b=&quot;2&quot;\">"
              "Q3 &lt;i&gt;Plan &amp; &quot;co&quot; (5.0 bytes)</a></div>");
    EXPECT_FALSE(QFile::exists(Folders::scriptFolder() + "/.mailTemplate.html"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(NotificationController::mailTemplatePath()).constData(), &info), 0);
    // The filled body holds the sender's name and document links, so only the owner may read it.
    // The mask strips the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(MailComposition, ALinkFileShowsTheLinkedDocumentsNameAndSize)
{
    const MailScript script(".Outlook.scpt");
    const QString link = document("Budget.dlk", 3);
    Global::setDefaultMailClient(MailClient::MicrosoftOutlook);
    // Names, extensions, sizes and links are parallel lists, matched to the files by position.
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendLink, "JDOE", {link}, {"Budget 2024"},
                                                       QStringList{"xlsx"}, QList<double>{2048}, {"cvl:LIB!9.1"},
                                                       false, "", "Send Link"));
    // The title joins the file's own base name to the given extension, so Budget.dlk with "xlsx"
    // becomes Budget.xlsx. The given name "Budget 2024" appears only in the body.
    EXPECT_EQ(script.arguments(),
              (QStringList{"false", "JDOE", "Budget.xlsx (2048.0 bytes)", "Send Link", "1", link}));
    EXPECT_TRUE(filledTemplate().contains("<a href=\"cvl:LIB!9.1\">Budget 2024 (2048.0 bytes)</a>"));
}

TEST_F(MailComposition, ShortListsFallBackToTheFilesOwnNameAndSize)
{
    const MailScript script(".Outlook.scpt");
    const QString link = document("Budget.dlk", 3);
    Global::setDefaultMailClient(MailClient::MicrosoftOutlook);
    // Two files meet one extension and no sizes: the lists may be shorter than the files, and the
    // size then comes from the 3-byte file itself.
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendLink, "JDOE", {link, link}, {}, QStringList{"xlsx"},
                                                       std::nullopt, {}, false, "", "Send Link"));
    EXPECT_EQ(script.arguments().at(2), "Budget.xlsx (3.0 bytes)");
}

TEST_F(MailComposition, WithNoFilesTheListPlaceholderStays)
{
    const MailScript script(".Mail.scpt");
    Global::setDefaultMailClient(MailClient::AppleMail);
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendLink, "JDOE", {}, {}, {}, {},
                                                       {"https://dms.example/1"}, false, "", "Send Link"));
    // Without files the title is a single blank, and nothing follows the count of 0.
    EXPECT_EQ(script.arguments(), (QStringList{"false", "JDOE", " ", "Send Link", "0"}));
    EXPECT_TRUE(filledTemplate().endsWith("{{ document.list }}"));
}

TEST_F(MailComposition, InsertingRunsTheNamedClientAndReportsItsFailure)
{
    const MailScript failing(".Mail.scpt", "", 1);
    const QString path = document("a.txt", 1);
    // The named client's script runs and its failure becomes the result. No default client is set
    // in this test.
    EXPECT_FALSE(NotificationController::OpenMailClient(SendOptions::SendDocument, "JDOE", {path}, {}, {}, {}, {},
                                                        true, "AppleMail", "Send Document"));
    EXPECT_EQ(failing.arguments(), (QStringList{"true", "JDOE", "a.txt (1.0 bytes)", "Send Document", "1", path}));

    const MailScript other(".DefaultMailClient.scpt");
    // With an empty client name the default client's script runs, and its first argument is
    // "false" although insertion was asked for.
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendDocument, "JDOE", {path}, {}, {}, {},
                                                       {"https://x/1"}, true, "", "Send Document"));
    EXPECT_EQ(other.arguments().at(0), "false");
    EXPECT_FALSE(QFile::exists(NotificationController::mailTemplatePath()));
}

TEST_F(MailComposition, AFailedDefaultClientFallsBackInOrderB)
{
    // This script runs but answers "false", which counts as not sent and starts the fallback.
    const MailScript declining(".DefaultMailClient.scpt", "false");
    const MailScript outlook(".Outlook.scpt");
    const QString path = document("a.txt", 1);
    Global::setDefaultMailClient(MailClient::DefaultMailClient);
    appInstalled("Mail.app");
    EXPECT_FALSE(outlook.ran());
    // Both applications are now present, and the expected arguments show that Outlook is the one
    // used.
    appInstalled("Microsoft Outlook.app");
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendDocument, "JDOE", {path, path}, {}, {}, {}, {},
                                                       false, "", "Send Document"));
    EXPECT_TRUE(declining.ran());
    // Order B puts the count and the paths before the label, so the label comes last instead of
    // fourth.
    EXPECT_EQ(outlook.arguments(),
              (QStringList{"false", "JDOE", "a.txt (1.0 bytes)", "2", path, path, "Send Document"}));
}

TEST_F(MailComposition, WithoutAnyClientNothingRuns)
{
    const MailScript outlook(".Outlook.scpt");
    const MailScript mail(".Mail.scpt");
    Global::setDefaultMailClient(MailClient::None);
    EXPECT_FALSE(NotificationController::OpenMailClient(SendOptions::SendDocument, "JDOE", {document("a.txt", 1)}, {},
                                                        {}, {}, {}, false, "", "Send Document"));
    EXPECT_FALSE(outlook.ran());
    EXPECT_FALSE(mail.ran());
}

}  // namespace
