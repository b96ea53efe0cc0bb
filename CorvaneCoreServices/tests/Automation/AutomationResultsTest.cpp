/*
 * Calls the result writers directly and reads back the property list they leave. Most writers
 * merge their keys into a dictionary and print "true" or "false" for the harness, whereas the
 * component-test writer keeps an array and prints no such line. Both forms share one path, so a
 * writer that finds the other form, or a file it cannot parse, starts afresh. The fixture captures
 * standard output for the whole test, which lets a test compare the printed lines of all its calls
 * at once. The expected mode of the file is 0600 after a write, whatever it was before.
 */
#include "AutomationSwitches/Automation.h"

#include "AutomationFiles.h"
#include "Foundation/Log.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace AutomationFiles;

namespace {

class AutomationResults : public testing::Test {
protected:
    void SetUp() override
    {
        dataFolder();
        // The writers tell the harness their outcome on standard output.
        testing::internal::CaptureStdout();
    }

    void TearDown() override
    {
        // gtest allows one capture of standard output at a time, so a test that never looked at
        // its output has the capture ended here; otherwise the next SetUp could not start one.
        if (!m_checkedOutput)
            printed();
    }

    std::string printed()
    {
        // Fetching the text ends the capture, so a test can call this, or expectPrinted(), just
        // once and after its last writer call.
        m_checkedOutput = true;
        return testing::internal::GetCapturedStdout();
    }

    void expectPrinted(const std::string& lines) { EXPECT_EQ(printed(), lines); }

    Automation automation;

private:
    bool m_checkedOutput = false;
};

// Lets a test tell apart the ways a field can lack a value: nullopt, a null QVariant and a
// QVariant that holds nullptr.
CacheRecord record(std::initializer_list<std::pair<QString, std::optional<QVariant>>> values)
{
    CacheRecord result;
    for (const auto& [key, value] : values)
        result.insert(key, value);
    return result;
}

}  // namespace

TEST_F(AutomationResults, AFirstSuccessCreatesAFileWithStatusAndDocumentOnly)
{
    // Neither the message nor the empty file path gets a key: a success does not store its
    // message, and an empty path is left out.
    automation.writeCheckinResultInPlist(true, "", "Active!32716.2", "ignored", {});
    expectPrinted("true\n");
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"Status", "YES"}, {"NewDocumentID", "Active!32716.2"}}));
    EXPECT_EQ(modeOf(resultPath()), 0600u);
}

TEST_F(AutomationResults, CheckinResultsMergeWithTheEarlierOnes)
{
    automation.writeCheckinResultInPlist(true, "/docs/a.docx", "Active!1.1", "", {});
    // A failure changes Status and adds Message, but its empty id and path leave the values of the
    // earlier success in place.
    automation.writeCheckinResultInPlist(false, "", "", "Upload failed", {});
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"Status", "NO"},
                                               {"NewDocumentID", "Active!1.1"},
                                               {"Message", "Upload failed"},
                                               {"FilePath", "/docs/a.docx"}}));
    // A success does store its id even when empty, so Active!1.1 gives way to "", while the
    // message of the failure before it stays.
    automation.writeCheckinResultInPlist(true, "", "", "", {});
    const QVariantMap results = resultDictionary();
    EXPECT_EQ(results.value("Status"), "YES");
    EXPECT_EQ(results.value("NewDocumentID"), "");
    EXPECT_EQ(results.value("Message"), "Upload failed");
    // The failed check-in prints "true" as well: the line tells whether the result was written,
    // not whether the check-in worked.
    expectPrinted("true\ntrue\ntrue\n");
}

