#include "IntegrationProgram.h"

#include "Platform/Folders.h"
#include "RestV2/RestV2DownloadSupport.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/RecordingProgram.h"
#include "Support/RecordingMailScript.h"
#include "Support/TestFiles.h"
#include "Support/TestProcess.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <chrono>

namespace {

using namespace RestV2DownloadSupport;
using IntegrationProgram::expectSuitesClean;

const QString kTwoIds = QStringLiteral("[\"LIB!1234.2\",\"LIB!4711.1\"]");

// The built program driven by the automation harness against the test server,
// signed in as JDOE, with every log line kept. Mail goes to the desktop's
// default mail client.
class IntegrationAppAutomationRun : public DownloadServerTest {
protected:
    void SetUp() override
    {
        DownloadServerTest::SetUp();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        Global::Config().loadConfig();
        Global::setServerURL(server.serverName());
        signIn();
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
    }

    // The harness's report of one run: exit code, output and the result plist.
    // `input` holds further "KEY=VALUE" entries of the input plist.
    static QJsonObject run(const QString& automationSwitch, const QStringList& arguments,
                           const QStringList& input = {})
    {
        const QString python = QStandardPaths::findExecutable("python3");
        EXPECT_FALSE(python.isEmpty()) << "python3 is missing; run scripts/setup";
        QStringList harnessArguments{CORVANE_AUTOMATION_RUN_SCRIPT, "--set", "isAutomation=" + automationSwitch};
        for (const QString& entry : input)
            harnessArguments << "--set" << entry;
        harnessArguments << "--timeout" << "30" << "--" << CorvaneTest::builtProgram("corvane-integration");
        CorvaneTest::TestProcess harness(python, harnessArguments + arguments, IntegrationProgram::programEnvironment());
        EXPECT_TRUE(harness.waitForExit(std::chrono::seconds(60)));
        EXPECT_EQ(harness.exitCode(), 0) << harness.standardError().toStdString();
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(harness.standardOutput(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(report.value("exitCode").toInt(-1), 0) << report.value("stderr").toString().toStdString();
        return report;
    }

    // Every line the program logged.
    static QString programLog()
    {
        QString content;
        QDirIterator logs(Folders::userLogs(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext())
            content += QString::fromUtf8(contentOf(logs.next()).value_or(QByteArray()));
        return content;
    }


    QString checkedOutBy(const QString& document) const
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject().value("checked_out_by").toString();
    }
};

}  // namespace

TEST_F(IntegrationAppAutomationRun, MultiDocDownloadFetchesEveryDocumentIntoTheFolder)
{
    const QJsonObject results = run("YES", {"MultiDocDownload", chosenFolder(), kTwoIds}).value("results").toObject();

    EXPECT_EQ(results.value("status").toArray().toVariantList(), (QVariantList{true, true}))
        << QJsonDocument(results).toJson().toStdString();
    EXPECT_EQ(results.value("ReadOnly").toArray().toVariantList(), (QVariantList{false}));
    const QJsonArray paths = results.value("downloadDocumentsPath").toArray();
    ASSERT_EQ(paths.size(), 2);
    for (const QJsonValue& path : paths) {
        EXPECT_EQ(QFileInfo(path.toString()).absolutePath(), QDir::cleanPath(chosenFolder())) << path.toString().toStdString();
        EXPECT_TRUE(QFileInfo::exists(path.toString())) << path.toString().toStdString();
    }
    EXPECT_TRUE(programLog().contains("End Multi-Download"));
    expectSuitesClean();
}

TEST_F(IntegrationAppAutomationRun, CheckOutWritesItsListsWithReadOnlyFalse)
{
    const QJsonObject results = run("YES", {"CheckOut", "LIB!1234.2"}).value("results").toObject();

    EXPECT_EQ(results.value("status").toArray().toVariantList(), (QVariantList{true}))
        << QJsonDocument(results).toJson().toStdString();
    EXPECT_EQ(results.value("ReadOnly").toArray().toVariantList(), (QVariantList{false}));
    EXPECT_EQ(results.value("downloadDocumentsPath").toArray().at(0).toString(),
              checkoutFolder() + "Report (1234.v2).docx");
    EXPECT_EQ(checkedOutBy("LIB!1234"), "JDOE");
    expectSuitesClean();
}

TEST_F(IntegrationAppAutomationRun, SendLinkHandsBothLinksToTheMailClientBeforeAnyWindow)
{
    const CorvaneTest::MailScript mail(".DefaultMailClient.scpt");

    const QJsonObject results = run("YES", {"sendLink", kTwoIds}).value("results").toObject();

    EXPECT_EQ(results.value("Status").toString(), "YES") << QJsonDocument(results).toJson().toStdString();
    const QStringList arguments = mail.arguments();
    ASSERT_GE(arguments.size(), 7) << arguments.join(", ").toStdString();
    EXPECT_EQ(arguments.at(3), "Send Link");
    EXPECT_EQ(arguments.at(4), "2");
    for (const QString& attached : arguments.mid(5))
        EXPECT_TRUE(attached.endsWith(".dlk")) << attached.toStdString();
    const QString log = programLog();
    EXPECT_TRUE(log.contains("End SendLink"));
    EXPECT_FALSE(log.contains("Splash shows"));
    expectSuitesClean();
}

TEST_F(IntegrationAppAutomationRun, WithTooFewEntriesOrTheSwitchOffNothingIsWritten)
{
    const struct {
        const char* name;
        const char* automationSwitch;
        QStringList arguments;
    } cases[] = {
        {"reply without its id", "YES", {"reply"}},
        {"a check-out with the switch off", "NO", {"CheckOut", "LIB!1234.2"}},
        {"a send with the switch off", "NO", {"sendLink", kTwoIds}},
    };
    const CorvaneTest::MailScript mail(".DefaultMailClient.scpt");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);

