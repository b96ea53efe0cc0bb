#include "InstalledSuite.h"

#include "Messaging/NotificationController.h"
#include "Platform/Folders.h"
#include "Platform/ScriptRunner.h"
#include "Session/Global.h"
#include "Session/RecordingProgram.h"
#include "Support/ChildMode.h"
#include "Support/FakeNotificationService.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

using namespace CorvaneTest;
using namespace std::chrono_literals;

namespace {

const char* kRecordVariable = "CORVANE_TEST_NOTIFY_RECORD";
// Quotes, $x, a semicolon, backquotes, a backslash and a word starting with a dash: a script that
// lets a shell expand or split the name hands on something other than what the tests compare.
const QString kHostile = QStringLiteral("Rep'ort \"$x\";`id` \\ -a.docx");

// The installed scripts with the desktop tools they call replaced by recording stand-ins.
class InstalledScripts : public InstalledSuite {
protected:
    void SetUp() override
    {
        InstalledSuite::SetUp();
        QDir().mkpath(m_tools);
        qputenv("PATH", (m_tools + ':' + qEnvironmentVariable("PATH")).toUtf8());
        qputenv("CORVANE_BROWSER", (m_tools + "/browser").toUtf8());
    }

    RecordingProgram tool(const QString& name, int exitStatus = 0) const
    {
        return RecordingProgram(m_tools + '/' + name, exitStatus);
    }

