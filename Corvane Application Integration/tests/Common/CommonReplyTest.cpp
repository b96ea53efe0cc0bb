/*
 * Checks how mail messages are downloaded and handed to the mail client's response script. Reply,
 * reply to all, forward and open share one path: fetch the message, give it an ".eml" name where
 * that is free, and start the script with the file and the action. The command succeeds only if
 * the script answers "true"; otherwise the user gets a notification. MSG files are the exception,
 * as opening them only brings up an explanation.
 */
#include "CommonActionsFixture.h"

#include "Foundation/Constants.h"

#include <QFileInfo>

using namespace CommonActionsFixture;

namespace {

using Action = Common::ActionResult (Common::*)(const QStringList&) const;

// The mail client's script answers "true" once it has the message.
class CommonReply : public CommonActionsTest {
protected:
    // Exit status 0 alone is not enough, so the output "true" is given as well.
    RecordingProgram response = script("AppleMailResponseOptions.scpt", 0, "true");
};

}  // namespace

TEST_F(CommonReply, TheResponseScriptGetsTheMessageAndTheAction)
{
    const struct {
        const char* id;
        // A pointer to the member function, so that one loop body can run all four commands.
        Action action;
        const char* responseAction;
        const char* nameHolds;
    } cases[] = {
        {"LIB!5001.1", &Common::ReplyTo, "Reply To", "Budget"},
        // A name with a quote, double quotes and a backslash: the download makes it safe, and the
        // path reaches the script as one argument.
        {"LIB!4902.1", &Common::ReplyTo, "Reply To", "Brien"},
        {"LIB!5001.1", &Common::ReplyAll, "Reply All", "Budget"},
        {"LIB!5001.1", &Common::Forward, "Forward", "Budget"},
        {"LIB!5001.1", &Common::openEML, "OpenEML", "Budget"},
        // Not a message: it goes to the mail client under an ".eml" name.
        {"LIB!4800.1", &Common::openEML, "OpenEML", "Contract"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.id) + " " + row.responseAction);
        // Drops the record of the row before; otherwise its arguments could pass for those of this
        // row.
        QFile::remove(response.path() + ".record");

        const Common::ActionResult result = (common.*row.action)({row.id});

        EXPECT_TRUE(result.status) << result.errorDescription.toStdString();
        const QStringList arguments = response.arguments();
        ASSERT_EQ(arguments.size(), 2);
        EXPECT_TRUE(arguments[0].endsWith(".eml")) << arguments[0].toStdString();
        EXPECT_TRUE(QFileInfo(arguments[0]).fileName().contains(row.nameHolds)) << arguments[0].toStdString();
        // The server's content is looked up by id without version: "LIB!5001.1" is cut at the
        // first dot to "LIB!5001".
        EXPECT_EQ(contentOf(arguments[0]), serverContent(QString(row.id).section('.', 0, 0), 1));
        EXPECT_EQ(arguments[1], row.responseAction);
    }
}

TEST_F(CommonReply, AMessageNameAlreadyTakenIsNotReplaced)
{
    // The same document twice: the first download takes the ".eml" name, so the second has to keep
    // its ".pdf" suffix. The path returned is that of the last one.
    const Common::EMLDownload download = common.downloadEML({"LIB!4800.1", "LIB!4800.1"});

    ASSERT_TRUE(download.status) << download.errorDescription.toStdString();
    const QFileInfo second(download.emlFilePath);
    EXPECT_EQ(second.suffix(), "pdf");
    // Builds the name the first download must have from the second: same folder and base name,
    // other suffix.
    const QString first = second.absolutePath() + '/' + second.completeBaseName() + ".eml";
    EXPECT_EQ(contentOf(first), serverContent("LIB!4800", 1));
}

TEST_F(CommonReply, AnMSGMessageIsNotOpenedButExplained)
{
    const Common::ActionResult opened = common.openEML({"LIB!4900.1"});

    // The status is true although nothing was opened, because the user has been told why.
    EXPECT_TRUE(opened.status) << opened.errorDescription.toStdString();
    EXPECT_FALSE(response.wasStarted());
    // The text may stand in the title or in the body of an alert; an alert with both still counts
    // once.
    qsizetype warnings = 0;
    for (const AlertDescription& alert : alerts->shown())
        warnings += alert.messageText == Constants::unableToOpenMSG() || alert.informativeText == Constants::unableToOpenMSG();
    EXPECT_EQ(warnings, 1);

    // A reply hands the message over as it is.
    common.ReplyTo({"LIB!4900.1"});
    ASSERT_EQ(response.arguments().size(), 2);
    EXPECT_TRUE(response.arguments()[0].endsWith(".MSG")) << response.arguments()[0].toStdString();
}

TEST_F(CommonReply, AScriptThatDoesNotAnswerTrueIsAFailure)
{
    const QString message = CorvaneTest::currentHome().root() + "/a.eml";
    EXPECT_TRUE(common.openMailClient(message, "Reply To"));

    // Installed under the same name, so it replaces the fixture's script. It ends with status 0
    // but prints nothing, which counts as a failure although it was started.
    const RecordingProgram silent = script("AppleMailResponseOptions.scpt");
    EXPECT_FALSE(common.openMailClient(message, "Reply To"));
    EXPECT_TRUE(silent.wasStarted());

    QFile::remove(silent.path());
    EXPECT_FALSE(common.openMailClient(message, "Reply To"));  // not installed
}

// As the installed scripts answer where Linux has no way to respond to a message.
TEST_F(CommonReply, AResponseTheMailClientDoesNotTakeFailsAndTellsTheUser)
{
    // Ends with status 2 and without an answer.
    const RecordingProgram refusing = script("AppleMailResponseOptions.scpt", 2);
    for (const Action action : {&Common::ReplyTo, &Common::ReplyAll, &Common::Forward, &Common::openEML}) {
        // Notifications pile up over the four commands, so each is checked for exactly one more.
        const qsizetype before = notifications->delivered().size();

        const Common::ActionResult result = (common.*action)({"LIB!5001.1"});

        EXPECT_FALSE(result.status);
        EXPECT_EQ(result.errorDescription, "Unable to open the document.");
        const QList<UserNotification> delivered = notifications->delivered();
        ASSERT_EQ(delivered.size(), before + 1);
        EXPECT_EQ(delivered.last().subtitle, "Open document");
        EXPECT_EQ(delivered.last().informativeText, "Unable to open the document.");
    }
}