        const QJsonObject report = run(row.automationSwitch, row.arguments);

        EXPECT_TRUE(report.value("results").isNull()) << QJsonDocument(report).toJson().toStdString();
        expectSuitesClean();
    }
    EXPECT_FALSE(mail.ran());
    EXPECT_TRUE(checkedOutBy("LIB!1234").isEmpty());
    EXPECT_TRUE(programLog().contains("Begin reply"));
}

struct WindowModeRun {
    const char* name;
    // After the program; "<document>" stands for a document of the user's.
    QStringList arguments;
    QStringList input;
    // The result plist's entries that the harness checks.
    QJsonObject expected;
};

void PrintTo(const WindowModeRun& row, std::ostream* out)
{
    *out << row.name;
}

class IntegrationAppWindowModeRun : public IntegrationAppAutomationRun,
                                    public testing::WithParamInterface<WindowModeRun> {};

// A filing window's mode files without showing its dialog and records the
// outcome where the harness reads it.
TEST_P(IntegrationAppWindowModeRun, FilesWithoutADialogAndRecordsTheOutcome)
{
    const WindowModeRun& c = GetParam();
    const QString document = home() + "/Projects/Report.docx";
    ASSERT_TRUE(QDir().mkpath(home() + "/Projects"));
    CorvaneTest::writeBytes(document, "the user's edit");
    QStringList arguments = c.arguments;
    arguments.replaceInStrings("<document>", document);
    const CorvaneTest::RecordingProgram insertScript(Folders::scriptFolder() + "/insert.scpt");
    const CorvaneTest::MailScript mail(".Mail.scpt");

    const QJsonObject expected =
        QJsonDocument::fromJson(QJsonDocument(c.expected).toJson().replace("<document>", document.toUtf8())).object();

    const QJsonObject results = run("YES", arguments, c.input).value("results").toObject();

    for (auto entry = expected.begin(); entry != expected.end(); ++entry)
        EXPECT_EQ(results.value(entry.key()), entry.value()) << entry.key().toStdString() << " in "
                                                             << QJsonDocument(results).toJson().toStdString();
    if (c.arguments.first() == "InsertLink") {
        EXPECT_EQ(insertScript.arguments(), (QStringList{"InsertWordLink", "1234", "3",
                                                         "cvl://dms=h&&lib=LIB&&num=1234&&ver=3", "Offer", "Offer"}));
    }
    EXPECT_EQ(mail.ran(), c.arguments.first() == "InsertAttachment");
    // Once the run is over no sign-in window waits for a person, nor the dialog's page.
    EXPECT_FALSE(programLog().contains("Begin showLoginDialog"));
    for (const QJsonObject& request : requests())
        EXPECT_FALSE(request.value("target").toString().startsWith("/dialogs/")) << request.value("target").toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IntegrationAppWindowModeRun,
    testing::Values(
        WindowModeRun{"Save",
                      {"Save", "<document>", "Word", "<document>"},
                      {"FolderID=LIB!77", "Filename=Plan"},
                      {{"Status", "YES"}, {"NewDocumentID", "LIB!5002.1"}}},
        WindowModeRun{"UploadDocuments",
                      {"UploadDocuments", "<document>"},
                      {"FolderID=LIB!77"},
                      {{"uploadDocuments", QJsonArray{QJsonObject{{"DocId", "LIB!5002.1"},
                                                                  {"FilePath", "<document>"},
                                                                  {"Status", "YES"}}}}}},
        WindowModeRun{"InsertLink",
                      {"InsertLink", "Word"},
                      {"DocumentID=LIB!1234.2", R"(InsertLinkAction="1")",
                       R"(doc_profile={"cvl":"cvl:dms=h&&lib=LIB&&num=1234&&ver=2","id":"LIB!1234.2",)"
                       R"("latest":"LIB!1234.3","name":"Offer"})"},
                      {{"Status", "YES"}}},
        WindowModeRun{"InsertAttachment",
                      {"InsertAttachment", "AppleMail"},
                      {"DocumentID=LIB!1234.2,LIB!4711.1", R"(action="1")"},
                      {{"Status", "YES"}}}),
    [](const auto& info) { return std::string(info.param.name); });
