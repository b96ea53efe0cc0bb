#include "AgentTestSupport.h"

#include "AdobeReader.h"
#include "AppDelegate.h"
#include "TemporaryCopy.h"

#include "AutomationSwitches/Automation.h"
#include "Engine/StoreFixture.h"
#include "Foundation/Constants.h"
#include "Messaging/NotificationController.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/Global.h"
#include "Support/LogCapture.h"
#include "Support/RecordingAlertPresenter.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace AgentTest;

namespace {

using CorvaneTest::readBytes;
using CorvaneTest::writeBytes;

// ---- The link grammar ----

struct LinkCase {
    const char* name;
    // The link's text after percent-decoding, as Parse() takes it.
    QString text;
    // What Parse() returns. True means that the prefix was found, not that a field was filled:
    // "cvlmenu:" alone is accepted and leaves all four empty.
    bool accepted;
    QString menuAction;
    QString dPath;
    QString docType;
    QString oPath;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of the struct's bytes.
void PrintTo(const LinkCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderLinkGrammar : public testing::TestWithParam<LinkCase> {};

TEST_P(ReaderLinkGrammar, FillsTheFieldsTheTokensName)
{
    const LinkCase& c = GetParam();
    // The request is made from an empty link, so the fields hold what Parse() puts there and
    // nothing from the constructor.
    AdobeReader request({}, UrlSource::Client);

    EXPECT_EQ(request.Parse(c.text), c.accepted);
    EXPECT_EQ(request.menuAction(), c.menuAction);
    EXPECT_EQ(request.dPath(), c.dPath);
    EXPECT_EQ(request.docType(), c.docType);
    EXPECT_EQ(request.oPath(), c.oPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLinkGrammar,
    testing::Values(
        LinkCase{"save", "cvlmenu:menuAction=Save&&dPath=file:///Users/ann/Desktop/Plan.pdf", true, "Save",
                 "/Users/ann/Desktop/Plan.pdf", "", ""},
        LinkCase{"all_four_keys", "cvlmenu:menuAction=Save&&docType=pdf&&oPath=/o.pdf&&dPath=/d.pdf", true, "Save",
                 "/d.pdf", "pdf", "/o.pdf"},
        LinkCase{"slashes_after_the_prefix", "cvlmenu://menuAction=Open", true, "Open", "", "", ""},
        LinkCase{"slash_at_the_end", "cvlmenu:menuAction=Open/", true, "Open", "", "", ""},
        LinkCase{"blanks_before", " \n cvlmenu:menuAction=Open", true, "Open", "", "", ""},
        LinkCase{"prefix_in_other_letters", "CVLMENU:menuAction=Open", false, "", "", "", ""},
        LinkCase{"no_prefix", "menuAction=Open", false, "", "", "", ""},
        LinkCase{"prefix_only", "cvlmenu:", true, "", "", "", ""},
        LinkCase{"third_piece_dropped", "cvlmenu:docType=pdf=extra", true, "", "", "pdf", ""},
        LinkCase{"four_pieces_skip_the_token", "cvlmenu:docType=a=b=c&&menuAction=Save", true, "Save", "", "", ""},
        LinkCase{"key_without_value", "cvlmenu:menuAction&&docType=", true, "", "", "", ""},
        LinkCase{"last_of_a_key_twice_wins", "cvlmenu:menuAction=Open&&menuAction=Save", true, "Save", "", "", ""},
        LinkCase{"keys_in_other_letters_ignored", "cvlmenu:menuaction=Open&&DPATH=/x.pdf", true, "", "", "", ""},
        LinkCase{"path_cut_at_double_ampersand", "cvlmenu:dPath=/Users/ann/A&&B.pdf", true, "", "/Users/ann/A", "",
                 ""},
        LinkCase{"path_with_single_ampersand", "cvlmenu:dPath=/Users/ann/A&B.pdf", true, "", "/Users/ann/A&B.pdf",
                 "", ""},
        LinkCase{"every_file_scheme_removed_and_trimmed", "cvlmenu:dPath= file:///a/file://b.pdf \n", true, "",
                 "/a/b.pdf", "", ""},
        LinkCase{"other_values_taken_as_they_are", "cvlmenu:docType= file://pdf ", true, "", "", " file://pdf ",
                 ""}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Shared by the two decoding suites below: one makes a QUrl of the bytes, the other hands them
// over as text.
struct DecodingCase {
    const char* name;
    QByteArray encoded;
    // The decoded text; empty where the decoded bytes are not valid UTF-8.
    QString text;
};

void PrintTo(const DecodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderLinkText : public testing::TestWithParam<DecodingCase> {};

TEST_P(ReaderLinkText, IsTheFirstUrlPercentDecoded)
{
    const DecodingCase& c = GetParam();
    const QUrl url = QUrl::fromEncoded(c.encoded);
    // The second URL is there to be ignored: were the URLs joined, or the last one taken, its text
    // would show in the result.
    EXPECT_EQ(AdobeReader::geturlString({url, QUrl("cvlmenu:menuAction=Open")}), c.text);
}

// Decoding happens once: "100%25" becomes "100%", and the percent sign that results is not read as
// the start of another escape. The byte FF cannot occur in UTF-8, and such a link gives the empty
// text as a whole rather than a path with a replacement character, which would name some other
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLinkText,
    testing::Values(
        DecodingCase{"blank_and_quote", "cvlmenu:dPath=/a%20%22b%22.pdf", "cvlmenu:dPath=/a \"b\".pdf"},
        DecodingCase{"utf8", "cvlmenu:dPath=/%C3%A9t%C3%A9.pdf", "cvlmenu:dPath=/\u00e9t\u00e9.pdf"},
        DecodingCase{"encoded_percent", "cvlmenu:dPath=/100%25.pdf", "cvlmenu:dPath=/100%.pdf"},
        DecodingCase{"no_utf8", "cvlmenu:dPath=/%FF.pdf", ""}),
    [](const testing::TestParamInfo<DecodingCase>& info) { return std::string(info.param.name); });

// An empty list has no first element to read, so this case must be caught before the list is
// indexed.
TEST(ReaderLinkText, OfNoUrlIsEmpty)
{
    EXPECT_EQ(AdobeReader::geturlString({}), "");
}

// The text the request reads, from the link as it arrived: a URL as
// geturlString() reads it, and a link that is no URL to Qt's parser too.
class ReaderLinkOfText : public testing::TestWithParam<DecodingCase> {};

TEST_P(ReaderLinkOfText, IsPercentDecodedWhetherOrNotItIsAUrl)
{
    const DecodingCase& c = GetParam();
    EXPECT_EQ(AdobeReader::linkText(QString::fromUtf8(c.encoded)), c.text);
}

// In the rows with two slashes the first token stands where a URL has its host. They must come out
// decoded like the others, with both slashes kept, since Parse() is the one that skips them. An
// undecodable link gives the empty text here too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLinkOfText,
    testing::Values(
        DecodingCase{"a_url", "cvlmenu:menuAction=Save&&dPath=/a%20b.pdf", "cvlmenu:menuAction=Save&&dPath=/a b.pdf"},
        DecodingCase{"two_slashes", "cvlmenu://menuAction=Open", "cvlmenu://menuAction=Open"},
        DecodingCase{"two_slashes_and_a_path", "cvlmenu://menuAction=Save&&dPath=/%C3%A9t%C3%A9.pdf",
                     "cvlmenu://menuAction=Save&&dPath=/\u00e9t\u00e9.pdf"},
        DecodingCase{"two_slashes_no_utf8", "cvlmenu://dPath=/%FF.pdf", ""}),
    [](const testing::TestParamInfo<DecodingCase>& info) { return std::string(info.param.name); });

// ---- The request against real files, real suites and a stand-in integration application ----

const QByteArray kContent = "%PDF-1.7 the user's own bytes\n";

// The library, the document's number and its version, matching "(12.v1)" in the default file name
// of checkedOut(). The tests also use the name "(3001.v1)" with this same id, and the request
// still takes that file for a checked-out copy: the number in the name need not agree with the
// record.
const QString kDocumentID = QStringLiteral("LIB!12.1");

// A document checked out into the checkout folder: its file, the store's
// record and, when asked, its side file.
QString checkedOut(const QString& name = "Plan (12.v1).pdf", bool sideFile = false)
{
    // The name is appended without a separator, so the checkout folder's path must end in a slash.
    // A test that sets a folder of its own has to keep to that.
    const QString path = Global::getDownloadDirectory() + name;
    writeBytes(path, kContent);
    // The record ties the document to the file by its full path. A file of the right name in the
    // right folder without such a record is not accepted, as one of the quiet endings shows.
    EXPECT_TRUE(PersistentController::Save(StoreFixture::checkedOut(kDocumentID, {{"fullfilepath", path}})));
    if (sideFile) {
        // The side file's name is derived from the document's path, and its content is the
        // document's id.
        EXPECT_TRUE(Global::WritePRF(Global::profileSideFilePath(Global::getDownloadDirectory(), path), kDocumentID));
    }
    return path;
}

// A document of no server.
QString notCheckedOut(const QString& name = "Plan.pdf")
{
    // On the Desktop, outside the checkout folder, and with neither a store record nor a side
    // file.
    const QString path = CorvaneTest::homePath("Desktop/" + name);
    writeBytes(path, kContent);
    return path;
}

// Fixture of all tests that execute a request. Suites with parameters derive from it and from
// WithParamInterface, so they get the same set-up and helpers.
class ReaderRequests : public testing::Test {
protected:
    void SetUp() override
    {
        // Unset while a test runs; TearDown() sets it to 1 again for the tests that follow in this
        // process.
        qunsetenv("UnitTest");
        // The request reads the logging switches of the user's configuration.
        ConfigurationFixtures::writeUser({{"Enable Logging", true}});
        CorvaneTest::logEverythingTo(logFolder);
        qputenv("CORVANE_APP_DIR", QFile::encodeName(programs));
        integration = programs + '/' + InstalledPrograms::executableNameForTitle("Corvane Application Integration");
        standIns.commands.add(integration);
    }
    void TearDown() override
    {
        qputenv("UnitTest", "1");
        // The checkout folder is state of the whole process, and the test with the long path
        // changes it. Without the reset, later tests would write their documents there.
        Global::setDownloadDirectory(QString());
    }

    // A reader's own links come from the desktop; the suite's programs send theirs over the channel.
    static void run(const QString& link, UrlSource source = UrlSource::Client) { AdobeReader(link, source).execute(); }

    // The integration application's starts, waited for: the start is detached.
    QList<QStringList> starts(qsizetype expected) const
    {
        // Waits until at least the expected number of starts is recorded or ten seconds are over,
        // then returns what there is. A missing start therefore shows as a short list and a
        // surplus one as a long list, so callers check the size before they read an entry.
        CorvaneTest::waitUntil([&] { return standIns.commands.argumentsOf(name()).size() >= expected; }, 10s);
        return standIns.commands.argumentsOf(name());
    }
    QString name() const { return QFileInfo(integration).fileName(); }

    static QVariantMap record(const QString& documentName)
    {
        // A missing record comes back as an empty map, so isEmpty() on the result means that the
        // document was not marked.
        return UserDefaults(NotificationController::automatorActionsSuiteName).dictionary(documentName).value_or(
            QVariantMap());
    }
    static std::optional<QString> serviceMenuFlag()
    {
        // The optional keeps a flag that was not set apart from one set to some value; tests for
        // "no mark" compare with std::nullopt.
        return UserDefaults(NotificationController::serviceMenuActionSuiteName).string("ExplicitServiceMenuAction");
    }

    QString log() const { return QString::fromUtf8(CorvaneTest::loggedContent(logFolder)); }

    // The copies the requests left in the private folder.
    static QStringList copiesLeft()
    {
        QStringList copies;
        // The search goes into subfolders because each copy lies in a folder of its own, and it
        // includes hidden files so that a leftover with a leading dot is found too.
        QDirIterator it(TemporaryCopy::copiesFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            copies << it.next();
        return copies;
    }

    QStringList warnings() const
    {
        QStringList texts;
        // Questions are alerts as well and appear in this list. A test that compares it with the
        // expected warnings thereby proves that no question was shown besides them.
        for (const AlertDescription& alert : alerts->shown())
            texts << alert.informativeText;
        return texts;
    }

    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    const QString programs = CorvaneTest::currentHome().root() + "/programs";
    QString integration;
    StandIns standIns;
    // Installed while the fixture is being made, before SetUp() and the test body, so no request
    // runs without it.
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
};

// The complete set of entries a request writes into a document's record, whatever the action. The
// ExplicitServiceMenuAction here is not the flag that serviceMenuFlag() reads: for a Save and Sync
// this entry is false while that flag, in another suite, is "1".
QVariantMap sixEntries(const QString& action, bool saveAndSync, bool explicitAction, const QString& docType)
{
    return {{"SaveAndSync_AS_Initiated", saveAndSync},
            {"ExplicitServiceMenuAction", explicitAction},
            {"serviceMenuAction", action},
            {"SaveAndSync_cvAI_Initiated", false},
            {"ApplicationName", docType},
            {"cvAI_ID", "0"}};
}

// The save actions on a checked-out document: the marks, then one start with
// the action's arguments, each as it was, the copy in place of the document.
struct SaveCase {
    const char* name;
    QString action;
    // The action's name in the record, which differs from the word in the link: "Save" is recorded
    // as "SaveAsNewDocument".
    QString documentAction;
    // Also decides the record's explicit-action entry, which is expected to be the opposite.
    bool saveAndSync;
    // Arguments after the action: "copy", "docType" and "dPath" stand for their values.
    QStringList arguments;
};

void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderSaveActions : public ReaderRequests, public testing::WithParamInterface<SaveCase> {};

TEST_P(ReaderSaveActions, MarkTheDocumentAndStartTheIntegrationApplication)
{
    const SaveCase& c = GetParam();
    const QString document = checkedOut();
    const QString documentName = QFileInfo(document).fileName();
    // A record from an earlier action. The request must write its entries into it and not replace
    // it: Automator_ID stays "41" because the request has no such entry, while cvAI_ID goes from
    // "77" back to "0".
    UserDefaults(NotificationController::automatorActionsSuiteName)
        .setValue(documentName, QVariantMap{{"Automator_ID", "41"}, {"cvAI_ID", "77"}});

    run("cvlmenu:menuAction=" + c.action + "&&docType=AdobeReader&&dPath=file://" + document);

    const QList<QStringList> started = starts(1);
    ASSERT_EQ(started.size(), 1);
    // The copy's path cannot be known beforehand, so it is taken from the second argument and then
    // checked on its own for name, place and content. value() gives an empty text instead of
    // failing when there is no such argument.
    const QString copy = started.first().value(1);
    QStringList expected{c.action};
    // For SaveAndSync this builds the action, the copy and the document; for Save and
    // SaveNewVersion the document type stands between the copy and the document. A word other than
    // "copy" and "docType" is taken for the document's path.
    for (const QString& argument : c.arguments)
        expected << (argument == "copy" ? copy : argument == "docType" ? "AdobeReader" : document);
    EXPECT_EQ(started.first(), expected);
    EXPECT_EQ(QFileInfo(copy).fileName(), documentName);
    // Going up twice from the file must lead to the folder of copies: the copy has a subfolder to
    // itself, which lets it keep the document's exact name without clashing with other copies.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).path(), TemporaryCopy::copiesFolder());
    EXPECT_EQ(readBytes(copy), kContent);

    EXPECT_EQ(serviceMenuFlag(), "1");
    // With saveAndSync true the explicit entry is false, and the other way round.
    QVariantMap expectedRecord = sixEntries(c.documentAction, c.saveAndSync, !c.saveAndSync, "AdobeReader");
    expectedRecord.insert("Automator_ID", "41");
    EXPECT_EQ(record(documentName), expectedRecord);
    EXPECT_TRUE(log().contains("Succesfully launched cvAI with parameters "));
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The integration application is given a copy, so the user's file must still hold its first
    // bytes.
    EXPECT_EQ(readBytes(document), kContent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderSaveActions,
    testing::Values(SaveCase{"save_and_sync", "SaveAndSync", "SaveAndSyncDocument", true, {"copy", "dPath"}},
                    SaveCase{"save_new_version", "SaveNewVersion", "SaveAsNewVersionDocument", false,
                             {"copy", "docType", "dPath"}},
                    SaveCase{"save", "Save", "SaveAsNewDocument", false, {"copy", "docType", "dPath"}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Any page or document can send a link through the desktop: a Save and Sync,
// which replaces the server's document without a window of its own, and a
// Save As New Version, whose window names only the server's document, go on
// only once the user said Yes to a question that names the action, the file's
// folder and name, each on a line of its own, and the document; Return and
// Escape say No. A Save, whose window names the file, goes on without a question.
struct DesktopLinkCase {
    const char* name;
    QString action;
    // The user's answer to a question; none when no question is to come.
    std::optional<long long> answer;
    // Whether the integration application is to be started once the question, if there is one, is
    // answered.
    bool starts;
    // How the question names the action.
    QString named;
};

void PrintTo(const DesktopLinkCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderDesktopLinks : public ReaderRequests, public testing::WithParamInterface<DesktopLinkCase> {};

TEST_P(ReaderDesktopLinks, SendToTheServerWithoutAWindowOnlyOnceTheUserSaidYes)
{
    const DesktopLinkCase& c = GetParam();
    const QString document = checkedOut("Plan (12.v1).pdf", true);
    // The answer must be waiting before the request runs, since the question is asked and answered
    // inside run().
    if (c.answer)
        alerts->answerWith({*c.answer, std::nullopt});

    // The source is the only thing that sets this link apart from those of ReaderSaveActions,
    // where the same actions start without a question.
    run("cvlmenu:menuAction=" + c.action + "&&docType=AdobeReader&&dPath=file://" + document, UrlSource::Desktop);

    if (c.starts) {
        ASSERT_EQ(starts(1).size(), 1);
        EXPECT_EQ(starts(1).first().value(0), c.action);
    }
    // Exactly one question or no alert at all. The assertion also guards the first() below, which
    // must not be called on an empty list.
    ASSERT_EQ(alerts->shown().size(), c.answer ? 1 : 0);
    if (c.answer) {
        const AlertDescription question = alerts->shown().first();
        EXPECT_EQ(question.buttons, (QStringList{Constants::YesButtonCaption(), Constants::NoButtonCaption()}));
        // The index counts from zero in the order of the buttons, so 1 is No.
        EXPECT_EQ(question.defaultButton, 1) << "No is the default";
        EXPECT_TRUE(question.informativeText.startsWith("A link asks to " + c.named + " "))
            << question.informativeText.toStdString();
        // Whole lines are compared, so a folder or name that is run together with other text, or
        // shortened, does not pass. The folder is expected by its canonical path, not by the
        // spelling in the link.
        const QStringList lines = question.informativeText.split('\n');
        for (const QString& line : {QFileInfo(document).canonicalPath(), QFileInfo(document).fileName()})
            EXPECT_TRUE(lines.contains(line)) << question.informativeText.toStdString();
        EXPECT_TRUE(question.informativeText.contains(kDocumentID)) << question.informativeText.toStdString();
    }
    // A refusal must come before anything lasting: no start, no flag, no record and no copy left
    // behind. A mark written ahead of the question would remain after a No and show up here.
    if (!c.starts) {
        EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
        EXPECT_EQ(serviceMenuFlag(), std::nullopt);
        EXPECT_TRUE(record(QFileInfo(document).fileName()).isEmpty());
        EXPECT_EQ(copiesLeft(), QStringList());
    }
    EXPECT_EQ(readBytes(document), kContent);
}

// A question closed without a button counts as No, as the row with NoResponse shows. The row
// "save" has no answer because no question may come.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderDesktopLinks,
    testing::Values(
        DesktopLinkCase{"save_and_sync_yes", "SaveAndSync", AlertPresenter::FirstButtonResponse, true, "Save and Sync"},
        DesktopLinkCase{"save_and_sync_no", "SaveAndSync", AlertPresenter::SecondButtonResponse, false,
                        "Save and Sync"},
        DesktopLinkCase{"save_and_sync_closed", "SaveAndSync", AlertAnswer::NoResponse, false, "Save and Sync"},
        DesktopLinkCase{"save", "Save", std::nullopt, true, ""},
        DesktopLinkCase{"save_new_version_yes", "SaveNewVersion", AlertPresenter::FirstButtonResponse, true,
                        "Save As New Version"},
        DesktopLinkCase{"save_new_version_no", "SaveNewVersion", AlertPresenter::SecondButtonResponse, false,
                        "Save As New Version"}),
    [](const testing::TestParamInfo<DesktopLinkCase>& info) { return std::string(info.param.name); });

// A link's path that names another file of the copy's name passes for no
// checked-out copy, whatever its text: no question names the user's document,
// nothing goes to the integration application, and both files stay as they were.
class ReaderOtherFiles : public ReaderRequests, public testing::WithParamInterface<OtherFilePath> {};

TEST_P(ReaderOtherFiles, PassForNoCheckedOutCopy)
{
    const QString document = checkedOut("Meeting notes (3001.v1).txt", true);
    // The same file name in another folder: a request that judged by name alone would take this
    // download for the checked-out document.
    const QString downloaded = CorvaneTest::homePath("Downloads/" + QFileInfo(document).fileName());
    writeBytes(downloaded, "a download of the same name\n");
    // Each row builds its own spelling of a path from the checkout folder and the download.
    const QString path = GetParam().make(Global::getDownloadDirectory(), downloaded);
    // Guards the case itself: if the path led to the checked-out document after all, the test
    // would be about the wrong file.
    ASSERT_NE(QFileInfo(path).canonicalFilePath(), QFileInfo(document).canonicalFilePath());
    // A question that came would be answered Yes.
    alerts->answerWith({AlertPresenter::FirstButtonResponse, std::nullopt});

    run("cvlmenu:menuAction=SaveAndSync&&docType=TextEdit&&dPath=" + path, UrlSource::Desktop);
    // The new-version warning also offers to save the file as a new document. It is answered No
    // here, because a Yes would rightly start the integration application and hide what the test
    // looks for.
    alerts->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
    run("cvlmenu:menuAction=SaveNewVersion&&docType=TextEdit&&dPath=" + path, UrlSource::Desktop);

    // Exactly these two alerts, in the order of the runs; a question about the user's document
    // would be a third entry.
    EXPECT_EQ(warnings(), (QStringList{Constants::SaveAndSyncWarning(), Constants::SaveAsNewVersionWarning()}));
    // The condition is never met, so this waits the full half second. A start is detached and
    // could otherwise arrive after the check that there was none.
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
    EXPECT_EQ(serviceMenuFlag(), std::nullopt);
    // The whole suite of records is looked at, not one name, so a mark under some other document's
    // name is noticed as well.
    EXPECT_TRUE(UserDefaults(NotificationController::automatorActionsSuiteName).dictionaryRepresentation().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_EQ(readBytes(document), kContent);
    EXPECT_EQ(readBytes(downloaded), "a download of the same name\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, ReaderOtherFiles, testing::ValuesIn(kOtherFilePaths),
                         [](const auto& info) { return std::string(info.param.name); });

// However long the path, the question shows the file's folder and its name
// whole, each on a line of its own, where no part of it can hide.
TEST_F(ReaderRequests, TheQuestionShowsTheFolderOfALongPathWhole)
{
    // The folder's name has 36 characters with its slash, so eight of them nested give 288. The
    // slash at the end is needed because checkedOut() appends the file name directly.
    const QString folder = CorvaneTest::homePath(QStringLiteral("Matters of the firm and its clients/").repeated(8));
    ASSERT_TRUE(QDir().mkpath(folder));
    Global::setDownloadDirectory(folder);
    const QString document = checkedOut("Meeting notes (3001.v1).txt", true);
    // The eight folders and the 27 characters of the file name make 315 even before the home
    // folder is counted. The check keeps the path long if one of the names is changed.
    ASSERT_GE(document.size(), 300);

    // No answer was set, so the presenter treats the question as closed. The question's text is
    // still recorded, which is all this test needs.
    run("cvlmenu:menuAction=SaveAndSync&&docType=TextEdit&&dPath=" + document, UrlSource::Desktop);

    ASSERT_EQ(alerts->shown().size(), 1);
    const QStringList lines = alerts->shown().first().informativeText.split('\n');
    EXPECT_TRUE(lines.contains(QFileInfo(document).canonicalPath())) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Meeting notes (3001.v1).txt")) << lines.join('\n').toStdString();
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty()) << "No is the answer of a closed question";
}

// A checked-out copy is proved by its real path: the request hands the
// integration application the copy's real path, whose side file names the document.
TEST_F(ReaderRequests, ACheckedOutCopyNamedByAnotherSpellingGoesOnUnderItsRealPath)
{
    const QString document = checkedOut("Plan (12.v1).pdf", true);
    const QString folder = Global::getDownloadDirectory();
    // The text differs from the stored path, but "./" and "backup/../" cancel out and lead to the
    // same file. Comparing the texts alone would turn the document away.
    const QString spelt = folder + "./backup/../" + QFileInfo(document).fileName();

    run("cvlmenu:menuAction=SaveAndSync&&dPath=" + spelt);

    const QList<QStringList> started = starts(1);
    ASSERT_EQ(started.size(), 1);
    // For SaveAndSync the arguments are the action, the copy and the document, so index 2 is the
    // document. It must be the canonical path and not the spelling from the link.
    EXPECT_EQ(started.first().value(2), QFileInfo(document).canonicalFilePath());
    EXPECT_EQ(readBytes(started.first().value(1)), kContent);
}

TEST_F(ReaderRequests, OpenStartsWithTheActionAndTheDocumentTypeOnly)
{
    run("cvlmenu:menuAction=Open&&docType=pdf");
    // A link without a type still passes a second argument, an empty one, so the integration
    // application finds the same number of arguments in both cases.
    run("cvlmenu:menuAction=Open");

    EXPECT_EQ(starts(2), (QList<QStringList>{{"Open", "pdf"}, {"Open", ""}}));
    // Open concerns no document, so it leaves the service menu flag unset.
    EXPECT_EQ(serviceMenuFlag(), std::nullopt);
}

// The form with two slashes is the same link to the agent, though Qt's
// parser takes no "=" in what it reads as a host.
TEST_F(ReaderRequests, TheLinkWithTwoSlashesOpensThroughTheAgentAsTheOtherForm)
{
    AppDelegate delegate;
    // The handler is installed in the delegate as main() does it, so the link takes the agent's
    // own way to the request instead of being passed to execute() by the test.
    delegate.setReaderMenuActions(std::make_unique<AdobeReaderActions>());

    delegate.open("cvlmenu://menuAction=Open&&docType=pdf");

    EXPECT_EQ(starts(1), (QList<QStringList>{{"Open", "pdf"}}));
}

TEST_F(ReaderRequests, ALinkThatCannotBeReadIsLogged)
{
    run("cvlmenu://menuAction=Save&&dPath=/%FF.pdf");

    // The log quotes the link as it arrived, still encoded, because there is no decoded text to
    // show.
    EXPECT_TRUE(log().contains("The reader menu-action link cannot be read: cvlmenu://menuAction=Save&&dPath=/%FF.pdf"))
        << log().toStdString();
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
}

// Links that end before a start: nothing is started and no mark is left.
struct QuietCase {
    const char* name;
    // A function and not a text, because the rows are built before a fixture exists. The documents
    // a link names have to be written during the test, into that test's home and checkout folder.
    std::function<QString()> link;
    // The warning the user sees; empty for none.
    QString warning;
};

void PrintTo(const QuietCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderQuietEndings : public ReaderRequests, public testing::WithParamInterface<QuietCase> {};

TEST_P(ReaderQuietEndings, StartNothingAndLeaveNoMark)
{
    const QuietCase& c = GetParam();
    // Called once and before the request: making the link also writes the file, the store record
    // or the setting that the case is about.
    const QString link = c.link();

    run(link);

    // A row without a warning must show no alert at all, not merely an unexpected one.
    EXPECT_EQ(warnings(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
    EXPECT_EQ(serviceMenuFlag(), std::nullopt);
    // No record under any name may have been written, so the check does not depend on which file
    // the link named.
    EXPECT_TRUE(UserDefaults(NotificationController::automatorActionsSuiteName).dictionaryRepresentation().isEmpty());
    EXPECT_EQ(copiesLeft(), QStringList()) << "a copy handed to nobody is removed";
}

// Save and Sync needs both a store record for the file and exactly one version in its name.
// "Plan.pdf" and "A.v1.v2.pdf" have the record but no version or two of them, and "Plan
// (12.v1).pdf" in its row has the version but no record; each is refused with the same warning.
// The rows without a warning end silently: the save actions need a path, Open takes none, and an
// unknown action or another scheme is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderQuietEndings,
    testing::Values(
        QuietCase{"save_and_sync_of_a_document_of_no_server",
                  [] { return "cvlmenu:menuAction=SaveAndSync&&dPath=" + notCheckedOut(); },
                  Constants::SaveAndSyncWarning()},
        QuietCase{"save_and_sync_of_a_name_without_version",
                  [] { return "cvlmenu:menuAction=SaveAndSync&&dPath=" + checkedOut("Plan.pdf"); },
                  Constants::SaveAndSyncWarning()},
        QuietCase{"save_and_sync_of_a_file_in_the_checkout_folder_that_no_record_names",
                  [] {
                      // Written directly and not through checkedOut(), which would also save the
                      // record that this case has to do without.
                      const QString path = Global::getDownloadDirectory() + "Plan (12.v1).pdf";
                      writeBytes(path, kContent);
                      return "cvlmenu:menuAction=SaveAndSync&&dPath=" + path;
                  },
                  Constants::SaveAndSyncWarning()},
        QuietCase{"save_and_sync_of_a_name_with_two_versions",
                  [] {
                      return "cvlmenu:menuAction=SaveAndSync&&dPath=" + checkedOut("A.v1.v2.pdf");
                  },
                  Constants::SaveAndSyncWarning()},
        QuietCase{"deleted_document",
                  [] { return "cvlmenu:menuAction=Save&&dPath=" + CorvaneTest::homePath("Desktop/Gone.pdf"); },
                  Constants::fileDeleted()},
        QuietCase{"another_reader_action_under_way",
                  [] {
                      // The name of the action under way is kept in this suite, and the warning
                      // begins with it. The document itself is in order, so this setting alone
                      // stops the Save.
                      UserDefaults(NotificationController::appIntegrationSuiteName)
                          .setValue("currentAdobeReaderAction", "SaveAndSync");
                      return "cvlmenu:menuAction=Save&&dPath=" + checkedOut();
                  },
                  "SaveAndSync" + Constants::AnotherInstanceWarning()},
        QuietCase{"another_action_without_path", [] { return QString("cvlmenu:menuAction=Save"); }, ""},
        QuietCase{"an_action_of_no_meaning",
                  [] { return "cvlmenu:menuAction=Print&&dPath=" + checkedOut(); }, ""},
        QuietCase{"open_with_a_path", [] { return "cvlmenu:menuAction=Open&&dPath=" + checkedOut(); },
                  ""},
        QuietCase{"no_link_of_the_scheme", [] { return QString("corvapp:menuAction=Open"); }, ""}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// During an automation run no alert waits for a user who is not there: the
// harness reads the ending from the result file.
struct AutomationEndingCase {
    const char* name;
    QString action;
    // The path goes into the result only once the link has been read.
    bool anotherActionUnderWay;
    // The text expected in the result file, the same one an alert would show to a user.
    QString message;
};

void PrintTo(const AutomationEndingCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderAutomationEndings : public ReaderRequests, public testing::WithParamInterface<AutomationEndingCase> {};

TEST_P(ReaderAutomationEndings, AreFailedResultsAndNoAlert)
{
    const AutomationEndingCase& c = GetParam();
    // The input file with isAutomation set to YES is what makes the request see an automation run.
    // It must be written before run().
    ConfigurationFixtures::writePlist(Automation::automationDataFolder() + Automation::InputPlistName,
                                      QVariantMap{{"isAutomation", "YES"}});
    if (c.anotherActionUnderWay)
        UserDefaults(NotificationController::appIntegrationSuiteName).setValue("currentAdobeReaderAction", "Save");
    // Outside the checkout folder and without a record, so that both save actions are refused when
    // no other action is under way.
    const QString document = notCheckedOut();

    run("cvlmenu:menuAction=" + c.action + "&&dPath=" + document);

    const PropertyList::ReadResult read =
        PropertyList::readFile(Automation::automationDataFolder() + Automation::ResultPlistName);
    // Without a readable result file there is no value to look into, so the test stops here.
    ASSERT_TRUE(read.value);
    const QVariantMap results = read.value->toMap();
    EXPECT_EQ(results.value("Status"), "NO");
    EXPECT_EQ(results.value("Message"), c.message);
    // Another action under way is noticed before the link is read, so at that point there is no
    // path to report and the entry is empty.
    EXPECT_EQ(results.value("FilePath").toString(), c.anotherActionUnderWay ? QString() : document);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
}

// In the row for a new version a user would be asked whether to save a new document instead. In an
// automation run that question becomes a failed result with the same text, and nothing is saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderAutomationEndings,
    testing::Values(AutomationEndingCase{"another_action_under_way", "SaveAndSync", true,
                                         "Save" + Constants::AnotherInstanceWarning()},
                    AutomationEndingCase{"save_and_sync_of_a_document_of_no_server", "SaveAndSync", false,
                                         Constants::SaveAndSyncWarning()},
                    AutomationEndingCase{"new_version_of_a_document_of_no_server", "SaveNewVersion", false,
                                         Constants::SaveAsNewVersionWarning()}),
    [](const testing::TestParamInfo<AutomationEndingCase>& info) { return std::string(info.param.name); });

// Save As New Version of a document the server does not know offers a Save As New.
TEST_F(ReaderRequests, ANewVersionOfADocumentOfNoServerGoesOnAsANewDocumentOnlyWhenTheUserSaysYes)
{
    const QString document = notCheckedOut();
    // The first request is answered No and the second Yes, with the same link, so the answer alone
    // makes the difference.
    alerts->answerWith({AlertPresenter::SecondButtonResponse, {}});
    run("cvlmenu:menuAction=SaveNewVersion&&docType=pdf&&dPath=" + document);
    alerts->answerWith({AlertPresenter::FirstButtonResponse, {}});
    run("cvlmenu:menuAction=SaveNewVersion&&docType=pdf&&dPath=" + document);

    const QList<QStringList> started = starts(1);
    // One start from two requests: the one after the No must not have started anything.
    ASSERT_EQ(started.size(), 1);
    // The link said SaveNewVersion, but the start says "Save" and has that action's four
    // arguments. The copy's path is taken from the start itself, since it is not known beforehand;
    // the next check ties it to the one file in the private folder.
    EXPECT_EQ(started.first(), (QStringList{"Save", started.first().value(1), "pdf", document}));
    EXPECT_EQ(copiesLeft(), QStringList{started.first().value(1)}) << "only the copy handed over stays";
    // The record carries the action that was carried out, a new document, and not the one the link
    // asked for.
    EXPECT_EQ(record("Plan.pdf"), sixEntries("SaveAsNewDocument", false, true, "pdf"));
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(alerts->shown().first().informativeText, Constants::SaveAsNewVersionWarning());
    EXPECT_EQ(alerts->shown().first().buttons, (QStringList{"Yes", "No"}));
    EXPECT_TRUE(log().contains("User opted to cancel operation"));
    EXPECT_TRUE(log().contains("User opted to Perform Save As New on " + document));
}

TEST_F(ReaderRequests, AStartThatFailsIsLoggedAndLeavesTheMarks)
{
    QFile::remove(integration);
    const QString document = checkedOut();

    run("cvlmenu:menuAction=SaveAndSync&&dPath=" + document);

    EXPECT_TRUE(log().contains("Failed to launch cvAI"));
    EXPECT_TRUE(alerts->shown().isEmpty());
    // Nobody took the copy over, so the request removes it again.
    EXPECT_EQ(copiesLeft(), QStringList());
    EXPECT_EQ(serviceMenuFlag(), "1");
    // The marks are written before the start is tried and are not taken back when it fails. The
    // document type is empty because the link names none.
    EXPECT_EQ(record(QFileInfo(document).fileName()), sixEntries("SaveAndSyncDocument", true, false, ""));
}

// A read-only document is refused for the two actions that would change it on
// the server; its bytes and mode stay as they were. Tests run as root, whom
// permission bits do not stop: the request runs as an ordinary user.
struct ReadOnlyCase {
    const char* name;
    QString action;
    QString warning;
    // Whether the request runs in an automation run, where the warning goes into the result file
    // and no alert is shown.
    bool automation;
};

void PrintTo(const ReadOnlyCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReaderReadOnlyDocuments : public ReaderRequests, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReaderReadOnlyDocuments, AreRefusedWithTheWarningOrAFailedResult)
{
    const ReadOnlyCase& c = GetParam();
    const QString document = checkedOut();
    // Read permission for owner, group and others and no write permission, which is mode 0444. The
    // document is otherwise a proper checked-out copy, so the mode is the one reason to refuse it.
    ASSERT_TRUE(QFile::setPermissions(document, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (c.automation)
        ConfigurationFixtures::writePlist(Automation::automationDataFolder() + Automation::InputPlistName,
                                          QVariantMap{{"isAutomation", "YES"}});

    // The alerts are compared inside the unprivileged run, and the outcome comes back as the
    // function's result. The files are checked afterwards, outside it.
    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        run("cvlmenu:menuAction=" + c.action + "&&dPath=" + document);
        const QStringList shown = warnings();
        return c.automation ? shown.isEmpty() : shown == QStringList{c.warning};
    }));

    // The result file names the document here, unlike when another action is under way: the link
    // had been read before the document was refused.
    if (c.automation) {
        const PropertyList::ReadResult read =
            PropertyList::readFile(Automation::automationDataFolder() + Automation::ResultPlistName);
        ASSERT_TRUE(read.value);
        const QVariantMap results = read.value->toMap();
        EXPECT_EQ(results.value("Status"), "NO");
        EXPECT_EQ(results.value("Message"), c.warning);
        EXPECT_EQ(results.value("FilePath"), document);
    }
    EXPECT_TRUE(standIns.commands.argumentsOf(name()).isEmpty());
    EXPECT_EQ(readBytes(document), kContent);
    // The mask leaves the nine permission bits and drops the file type that the mode also carries.
    // The request must not make the file writable for its own use.
    EXPECT_EQ(CorvaneTest::modeOf(document) & 0777, mode_t(0444));
    // Stricter than copiesLeft(), which lists files alone: an empty subfolder left over from a
    // copy would be found here too.
    EXPECT_TRUE(QDir(TemporaryCopy::copiesFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// Each action has its own read-only warning. In an automation run the same text becomes the
// result's message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderReadOnlyDocuments,
    testing::Values(ReadOnlyCase{"save_and_sync", "SaveAndSync", Constants::SaveandSyncReadOnlyWarning(), false},
                    ReadOnlyCase{"save_new_version", "SaveNewVersion", Constants::SaveAsNewVersionReadOnlyWarning(),
                                 false},
                    ReadOnlyCase{"save_and_sync_in_an_automation_run", "SaveAndSync",
                                 Constants::SaveandSyncReadOnlyWarning(), true}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

}  // namespace