TEST_F(AutomationResults, FailedCheckinsKeepOnlyTheNineAttributesWithValues)
{
    // The first record has eleven fields. database and failedmessage drop out for want of a value,
    // and checkouttime drops out although it has one, because it is not among the nine; seven
    // fields remain. The second record tries the empty forms on all nine.
    const QList<CacheRecord> records{
        record({{"docid", QVariant("Active!5.1")}, {"database", std::nullopt}, {"server", QVariant("srv")},
                {"failedmessage", QVariant()}, {"currentstate", QVariant(qint64(2))}, {"currentstatus", QVariant("Failed")},
                {"documentname", QVariant("a.docx")}, {"fullfilepath", QVariant("/d/a.docx")},
                {"version", QVariant(qint64(1))}, {"checkouttime", QVariant("later")},
                {"owner", QVariant::fromValue(nullptr)}}),
        record({{"docid", std::nullopt}, {"database", QVariant()}, {"server", std::nullopt}, {"failedmessage", std::nullopt},
                {"currentstate", std::nullopt}, {"currentstatus", std::nullopt}, {"documentname", std::nullopt},
                {"fullfilepath", std::nullopt}, {"version", QVariant::fromValue(nullptr)}}),
        CacheRecord(),
    };
    // Records with nothing left stay in the list as empty maps, so three records in give three
    // out.
    EXPECT_EQ(automation.removeNullValuesFromDictionary(records),
              (QList<QVariantMap>{{{"docid", "Active!5.1"}, {"server", "srv"}, {"currentstate", qint64(2)},
                                   {"currentstatus", "Failed"}, {"documentname", "a.docx"},
                                   {"fullfilepath", "/d/a.docx"}, {"version", qint64(1)}},
                                  {},
                                  {}}));
    EXPECT_TRUE(automation.removeNullValuesFromDictionary({}).isEmpty());

    automation.writeCheckinResultInPlist(false, "", "", "failed", records);
    const QVariantList written = resultDictionary().value("FailedCheckinDocList").toList();
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.at(0).toMap().value("docid"), "Active!5.1");
    EXPECT_TRUE(written.at(1).toMap().isEmpty());

    // No records leave the earlier list alone.
    automation.writeCheckinResultInPlist(true, "", "Active!6.1", "", {});
    EXPECT_EQ(resultDictionary().value("FailedCheckinDocList").toList().size(), 3);
    expectPrinted("true\ntrue\n");
}

TEST_F(AutomationResults, UploadResultsGrowByOneEntryPerCall)
{
    // A value of the wrong type under uploadDocuments is replaced by a new list, while the Status
    // next to it is kept.
    writeXml(resultPath(), QVariantMap{{"uploadDocuments", "not a list"}, {"Status", "YES"}});
    automation.writeCheckinResultInPlistForUpload(true, "/d/1.docx", "Active!1.1", "m", {});
    EXPECT_EQ(resultDictionary().value("uploadDocuments").toList().size(), 1);
    automation.writeCheckinResultInPlistForUpload(false, "/d/2.docx", "", "m", {record({{"docid", QVariant("x")}})});
    automation.writeCheckinResultInPlistForUpload(true, "/d/3.docx", "Active!3.1", "m", {});
    const QVariantMap results = resultDictionary();
    // The second upload failed, yet the outer Status is still the one written at the start; each
    // upload's outcome is in its own entry.
    EXPECT_EQ(results.value("Status"), "YES");
    // The failed-document record handed to the second call is not stored by this writer.
    EXPECT_FALSE(results.contains("FailedCheckinDocList"));
    EXPECT_EQ(results.value("uploadDocuments").toList(),
              (QVariantList{QVariantMap{{"DocId", "Active!1.1"}, {"Status", "YES"}, {"FilePath", "/d/1.docx"}},
                            QVariantMap{{"DocId", ""}, {"Status", "NO"}, {"FilePath", "/d/2.docx"}},
                            QVariantMap{{"DocId", "Active!3.1"}, {"Status", "YES"}, {"FilePath", "/d/3.docx"}}}));
    expectPrinted("true\ntrue\ntrue\n");
}

TEST_F(AutomationResults, EachWriterSetsItsOwnKeysWithTheirTypes)
{
    // The order of the calls matters, since some writers share keys. The select-and-save lists
    // replace those of e-mail filing, and the download's status {true} replaces the print result
    // {true, false}, while docId and errorMessage from the print call remain. Of the two temporary
    // paths the later one is kept, in a list of one.
    automation.writeCheckinResultInPlistForPrefrenceSetting("https://srv", "2", "1");
    automation.writeEmailfilingResultInPlist({"f.eml"}, {"a.eml", "b.eml"});
    automation.writeSelectandSaveResultInPlist({"s.pdf"}, {}, {{"x.pdf", "too large"}});
    automation.writePrintResultInPlist({true, false}, {"Active!1.1", "Active!2.1"}, {"", "failed"});
    automation.writeDownloadedFilesResultInPlist({true}, {"ok"}, {""}, {"/d/a.docx"}, {false});
    automation.writeTempPathInPlist("/tmp/first");
    automation.writeTempPathInPlist("/tmp/second");
    expectPrinted("true\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\n");

    EXPECT_EQ(resultDictionary(),
              (QVariantMap{
                  {"PrefrenceSettings",
                   QVariantMap{{"serverUrl", "https://srv"}, {"defaultMailClient", "2"}, {"checkinOption", "1"}}},
                  {"failedDocuments", QVariantList{}},
                  {"SuccessfullyUplodedDocuments", QVariantList{"s.pdf"}},
                  {"errorMessage", QVariantList{"", "failed"}},
                  {"status", QVariantList{true}},
                  {"docId", QVariantList{"Active!1.1", "Active!2.1"}},
                  {"message", QVariantList{"ok"}},
                  {"errorDescription", QVariantList{""}},
                  {"downloadDocumentsPath", QVariantList{"/d/a.docx"}},
                  {"ReadOnly", QVariantList{false}},
                  {"UploadFilePath", QVariantList{"/tmp/second"}},
              }));
    EXPECT_EQ(modeOf(resultPath()), 0600u);
}

