/*
 * Pins down how Automation interprets its input plist, its launch arguments and profile text in
 * JSON. The plist tests write a file at inputPath() and then question an Automation object, so
 * that file is the state that links the two steps. Wrong types, damaged content and a missing file
 * are expected to give defaults: false, empty text or an empty dictionary. Two tables drive the
 * parameterised tests, and a subclass shows which questions follow an overridden path.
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

// Xml and Binary store a property list built from a value; Bytes stores raw content, which allows
// files that no property list writer would produce.
enum class Form { Xml, Binary, Bytes };

// One input file with the four answers expected from it. The form decides whether root or bytes is
// used, and the other stays empty. The name also becomes part of the test name, so it must be
// unique and made of letters and digits.
struct InputCase {
    const char* name;
    Form form;
    QVariant root;     // Xml and Binary
    QByteArray bytes;  // Bytes
    bool automation;
    bool componentTesting;
    bool loadCache;
    QString token;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// InputCase. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

// An input in which each key has the type its reader accepts: the two switches are the text YES,
// while EnableLoadCache is a real boolean. Swapping those types turns the answers to false, as the
// table cases BooleanTrue and LoadCacheAsText show.
QVariantMap fullInput()
{
    return {
        {"isAutomation", "YES"},
        {"isComponentTesting", "YES"},
        {"EnableLoadCache", true},
        {"token", "tok-123"},
        {"doc_profile", QVariantMap{{"author", "testuser"}, {"class", "DOC"}}},
        {"FolderID", "Active!320887"},
        {"DocumentID", "Active!32716.1"},
        {"InsertLinkAction", "InsertLink"},
    };
}

// Expected: automation switch, component-test switch, load cache, token.
const InputCase kInputCases[] = {
    {"XmlYes", Form::Xml, QVariantMap{{"isAutomation", "YES"}}, {}, true, false, false, ""},
    {"BinaryYes", Form::Binary, QVariantMap{{"isAutomation", "YES"}}, {}, true, false, false, ""},
    {"LowerCaseYes", Form::Xml, QVariantMap{{"isAutomation", "yes"}}, {}, false, false, false, ""},
    {"CapitalisedYes", Form::Xml, QVariantMap{{"isAutomation", "Yes"}}, {}, false, false, false, ""},
    {"YesWithABlank", Form::Xml, QVariantMap{{"isAutomation", "YES "}}, {}, false, false, false, ""},
    {"BooleanTrue", Form::Binary, QVariantMap{{"isAutomation", true}, {"isComponentTesting", true}}, {}, false, false,
     false, ""},
    {"ComponentTestingAlone", Form::Xml, QVariantMap{{"isComponentTesting", "YES"}}, {}, false, true, false, ""},
    {"LoadCacheAsText", Form::Xml, QVariantMap{{"EnableLoadCache", "YES"}}, {}, false, false, false, ""},
    {"LoadCacheAsBoolean", Form::Xml, QVariantMap{{"EnableLoadCache", true}}, {}, false, false, true, ""},
    {"TokenOfAnotherType", Form::Xml, QVariantMap{{"token", qint64(12)}}, {}, false, false, false, ""},
    {"EverythingInBinary", Form::Binary, fullInput(), {}, true, true, true, "tok-123"},
    {"ArrayRoot", Form::Xml, QVariantList{QVariantMap{{"isAutomation", "YES"}}}, {}, false, false, false, ""},
    {"EmptyDictionary", Form::Xml, QVariantMap(), {}, false, false, false, ""},
    {"Damaged", Form::Bytes, {}, "<?xml version=\"1.0\"?><plist><dict><key>isAutomation</key><string>YES", false,
     false, false, ""},
    {"NotAPropertyList", Form::Bytes, {}, "isAutomation=YES\n", false, false, false, ""},
    {"EmptyFile", Form::Bytes, {}, "", false, false, false, ""},
};

// Binary files are made by writing XML first and converting it in place, so both forms carry the
// same content and a differing answer can only come from the format.
void writeInput(const InputCase& c)
{
    // Returns here because root is empty for raw cases and must not overwrite the bytes.
    if (c.form == Form::Bytes)
        return writeBytes(inputPath(), c.bytes);
    writeXml(inputPath(), c.root);
    if (c.form == Form::Binary)
        rewritePlistAsBinary(inputPath());
}

// Needs no members, because the parameter carries both the input and the expected answers.
class InputPlist : public testing::TestWithParam<InputCase> {};

}  // namespace

// The switch comparison is exact: "YES" gives true, while "yes", "Yes" and "YES " with a trailing
// blank give false. A value of another type is not converted either, so the number 12 as token
// gives empty text.
TEST_P(InputPlist, GivesTheDocumentedAnswers)
{
    const InputCase& c = GetParam();
    writeInput(c);
    Automation automation;
    EXPECT_EQ(automation.CheckIfAutomationServiceMenuAction(), c.automation);
    EXPECT_EQ(Automation::CheckIfComponentTesting(), c.componentTesting);
    EXPECT_EQ(automation.CheckIfLoadCacheEnabled(), c.loadCache);
    EXPECT_EQ(automation.getToken(), c.token);
}

// Uses the case name as suffix in place of a running index, so a filter can pick a case by name.
INSTANTIATE_TEST_SUITE_P(Automation, InputPlist, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST(AutomationInput, WithoutAnInputPlistEveryReaderGivesItsDefault)
{
    Automation automation;
    EXPECT_FALSE(automation.CheckIfAutomationServiceMenuAction());
    EXPECT_FALSE(Automation::CheckIfComponentTesting());
    EXPECT_FALSE(automation.CheckIfLoadCacheEnabled());
    EXPECT_EQ(automation.getToken(), QString());
    const DocProfileAndFolderID upload = automation.CheckIfDocProfileAndFolderID();
    EXPECT_TRUE(upload.docprofile.isEmpty());
    EXPECT_EQ(upload.folderID, QString());
    const DocProfileAndDocumentID link = automation.CheckIfDocProfileAndDocumentID();
    EXPECT_EQ(link.action, QString());
    EXPECT_TRUE(link.docprofile.isEmpty());
    EXPECT_EQ(link.documentID, QString());
    // Asking must not create the data folder as a side effect.
    EXPECT_FALSE(QFile::exists(Automation::automationDataFolder()));
}

TEST(AutomationInput, PathsLieInTheDataFolderOfTheUsersApplicationSupport)
{
    Automation automation;
    // The folder path ends with a slash, which is why the file names below are appended without
    // one.
    const QString folder = CorvaneTest::currentHome().home() + "/Library/Application Support/Corvane/Data/";
    EXPECT_EQ(Automation::automationDataFolder(), folder);
    EXPECT_EQ(automation.getisAutomationPlistPath(), folder + "python.configuration.plist");
    EXPECT_EQ(automation.getAutomationPlistPath(), folder + Automation::ResultPlistName);
}

TEST(AutomationInput, ProfileFolderAndDocumentAreReadWithTheirOwnDefaults)
{
    writeXml(inputPath(), fullInput());
    Automation automation;
    const DocProfileAndFolderID upload = automation.CheckIfDocProfileAndFolderID();
    EXPECT_EQ(upload.docprofile, (QVariantMap{{"author", "testuser"}, {"class", "DOC"}}));
    EXPECT_EQ(upload.folderID, "Active!320887");
    const DocProfileAndDocumentID link = automation.CheckIfDocProfileAndDocumentID();
    EXPECT_EQ(link.action, "InsertLink");
    EXPECT_EQ(link.docprofile, upload.docprofile);
    EXPECT_EQ(link.documentID, "Active!32716.1");

    // A profile handed over as JSON text is not a dictionary; the other keys still count.
    writeXml(inputPath(), QVariantMap{{"doc_profile", R"({"author":"testuser"})"}, {"FolderID", "Active!1"},
                                      {"DocumentID", qint64(5)}, {"InsertLinkAction", "InsertLink"}});
    // The same object is asked again after the file was replaced. The JSON text is not parsed into
    // a profile, and the folder ID beside it still arrives, so one bad key does not discard the
    // rest.
    const DocProfileAndFolderID textProfile = automation.CheckIfDocProfileAndFolderID();
    EXPECT_TRUE(textProfile.docprofile.isEmpty());
    EXPECT_EQ(textProfile.folderID, "Active!1");
    const DocProfileAndDocumentID mistyped = automation.CheckIfDocProfileAndDocumentID();
    // The number 5 is not turned into the text "5"; the wrong type counts as no value.
    EXPECT_EQ(mistyped.documentID, QString());
    EXPECT_EQ(mistyped.action, "InsertLink");
}

// One object lives across both writes. If it kept the first answer or the parsed plist, the second
// question would still give true.
TEST(AutomationInput, EveryQuestionReadsTheFileAnew)
{
    Automation automation;
    writeXml(inputPath(), QVariantMap{{"isAutomation", "YES"}});
    EXPECT_TRUE(automation.CheckIfAutomationServiceMenuAction());
    writeXml(inputPath(), QVariantMap{{"isAutomation", "NO"}});
    EXPECT_FALSE(automation.CheckIfAutomationServiceMenuAction());
}

TEST(AutomationInput, AFolderInPlaceOfTheFileGivesTheDefaults)
{
    // Creates a directory at the path of the plist, so the path exists but cannot be read as a
    // file. A mere existence check would not be enough to reach the defaults.
    ASSERT_TRUE(QDir().mkpath(inputPath()));
    Automation automation;
    EXPECT_FALSE(automation.CheckIfAutomationServiceMenuAction());
    EXPECT_EQ(automation.getToken(), QString());
    EXPECT_TRUE(automation.CheckIfDocProfileAndFolderID().docprofile.isEmpty());
}

TEST(AutomationInput, ADamagedFileLogsOneParseErrorPerQuestion)
{
    // Logging must be directed to the test's own folder before the first question, or the warnings
    // counted below would not be in it.
    CorvaneTest::logEverythingTo(CorvaneTest::currentHome().home() + "/logs");
    writeBytes(inputPath(), "<plist><dict><key>isAutomation</key>");

    Automation automation;
    automation.CheckIfAutomationServiceMenuAction();
    Automation::CheckIfComponentTesting();
    automation.getToken();
    // Logging ends before the file is read, so later messages cannot change the counts.
    Global::setLoggingEnabled(false);

    const QString log = QString::fromUtf8(readBytes(Log::logger().directory() + "/Tester-0.log"));
    // Three questions were asked, and each reads the damaged file itself, so three warnings are
    // expected. A new question above raises both of these counts.
    EXPECT_EQ(log.count("<WARNING> <AT> Automation readInputPlist()"), 3) << log.toStdString();
    EXPECT_EQ(log.count("Cannot read the automation input plist"), 3) << log.toStdString();
    // Each entry carries one level tag and ends with one line break, so the two counts agree. A
    // parser message that contained a line break of its own would add a line without a tag and
    // fail here.
    EXPECT_EQ(log.count("<INFO> <AT>") + log.count("<WARNING> <AT>"), log.count('\n'));
}

namespace {

// Reads its switch, cache and token questions from a plist of its own.
class RedirectedAutomation : public Automation {
public:
    // This is the virtual hook under test: the switch, cache and token readers ask for the path
    // through it.
    QString getisAutomationPlistPath() override { return dataFolder() + "redirected.plist"; }
};

}  // namespace

// The two plists give opposite or different values for the keys checked here, so each answer
// reveals which file it came from.
TEST(AutomationInput, ASubclassRedirectsOnlyTheSwitchCacheAndTokenQuestions)
{
    writeXml(inputPath(), fullInput());
    writeXml(dataFolder() + "redirected.plist",
             QVariantMap{{"isAutomation", "NO"}, {"isComponentTesting", "NO"}, {"EnableLoadCache", false},
                         {"token", "other"}, {"FolderID", "Other!1"}, {"DocumentID", "Other!2.1"}});

    RedirectedAutomation redirected;
    EXPECT_FALSE(redirected.CheckIfAutomationServiceMenuAction());
    EXPECT_FALSE(redirected.CheckIfLoadCacheEnabled());
    EXPECT_EQ(redirected.getToken(), "other");

    // The function is static and has no object through which it could reach the override. It
    // therefore gives YES from the standard plist, although the redirected one says NO.
    EXPECT_TRUE(RedirectedAutomation::CheckIfComponentTesting());
    // The profile questions also stay with the standard plist: the answer is Active!320887 and not
    // Other!1.
    EXPECT_EQ(redirected.CheckIfDocProfileAndFolderID().folderID, "Active!320887");
    EXPECT_EQ(redirected.CheckIfDocProfileAndDocumentID().documentID, "Active!32716.1");
}

namespace {

// A launch argument list, program name first, with the three answers expected from it.
struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    bool pdf;
    QString processName;
    QString actionName;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Index 1 holds the action and index 3 the process name. With {"integration", "Save", "x"} there
// is no index 3, so the process name is empty and the action falls back to "activate".
// InsertAttachment is the exception in this table: it is recognised with two entries. The PDF
// check is case-sensitive, so "PDF" is an ordinary process name.
const ArgumentsCase kArgumentsCases[] = {
    {"NewVersionAsPdf", {"integration", "SaveNewVersion", "x", "pdf"}, true, "pdf", "SaveNewVersion"},
    {"UpperCasePdf", {"integration", "SaveNewVersion", "x", "PDF"}, false, "PDF", "SaveNewVersion"},
    {"ProcessName", {"integration", "SaveNewDocument", "x", "Microsoft Word", "more"}, false, "Microsoft Word",
     "SaveNewDocument"},
    {"InsertAttachmentAlone", {"integration", "InsertAttachment"}, false, "", "InsertAttachment"},
    {"ShortSave", {"integration", "Save", "x"}, false, "", "activate"},
    {"ProgramAlone", {"integration"}, false, "", "activate"},
};

class LaunchArguments : public testing::TestWithParam<ArgumentsCase> {};

}  // namespace

TEST_P(LaunchArguments, AreReadByPosition)
{
    const ArgumentsCase& c = GetParam();
    Automation automation;
    EXPECT_EQ(automation.isPDFAction(c.arguments), c.pdf);
    EXPECT_EQ(automation.getProcessName(c.arguments), c.processName);
    EXPECT_EQ(automation.getActionName(c.arguments), c.actionName);
}

INSTANTIATE_TEST_SUITE_P(Automation, LaunchArguments, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

TEST(AutomationJson, AnObjectOfObjectsBecomesADictionaryOfDictionaries)
{
    Automation automation;
    // The capture spans all three conversions, because valid JSON of the wrong shape is refused
    // silently. Only text that is not JSON prints, as the next test shows.
    testing::internal::CaptureStdout();
    const auto profiles = automation.convertToDictionary(R"({"doc":{"author":"a","size":3},"mail":{}})");
    const auto withNumber = automation.convertToDictionary(R"({"doc":{"author":"a"},"n":1})");
    const auto array = automation.convertToDictionary(R"([{"doc":{}}])");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Stops the test here on failure, since the lines below dereference the optional.
    ASSERT_TRUE(profiles);
    // JSON numbers arrive as doubles, so 3 is compared as 3.0.
    EXPECT_EQ(profiles->value("doc"), (QVariantMap{{"author", "a"}, {"size", 3.0}}));
    EXPECT_TRUE(profiles->value("mail").isEmpty());
    // The size proves that "mail" is present: value() gives an empty dictionary for a missing key
    // too, so the line above could not tell the two apart.
    EXPECT_EQ(profiles->size(), 2);
    // A single member that is not an object, here "n":1, rejects the whole text; "doc" is not
    // returned on its own.
    EXPECT_FALSE(withNumber);
    EXPECT_FALSE(array);
}

TEST(AutomationJson, TextThatIsNotJsonPrintsOneLine)
{
    Automation automation;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(automation.convertToDictionary("{doc: author"));
    // Ends the capture, so it must come after the conversion and before the checks use the text.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(printed.empty());
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}