    // A file of the test's home whose name no shell may read.
    static QString hostileFile(const QString& name = kHostile)
    {
        const QString path = currentHome().home() + "/Docs/" + name;
        QDir().mkpath(currentHome().home() + "/Docs");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // Uses EXPECT because a function that returns a value cannot hold a fatal assertion; the exit
    // code goes back for the caller to compare.
    static int oneLineFailure(const QString& script, const QStringList& arguments)
    {
        const ProcessResult result = ScriptRunner::run(script, arguments);
        EXPECT_TRUE(result.started) << script.toStdString();
        EXPECT_EQ(result.standardError.count('\n'), 1) << result.standardError.toStdString();
        return result.exitCode;
    }

private:
    QString m_tools = currentHome().root() + "/tools";
};

}  // namespace

// Entered in the child process that the last test starts; the record path comes through the
// environment because that child gets no arguments.
CORVANE_TEST_CHILD_MODE(FakeNotificationService)
{
    return serveNotifications(qEnvironmentVariable(kRecordVariable));
}

TEST_F(InstalledScripts, TheBrowserScriptOpensWebAddressesOnly)
{
    const RecordingProgram browser = tool("browser");
    const QString address = "https://login.example/authorize?state=a'b$c;d&x=\"y\"";
    EXPECT_TRUE(Global::openWebBrowser(address));
    // The browser outlives the script: it records once it has started.
    ASSERT_TRUE(waitUntil([&] { return browser.wasStarted(); }, 10s));
    // The browser gets the percent-encoded form, with each double quote as %22, so the expected
    // argument is not the text of address itself.
    EXPECT_EQ(browser.arguments(), QStringList{QUrl(address).toString(QUrl::FullyEncoded)});

    QFile::remove(browser.path() + ".record");
    EXPECT_TRUE(ScriptRunner::run("WebBrowser.scpt", {"reload", address, "srv"}).succeeded());
    EXPECT_TRUE(ScriptRunner::run("WebBrowser.scpt", {"closeTab", address, "srv"}).succeeded());
    EXPECT_EQ(oneLineFailure("WebBrowser.scpt", {"open", "file:///etc/passwd"}), 1);
    EXPECT_EQ(oneLineFailure("WebBrowser.scpt", {"open"}), 64);
    EXPECT_FALSE(browser.wasStarted());
}

TEST_F(InstalledScripts, TheMailScriptsComposeWithTheirArgumentsInEitherOrder)
{
    const QString first = hostileFile();
    const QString second = hostileFile("Second file.pdf");
    const QString subject = QStringLiteral("Sub 'j' \"$x\"; `id`");
    const QStringList composed{"--utf8", "--subject", subject, "--attach", first, "--attach", second};
    struct Case {
        const char* script;
        QStringList arguments;
    };
    // The 2 announces how many paths follow it; .Mail.scpt gets its "Send Document" text after the
    // files, the others get theirs before the count. All three must yield the same xdg-email call.
    const Case cases[] = {
        {".DefaultMailClient.scpt", {"false", "user", subject, "Send Document", "2", first, second}},
        {".Mail.scpt", {"false", "user", subject, "2", first, second, "Send Document"}},
        {".Outlook.scpt", {"false", "user", subject, "Send Both", "2", first, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RecordingProgram mail = tool("xdg-email");
        const ProcessResult result = ScriptRunner::run(c.script, c.arguments);
        EXPECT_TRUE(result.succeeded()) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, "true\n");
        EXPECT_EQ(mail.arguments(), composed);
    }
}

TEST_F(InstalledScripts, AMessageWithLinksCarriesThemInItsBody)
{
    const RecordingProgram mail = tool("xdg-email");
    Global::setDefaultMailClient(MailClient::DefaultMailClient);
    const QString link = hostileFile("Report.dlk");
    EXPECT_TRUE(NotificationController::OpenMailClient(SendOptions::SendLink, "user", {link}, {"Report & Co"},
                                                       QStringList{"docx"}, QList<double>{12.0},
                                                       {"https://srv.example/LIB/1234"}, false, "", "Send Link"));
    const QStringList arguments = mail.arguments();
    const qsizetype body = arguments.indexOf("--body");
    // A missing --body gives -1, and body + 1 would then read argument 0 as the body, so the test
    // must stop here.
    ASSERT_GE(body, 0) << arguments.join(' ').toStdString();
    // The body must be plain text: an ampersand escaped for HTML would fail this match, and a tag
    // would fail the check for '<' below.
    EXPECT_TRUE(arguments[body + 1].contains("Report & Co")) << arguments[body + 1].toStdString();
    EXPECT_TRUE(arguments[body + 1].contains(": https://srv.example/LIB/1234")) << arguments[body + 1].toStdString();
    EXPECT_FALSE(arguments[body + 1].contains('<'));
    EXPECT_EQ(arguments.last(), link);
}

TEST_F(InstalledScripts, AMailThatCannotBeComposedIsAFailure)
{
    const RecordingProgram mail = tool("xdg-email");
    // Adding to the message being written has no counterpart.
    EXPECT_EQ(oneLineFailure(".DefaultMailClient.scpt", {"true", "u", "s", "Send Document", "0"}), 2);
    EXPECT_EQ(oneLineFailure(".Mail.scpt", {"false", "u", "s", "Send Document", "3", "/one"}), 64);
    EXPECT_FALSE(mail.wasStarted());

    const RecordingProgram failing = tool("xdg-email", 3);
    // The tool's own status 3 is not passed through: the script answers 1 and leaves out the
    // "true" it prints for a composed message.
    const ProcessResult result = ScriptRunner::run(".DefaultMailClient.scpt", {"false", "u", "s", "Send", "0"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardOutput.isEmpty());
}

TEST_F(InstalledScripts, ThePrintScriptHandsTheFileToLp)
{
    const QString path = hostileFile();
    {
        const RecordingProgram lp = tool("lp");
        EXPECT_TRUE(ScriptRunner::run("CorvanePrint.scpt", {path, "Word"}).succeeded());
        // Only the path reaches lp; the second argument, "Word", is not passed on.
        EXPECT_EQ(lp.arguments(), QStringList{path});
    }
    const RecordingProgram failing = tool("lp", 1);
    EXPECT_EQ(ScriptRunner::run("CorvanePrint.scpt", {path, "Word"}).exitCode, 1);
}

TEST_F(InstalledScripts, OnlyOpeningAFiledMessageHasAResponseScript)
{
    const QString message = hostileFile("Mail 'x' $y.eml");
    const RecordingProgram open = tool("xdg-open");
    const ProcessResult opened = ScriptRunner::run("DefaultMailClientResponseOptions.scpt", {message, "OpenEML"});
    EXPECT_TRUE(opened.succeeded()) << opened.standardError.toStdString();
    EXPECT_EQ(opened.standardOutput, "true\n");
    EXPECT_EQ(open.arguments(), QStringList{message});

    QFile::remove(open.path() + ".record");
    for (const char* action : {"Reply To", "Reply All", "Forward"})
        EXPECT_EQ(oneLineFailure("OutlookResponseOptions.scpt", {message, action}), 2) << action;
    EXPECT_FALSE(open.wasStarted());
}

TEST_F(InstalledScripts, ScriptsWithoutALinuxCounterpartFailWithStatusTwo)
{
    // Global reports a script's failure as false; the direct runs below also check the status and
    // the single line of error output.
    EXPECT_FALSE(Global::SaveAndCloseDocument("Microsoft Word"));
    EXPECT_FALSE(Global::closeDocument("Microsoft Word", "close"));
    EXPECT_FALSE(Global::insertHyperLink("InsertWordLink", "1234", "2", "cvl://x", "d", "t"));
    const QStringList scripts{".savedocument.scpt", ".closedocument.scpt", "insert.scpt", "CorvaneEmailFiling.scpt",
                              "CorvaneAppleEmailFiling.scpt"};
    for (const QString& script : scripts)
        EXPECT_EQ(oneLineFailure(script, {kHostile}), 2) << script.toStdString();
}

// On a bus of the test's own, so no other test's notification service answers.
TEST_F(InstalledScripts, FeedbackBecomesADesktopNotification)
{
    // With --nofork the daemon stays this child process, and --print-address=1 writes the address
    // to standard output, where waitForLine picks it up.
    TestProcess bus("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const QString address = bus.waitForLine("unix:", 10s).trimmed();
    ASSERT_FALSE(address.isEmpty()) << bus.standardError().toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const QString library = Folders::productApplications() + "/Script/.Corvane.Common.scpt";
    const QStringList feedback{"displayFeedback", "Filed \"$x\"", "Saved; `id`", kHostile};
    EXPECT_EQ(ProcessRunner::run(library, feedback).exitCode, 1);  // no service yet

    const QString record = currentHome().root() + "/notify.jsonl";
    QProcessEnvironment environment = childEnvironment("FakeNotificationService");
    environment.insert(kRecordVariable, record);
    TestProcess service(QCoreApplication::applicationFilePath(), {}, environment);
    // Waiting for this line keeps the script from calling before the service can answer.
    ASSERT_FALSE(service.waitForLine("ready", 10s).isEmpty()) << service.standardError().toStdString();

    const ProcessResult shown = ProcessRunner::run(library, feedback);
    EXPECT_TRUE(shown.succeeded()) << shown.standardError.toStdString();
    const QList<QJsonObject> calls = recordedNotifications(record);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["summary"].toString(), feedback[1]);
    // The first text becomes the summary; the remaining ones are joined by a newline into the
    // body.
    EXPECT_EQ(calls[0]["body"].toString(), feedback[2] + "\n" + kHostile);
    EXPECT_EQ(ProcessRunner::run(library, {"displayFeedback", "only a title"}).exitCode, 64);
}