TEST_F(AutomationResults, AFileOfAnotherFormIsStartedAnew)
{
    // The text breaks off inside a key, so it cannot be parsed; the writer begins a new dictionary
    // and still prints just "true".
    writeBytes(resultPath(), "<plist><dict><key>Status");
    automation.writeTempPathInPlist("/tmp/a");
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"UploadFilePath", QVariantList{"/tmp/a"}}}));

    // Turns the file into an array, which the dictionary writer after it discards. Three calls
    // print two lines, because the component-test writer prints none.
    automation.writeComponentTestingResultInPlist(true, "/d/a", "Active!1.1", "FILE CLOSED");
    automation.writeTempPathInPlist("/tmp/b");
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"UploadFilePath", QVariantList{"/tmp/b"}}}));
    expectPrinted("true\ntrue\n");
}

TEST_F(AutomationResults, WithoutTheDataFolderNothingIsCreatedAndFalseIsPrinted)
{
    // SetUp has created the folder, so it has to go again. From here on the test must not call
    // resultPath(), which would bring the folder back and spoil the last check.
    ASSERT_TRUE(QDir(Automation::automationDataFolder()).removeRecursively());
    automation.writeCheckinResultInPlist(true, "", "Active!1.1", "", {});
    automation.writeComponentTestingResultInPlist(true, "", "", "");
    // The single line comes from the check-in writer; the component-test writer fails silently.
    expectPrinted("false\n");
    EXPECT_FALSE(QFile::exists(Automation::automationDataFolder()));
}

TEST_F(AutomationResults, ARewriteGivesBackTheOwnerOnlyMode)
{
    writeXml(resultPath(), QVariantMap{{"Status", "NO"}});
    // Widens the mode first, so the 0600 below must come from the rewrite and not from the file's
    // creation.
    ASSERT_EQ(::chmod(QFile::encodeName(resultPath()).constData(), 0644), 0);
    automation.writeCheckinResultInPlist(true, "", "Active!1.1", "", {});
    EXPECT_EQ(modeOf(resultPath()), 0600u);
}

TEST_F(AutomationResults, LoginCredentialsAreWrittenOnlyDuringAnAutomationRun)
{
    // There is no input property list yet, so the call writes nothing and prints nothing.
    automation.writeLoginCredentials(true, "access-1", "refresh-1", "");
    EXPECT_FALSE(QFile::exists(resultPath()));
    // A lower-case "yes" does not count as the switch either.
    writeXml(inputPath(), QVariantMap{{"isAutomation", "yes"}});
    automation.writeLoginCredentials(false, "access-1", "refresh-1", "denied");
    EXPECT_FALSE(QFile::exists(resultPath()));

    writeXml(inputPath(), QVariantMap{{"isAutomation", "YES"}});
    automation.writeLoginCredentials(false, "", "", "denied");
    automation.writeLoginCredentials(true, "access-2", "refresh-2", "not written");
    expectPrinted("true\ntrue\n");
    // The two calls merge: the success sets the status and tokens but not its message, so "denied"
    // from the failed login before it is still there.
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"status", true},
                                               {"AccessToken", "access-2"},
                                               {"RefreshToken", "refresh-2"},
                                               {"errorMessage", "denied"}}));
    EXPECT_EQ(modeOf(resultPath()), 0600u);
}

