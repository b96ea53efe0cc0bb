/*
 * Runs the two automation entries, automationFlow and invokeHookFunctions, against the test server
 * and checks what a run leaves behind. SetUp signs in, turns the switch in the input file on and
 * removes an old result; flow and hook then store the launch arguments and call their entry. A
 * test reads the return value, the result file, the log and the number of requests to end the
 * application. These outlast a single call, so tests with several runs reset what they count or
 * compare.
 */
#include "Delegate/AutomationEntries.h"
#include "../Common/CommonActionsFixture.h"

#include "Automation/AutomationFiles.h"
#include "Foundation/Constants.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/PrintStandIns.h"
#include "Support/LogCapture.h"
#include "Support/RecordingMailScript.h"

#include <QFileInfo>

using namespace CommonActionsFixture;

namespace {

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");
// A single argument holding a bracketed list, not two arguments; the entries split it into ids
// themselves.
const QString kTwoIds = QStringLiteral("[\"LIB!1234.2\", \"LIB!4711.1\"]");

// The entries as an automation run meets them: signed in to the test server
// as JDOE, the automation switch on, no result yet, and every log line kept.
class IntegrationAppAutomationEntries : public CommonActionsTest {
protected:
    void SetUp() override
    {
        // Goes first, because the server and the sign-in used below come from the base fixture.
        CommonActionsTest::SetUp();
        // The actions load the session again, and with it the logging switches of the user's settings.
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        // Has to follow the writing of the user's settings, or the logging switches would not be
        // read.
        Global::Config().loadConfig();
        Global::setServerURL(server.serverName());
        // Kept for the download test, which checks that no log line contains it.
        token = signIn();
        Global::setDefaultMailClient(MailClient::AppleMail);
        // Comes after the server, the token and the mail client are set, so that the actions find
        // them when they load the session again.
        Global::handOverSession();
        QFile::remove(AutomationFiles::resultPath());
        switchAutomation("YES");
        CorvaneTest::logEverythingTo(logFolder());
    }

    void TearDown() override
    {
        QFile::remove(AutomationFiles::inputPath());
        QFile::remove(AutomationFiles::resultPath());
        // The launch arguments do not belong to the fixture object, so they would otherwise reach
        // the next test.
        LaunchContext::setLaunchArguments({});
        CommonActionsTest::TearDown();
    }

    // The switch is a text and its spelling counts: "YES" turns the run on, while "yes" leaves it
    // off.
    static void switchAutomation(const QString& value)
    {
        AutomationFiles::writeXml(AutomationFiles::inputPath(), QVariantMap{{"isAutomation", value}});
    }

    // The entry as a link-mode launch with these arguments after the program calls it.
    bool flow(const QStringList& rest)
    {
        // The entry takes the action and its ids from here; the Common passed along knows the
        // program name alone.
        LaunchContext::setLaunchArguments({QStringList{kProgram} + rest, {}});
        return AutomationEntries::automationFlow(launched, Mode::CVLDLK);
    }
    bool hook(const QStringList& rest)
    {
        LaunchContext::setLaunchArguments({QStringList{kProgram} + rest, {}});
        return AutomationEntries::invokeHookFunctions(launched, Mode::CVLDLK);
    }

    static bool resultWritten() { return QFileInfo::exists(AutomationFiles::resultPath()); }
    // A missing file gives an empty map, so a run without a result fails on the compared values
    // and not on reading the file.
    static QVariantMap result() { return resultWritten() ? AutomationFiles::resultDictionary() : QVariantMap(); }
    static QString logFolder() { return home() + "/logs"; }
    // Returns everything logged since SetUp. In a loop the lines of earlier rows are still there,
    // so a check for a line's presence tells rows apart only by their different words.
    static QString logged() { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder())); }

    Common launched{1, QStringList{kProgram}};
};

}  // namespace

