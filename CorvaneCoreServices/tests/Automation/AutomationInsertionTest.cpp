#include "AutomationDriverFixture.h"

#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>

using namespace AutomationDriverFixture;
using namespace std::chrono_literals;

// The integration application started for an insert-link run: the dispatcher
// gets the process's own command line, as the application hands it on.
CORVANE_TEST_CHILD_MODE(insertLinkRun)
{
    // The run gets no token and no server name; the document and its link come from the input
    // property list.
    Automation().redirectHooks(QCoreApplication::arguments(), QString(), Mode::InsertLink, QString(), QString());
    return 0;
}

namespace {

// The version stands in the link twice, so a changed version has to show in both places: with
// version 3 the script is expected to get "ver=3&latest=ver=3".
const QString kLink = "cvl:dms=LIB&num=12&ver=1&latest=ver=1";

class AutomationInsertion : public AutomationDriverTest {
protected:
    // Runs the insert-link action in a process started with `application` as entry 2.
    void insertLinkIn(const QString& application)
    {
        CorvaneTest::TestProcess child(QCoreApplication::applicationFilePath(), {"InsertLink", application},
                                       CorvaneTest::childEnvironment("insertLinkRun"));
        ASSERT_TRUE(child.waitForExit(60s));
        ASSERT_EQ(child.exitCode(), 0) << child.standardError().constData();
    }

    // The id names version 1 and latest names version 3, so the version that reaches the script
    // tells which of the two was used.
    static QVariantMap profile(const QString& name)
    {
        return {{"cvl", kLink}, {"id", "LIB!12.1"}, {"latest", "LIB!12.3"}, {"name", name}, {"extension", "xlsx"}};
    }

    // The command line is passed twice: as the arguments of the dispatcher and as what
    // processArguments() returns, so both sources agree as they would in a real start.
    void insertAttachment(const QString& code, const QStringList& commandLine)
    {
        writeInput({{"DocumentID", "LIB!1234.2,LIB!4711.1"}, {"action", code}});
        redirect(commandLine, Mode::InsertAttachment, QString(), commandLine);
    }
};

TEST_F(AutomationInsertion, ALinkToTheLatestVersionReachesTheScriptAsSixArguments)
{
    // Quotes and a line break in the name show that it arrives unaltered as one argument; it is
    // expected twice, as the last two of the six.
    const QString name = "Budget \"final\" 2024\nQ1";
    writeInput({{"InsertLinkAction", "1"}, {"DocumentID", "LIB!12.1"}, {"doc_profile", profile(name)}});
    const CorvaneTest::MailScript script = recordingScript("insert.scpt");

    insertLinkIn("EXCEL");

    EXPECT_EQ(script.arguments(), (QStringList{"InsertExcelLink", "12", "3",
                                               "cvl://dms=LIB&num=12&ver=3&latest=ver=3", name, name}));
    EXPECT_EQ(result().value("Status"), "YES");
}

TEST_F(AutomationInsertion, TheApplicationAndActionChooseTheScriptsActionAndVersion)
{
    // Action "2" keeps the version of the id: the Deck case stays at 1 although its latest is
    // LIB!12.3. The second case asks for the latest with action "1", but its profile has no latest
    // entry, so version 1 of the id is used. An application such as Numbers gets the Word action.
    const struct {
        QString application;
        QString action;
        QVariantMap profile;
        QStringList expected;
    } cases[] = {
        {"powerpoint", "2", profile("Deck"),
         {"InsertPowerpointLink", "12", "1", "cvl://dms=LIB&num=12&ver=1&latest=ver=1", "Deck", "Deck"}},
        {"Numbers", "1",
         {{"cvl", "cvl://x?ver=1"}, {"id", "LIB!12.1"}, {"name", "Sheet"}},
         {"InsertWordLink", "12", "1", "cvl:////x?ver=1", "Sheet", "Sheet"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application.toStdString());
        writeInput({{"InsertLinkAction", c.action}, {"DocumentID", "LIB!12.1"}, {"doc_profile", c.profile}});
        // Made anew for each case, since this also deletes the arguments recorded by the case
        // before.
        const CorvaneTest::MailScript script = recordingScript("insert.scpt");

        insertLinkIn(c.application);

        EXPECT_EQ(script.arguments(), c.expected);
    }
}

TEST_F(AutomationInsertion, AProfileWithoutALinkRunsNoScriptAndRecordsTheFailure)
{
    // The rest of the profile stays complete, so the missing link alone accounts for the failure.
    QVariantMap withoutLink = profile("Budget");
    withoutLink.remove("cvl");
    writeInput({{"InsertLinkAction", "1"}, {"DocumentID", "LIB!12.1"}, {"doc_profile", withoutLink}});
    const CorvaneTest::MailScript script = recordingScript("insert.scpt");

    insertLinkIn("Word");

    EXPECT_FALSE(script.ran());
    EXPECT_EQ(result().value("Status"), "NO");
    EXPECT_EQ(result().value("Message"), "Failed to insert hyperlink");
}

TEST_F(AutomationInsertion, AttachmentCodesSendThroughTheEngineAndAnUnknownOneWritesNothing)
{
    // The describer is installed for the whole process, not for this test object, which is why the
    // last line takes it out again.
    FileSizeDescriber::install(std::make_shared<CorvaneTest::ByteSizes>());
    const CorvaneTest::MailScript mail = recordingScript(".Mail.scpt");

    insertAttachment("3", {"corvane-integration", "InsertAttachment", "AppleMail", "Compose"});

    EXPECT_EQ(result().value("Status"), "YES") << result().value("Message").toString().toStdString();
    const QStringList arguments = mail.arguments();
    // Stops the test before at(4) could reach past the end of a shorter list.
    ASSERT_GE(arguments.size(), 5);
    EXPECT_EQ(arguments.at(4), "4");

    // From a draft window the documents only go to the export folder for the open draft.
    QFile::remove(AutomationFiles::resultPath());
    // redirect() uses the token member as it stands at the call, so the new sign-in has to come
    // before it.
    token = signIn();
    const CorvaneTest::MailScript draft = recordingScript(".Mail.scpt");
    insertAttachment("3", {"corvane-integration", "InsertAttachment", "AppleMail", "Draft"});
    EXPECT_EQ(result().value("Status"), "YES") << result().value("Message").toString().toStdString();
    EXPECT_FALSE(draft.ran());
    EXPECT_EQ(entriesOf(exportFolder()).size(), 4);

    // The draft run's result stays in place and is compared byte for byte, so a key added or
    // changed by the unknown code "4" would show.
    const QByteArray before = AutomationFiles::readBytes(AutomationFiles::resultPath());
    token = signIn();
    insertAttachment("4", {"corvane-integration", "InsertAttachment", "AppleMail", "Draft"});
    EXPECT_EQ(AutomationFiles::readBytes(AutomationFiles::resultPath()), before);
    FileSizeDescriber::install(nullptr);
}

}  // namespace