TEST_F(AutomationResults, NoLogLineCarriesAToken)
{
    CorvaneTest::logEverythingTo(CorvaneTest::currentHome().home() + "/logs");
    // The token is put into the input as well, so that getToken() has a value it could leak into
    // the log.
    writeXml(inputPath(), QVariantMap{{"isAutomation", "YES"}, {"token", "input-token-7"}});

    automation.writeLoginCredentials(true, "access-secret-1", "refresh-secret-1", "");
    automation.getToken();
    Global::setLoggingEnabled(false);

    const QString log = QString::fromUtf8(readBytes(Log::logger().directory() + "/Tester-0.log"));
    // Proves that the calls were logged at all; with an empty log the checks for the secrets would
    // pass without meaning anything.
    EXPECT_TRUE(log.contains("writeLoginCredentials")) << log.toStdString();
    for (const char* secret : {"access-secret-1", "refresh-secret-1", "input-token-7"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(AutomationResults, ComponentTestResultsFormAListInCallOrder)
{
    // An empty file counts as no earlier results and, unlike a broken one, leads to no message on
    // standard output.
    writeBytes(resultPath(), "");
    automation.writeComponentTestingResultInPlist(true, "/d/a.docx", "Active!1.1", "FILE CLOSED");
    EXPECT_EQ(resultArray().size(), 1);
    automation.writeComponentTestingResultInPlist(false, "/d/b.docx", "Active!2.1", "FAILED");
    // Empty texts are kept as "" here, so each entry has all four keys, whereas the check-in
    // writer leaves out an empty path.
    automation.writeComponentTestingResultInPlist(false, "", "", "UNDO CHECKOUT");
    expectPrinted("");
    EXPECT_EQ(resultArray(),
              (QVariantList{
                  QVariantMap{{"Status", "YES"}, {"NewDocumentID", "Active!1.1"}, {"Message", "FILE CLOSED"},
                              {"FilePath", "/d/a.docx"}},
                  QVariantMap{{"Status", "NO"}, {"NewDocumentID", "Active!2.1"}, {"Message", "FAILED"},
                              {"FilePath", "/d/b.docx"}},
                  QVariantMap{{"Status", "NO"}, {"NewDocumentID", ""}, {"Message", "UNDO CHECKOUT"}, {"FilePath", ""}},
              }));
    EXPECT_EQ(modeOf(resultPath()), 0600u);
}

TEST_F(AutomationResults, AComponentTestResultReplacesAnUnusableFile)
{
    // A dictionary parses well but is not the array form, so it is replaced rather than extended.
    writeXml(resultPath(), QVariantMap{{"Status", "YES"}});
    automation.writeComponentTestingResultInPlist(true, "/d/a", "Active!1.1", "FILE CLOSED");
    EXPECT_EQ(resultArray().size(), 1);

    // This text breaks off inside the array, so the entry written just before is lost and the list
    // starts again with one entry.
    writeBytes(resultPath(), "<plist><array><dict>");
    automation.writeComponentTestingResultInPlist(true, "/d/b", "Active!2.1", "FILE CLOSED");
    // The parse error goes to standard output, nothing else does.
    const std::string output = printed();
    EXPECT_NE(output.find("python.result.plist: "), std::string::npos) << output;
    // One line break over both calls shows that replacing the dictionary printed nothing and the
    // broken file gave a single message.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    const QVariantList entries = resultArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).toMap().value("FilePath"), "/d/b");
}

TEST_F(AutomationResults, ACopyReplacesTheEarlierOneOfTheSameName)
{
    const QString first = CorvaneTest::currentHome().home() + "/one/Report.docx";
    const QString second = CorvaneTest::currentHome().home() + "/two/Report.docx";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(first).path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(second).path()));
    writeBytes(first, "first");
    writeBytes(second, "second");

    automation.CreateCopyForFileForAutomation(first);
    automation.CreateCopyForFileForAutomation(second);
    // Both sources share the base name Report.docx, so they aim at the same copy; the folder's
    // path already ends with a separator.
    const QString copy = Automation::automationDataFolder() + "Report.docx";
    EXPECT_EQ(readBytes(copy), "second");
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"UploadFilePath", QVariantList{copy}}}));

    // A source that does not exist leaves the recorded path as it was and prints nothing, hence
    // two lines for three calls.
    automation.CreateCopyForFileForAutomation(CorvaneTest::currentHome().home() + "/missing.docx");
    EXPECT_EQ(resultDictionary(), (QVariantMap{{"UploadFilePath", QVariantList{copy}}}));
    expectPrinted("true\ntrue\n");
}

namespace {

// Writes its results to a file of its own.
class RedirectedResults : public Automation {
public:
    QString getAutomationPlistPath() override { return dataFolder() + "elsewhere.plist"; }
};

}  // namespace

TEST_F(AutomationResults, ASubclassRedirectsTheResultPlist)
{
    RedirectedResults redirected;
    redirected.writeTempPathInPlist("/tmp/a");
    // Finds the dictionary of the call above in the redirected file and replaces it, so both forms
    // of writer are shown to take their path from the override.
    redirected.writeComponentTestingResultInPlist(true, "", "", "");
    expectPrinted("true\n");
    EXPECT_FALSE(QFile::exists(resultPath()));
    EXPECT_TRUE(QFile::exists(dataFolder() + "elsewhere.plist"));
}