TEST_F(IntegrationAppAutomationEntries, TheDocumentActionsWriteTheirListsAndEndTheApplication)
{
    // The rows differ in the form of the id list and in the target: CheckOut uses the check-out
    // folder, while MultiDocDownload takes the folder from its first argument. The spaces around
    // the ids of the plain list must not matter.
    const struct {
        const char* name;
        QStringList rest;
        QString logPair;
        QString folder;
    } cases[] = {
        {"a bracketed list of quoted ids", {"CheckOut", kTwoIds}, "Check-Out", checkoutFolder()},
        {"a plain list", {"MultiDocDownload", chosenFolder(), " LIB!1234.2 , LIB!4711.1"}, "Multi-Download",
         chosenFolder()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        resetFolders();
        // A result left by the row before could pass for this row's own, and without the reset
        // below the second row would count 2 requests.
        QFile::remove(AutomationFiles::resultPath());
        terminator->requests = 0;

        EXPECT_TRUE(flow(row.rest));

        const QVariantMap written = result();
        // One status for each id, whereas ReadOnly holds a single value for the whole run.
        EXPECT_EQ(written.value("status").toList(), (QVariantList{true, true}))
            << written.value("errorDescription").toStringList().join(", ").toStdString();
        EXPECT_EQ(written.value("ReadOnly").toList(), (QVariantList{false}));
        const QStringList paths = written.value("downloadDocumentsPath").toStringList();
        // Stops the test here on a wrong count, because the two paths are read by index below.
        ASSERT_EQ(paths.size(), 2);
        for (const QString& path : paths) {
            // The folder ends in a slash and absolutePath() does not, so the folder is cleaned
            // before the two are compared.
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(row.folder)) << path.toStdString();
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
        // The paths follow the order of the ids: 1234 is the report, 4711 the budget. Only the
        // start is compared, since the file name goes on with more, as in "Report (1234.v2).docx".
        EXPECT_TRUE(QFileInfo(paths[0]).fileName().startsWith("Report")) << paths[0].toStdString();
        EXPECT_TRUE(QFileInfo(paths[1]).fileName().startsWith("Budget")) << paths[1].toStdString();
        EXPECT_EQ(terminator->requests, 1);
        EXPECT_TRUE(logged().contains("Begin " + row.logPair));
        EXPECT_TRUE(logged().contains("End " + row.logPair));
    }
    // Read after both rows, so it also shows that the later download left the check-out in place.
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
}

TEST_F(IntegrationAppAutomationEntries, ACheckInOfTheCheckedOutCopyWritesItsOutcome)
{
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    // Hands the chosen option over again, since the hand-over in SetUp took place before it was
    // set.
    Global::handOverSession();
    ASSERT_TRUE(flow({"CheckOut", "LIB!1234.2"}));
    // Edits the copy under the name the check-out gave it. The changed text is what proves below
    // that this file was sent.
    ASSERT_TRUE(writeFile(checkoutFolder() + "Report (1234.v2).docx", "Report edited by the run\n"));
    // Removes the result of the check-out, so that the one read below can only be the check-in's.
    QFile::remove(AutomationFiles::resultPath());

    EXPECT_TRUE(flow({"CheckIn", "[\"LIB!1234.2\"]"}));

    const QVariantMap written = result();
    EXPECT_EQ(written.value("status").toList(), (QVariantList{true}));
    EXPECT_EQ(written.value("ReadOnly").toList(), (QVariantList{false}));
    // The check-out took version 2, so a check-in as a new version has to appear as version 3.
    EXPECT_EQ(serverContent("LIB!1234", 3), "Report edited by the run\n");
    // Nothing resets the count between the runs: the check-out and the check-in each ask once.
    EXPECT_EQ(terminator->requests, 2);
}

TEST_F(IntegrationAppAutomationEntries, PrintingWritesTheThreeListsInTheOrderOfTheIds)
{
    CorvaneTest::PrintStandIns tools{CorvaneTest::currentHome().root() + "/tools"};
    tools.installPrint();
    tools.installRenderer();

    EXPECT_TRUE(flow({"Print", "[\"LIB!4901.1\",\"LIB!4800.1\"]"}));

    const QVariantMap written = result();
    // The first document is refused and the second still gets printed. All three lists keep the
    // position of the id, so index 0 holds false with the message for an unsupported document and
    // index 1 holds true with an empty message. Only the second reaches the print tool, hence one
    // call.
    EXPECT_EQ(written.value("status").toList(), (QVariantList{false, true}));
    EXPECT_EQ(written.value("docId").toStringList(), (QStringList{"LIB!4901.1", "LIB!4800.1"}));
    EXPECT_EQ(written.value("errorMessage").toStringList(), (QStringList{Constants::UnsupportedDoc(), ""}));
    EXPECT_EQ(tools.printCalls().size(), 1);
    EXPECT_EQ(terminator->requests, 1);
}

TEST_F(IntegrationAppAutomationEntries, TheMailResponsesHandTheMessageToTheMailClient)
{
    const struct {
        const char* word;
        const char* responseAction;
    } cases[] = {{"reply", "Reply To"}, {"replyAll", "Reply All"}, {"forward", "Forward"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.word);
        const RecordingProgram response = script("AppleMailResponseOptions.scpt", 0, "true");
        QFile::remove(AutomationFiles::resultPath());
        terminator->requests = 0;

        EXPECT_TRUE(flow({row.word, "LIB!5001.1"}));

        // Compares the whole map, so an extra key would fail too. A mail response reports one
        // status as text, not a list of booleans as the document actions do.
        EXPECT_EQ(result(), (QVariantMap{{"Status", "YES"}, {"NewDocumentID", ""}, {"FailedCheckinDocList",
                                                                                  QVariantList{QVariantMap()}}}));
        // The second argument is read by index next, so the count is asserted first.
        ASSERT_EQ(response.arguments().size(), 2);
        EXPECT_EQ(response.arguments()[1], row.responseAction);
        EXPECT_EQ(terminator->requests, 1);
        EXPECT_TRUE(logged().contains(QString("Begin ") + row.word));
        EXPECT_TRUE(logged().contains(QString("End ") + row.word));
    }
}

TEST_F(IntegrationAppAutomationEntries, AnActionWithTooFewEntriesOnlyLogsItsPair)
{
    // Each row is one entry short. MultiDocDownload needs a folder and a list, so it falls short
    // even with one argument, while the others have none at all.
    const struct {
        QStringList rest;
        const char* logPair;
    } cases[] = {
        {{"reply"}, "reply"},       {{"replyAll"}, "replyAll"},   {{"forward"}, "forward"},
        {{"Print"}, "print"},       {{"CheckOut"}, "Check-Out"},  {{"CheckIn"}, "Check-In"},
        {{"MultiDocDownload", chosenFolder()}, "Multi-Download"},
    };
    // Forgets the requests made while signing in, so that the empty list after the loop speaks for
    // the rows alone.
    server.control("DELETE", "/_test/requests");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.logPair);
        // Cleared before each run, so that the check below shows that the folder of the incomplete
        // MultiDocDownload was not taken over.
        LaunchContext::setSelectedDirectoryforDocumentDownload(QString());

        EXPECT_FALSE(flow(row.rest));

        EXPECT_TRUE(logged().contains(QString("Begin ") + row.logPair));
        EXPECT_TRUE(logged().contains(QString("End ") + row.logPair));
        EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), QString());
    }
    // Nothing is reset inside the loop, so these checks after it cover all rows together: a
    // result, a request to quit or a server call from one of them would still show.
    EXPECT_FALSE(resultWritten());
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(IntegrationAppAutomationEntries, OutsideItsActionsOrItsRunTheFlowLeavesTheEventAlone)
{
    // Both the switch and the action are matched by exact case, so "yes", "checkout" and
    // "download" do nothing. The flow also passes over sendLink, which belongs to the hook, and
    // over the words of ordinary launch modes.
    const struct {
        const char* name;
        const char* automationSwitch;
        QStringList rest;
    } cases[] = {
        {"the switch off", "NO", {"reply", "LIB!5001.1"}},
        {"the switch in lower case", "yes", {"CheckOut", "LIB!1234.2"}},
        {"no action", "YES", {}},
        {"an action in another case", "YES", {"checkout", "LIB!1234.2"}},
        {"download in lower case", "YES", {"download", "LIB!1234.2"}},
        {"a hook's action", "YES", {"sendLink", kTwoIds}},
        {"a launch mode", "YES", {"Save", "/tmp/a.docx", "Word", "/tmp/a.docx"}},
    };
    // Put in place so that a reply started in spite of the switch would be recorded.
    const RecordingProgram response = script("AppleMailResponseOptions.scpt");
    server.control("DELETE", "/_test/requests");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        switchAutomation(row.automationSwitch);

        EXPECT_FALSE(flow(row.rest));
    }
    EXPECT_FALSE(resultWritten());
    EXPECT_FALSE(response.wasStarted());
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_FALSE(logged().contains("Begin reply"));
}

TEST_F(IntegrationAppAutomationEntries, DownloadSignsInSilentlyAndGoesToTheDispatcher)
{
    EXPECT_TRUE(flow({"Download", "LIB!1234.2"}));

    const QVariantMap written = result();
    // Download reports single values for its one document, under Status, NewDocumentID and
    // FilePath, instead of the lists the other document actions write.
    EXPECT_EQ(written.value("Status"), "YES") << written.value("Message").toString().toStdString();
    EXPECT_EQ(written.value("NewDocumentID"), "LIB!1234.2");
    EXPECT_TRUE(QFileInfo::exists(written.value("FilePath").toString())) << written.value("FilePath").toString().toStdString();
    EXPECT_EQ(terminator->requests, 1);
    // No log pair of its own: the dispatcher's lines tell the run.
    EXPECT_FALSE(logged().contains("\"Begin Download\""));
    // Goes line by line, so that a failure prints only the line concerned and not the whole log.
    for (const QString& line : logged().split('\n'))
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(IntegrationAppAutomationEntries, TheHookSendsThroughTheDispatcherWithTheWordTrimmed)
{
    // Must exist before the hook runs, because it records the arguments the mail is sent with.
    const CorvaneTest::MailScript mail(".Mail.scpt");

    // The space before the word and the line break after it are dropped before the comparison; the
    // case still has to match, as the next test shows.
    EXPECT_TRUE(hook({" sendLink\n", kTwoIds}));

    EXPECT_EQ(result().value("Status"), "YES") << result().value("Message").toString().toStdString();
    // Index 4 is read below, so at least five arguments are required before going on.
    ASSERT_GE(mail.arguments().size(), 5);
    EXPECT_EQ(mail.arguments().at(3), "Send Link");
    EXPECT_EQ(mail.arguments().at(4), "2");
    EXPECT_EQ(terminator->requests, 1);
}

TEST_F(IntegrationAppAutomationEntries, TheHookLeavesEveryOtherLaunchAlone)
{
    // The counterpart of the flow's table: Download is left to the flow just as sendLink is left
    // to the hook, so each entry answers only its own words.
    const struct {
        const char* name;
        const char* automationSwitch;
        QStringList rest;
    } cases[] = {
        {"the switch off", "NO", {"sendLink", kTwoIds}},
        {"no action", "YES", {}},
        {"a flow action", "YES", {"Download", "LIB!1234.2"}},
        {"an action in another case", "YES", {"SendLink", kTwoIds}},
    };
    server.control("DELETE", "/_test/requests");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        switchAutomation(row.automationSwitch);

        EXPECT_FALSE(hook(row.rest));
    }
    EXPECT_FALSE(resultWritten());
    EXPECT_EQ(terminator->requests, 0);
    EXPECT_TRUE(requests().isEmpty());
}
