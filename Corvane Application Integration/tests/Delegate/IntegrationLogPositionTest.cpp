/*
 * Checks that a log line names the class, the operation and the source line of the statement that
 * wrote it. Each row of kPositionRows runs one operation and lists messages with the source file
 * and a piece of the statement's text. The one test runs the row with logging on and then compares
 * the captured log with the sources. Because statements are found by their text, code may move
 * within a file without a change here, but rewording a listed statement needs its row changed too.
 */
#include "../Commands/LinkCommandsFixture.h"

#include "Common/Common.h"
#include "Delegate/ActionFlags.h"
#include "Delegate/LinkDocumentName.h"
#include "Delegate/ProductStartUpActions.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"
#include "Support/Wait.h"

#include <functional>
#include <vector>

using namespace LinkCommandsFixture;
using namespace std::chrono_literals;

namespace {

// Declared ahead because the two types need each other: a row takes the fixture by reference, and
// the fixture takes the row as its parameter type.
class IntegrationLogPositions;

struct PositionRow {
    const char* name;
    // Receives the fixture, so that a row can use its helpers. The rows are not members of it,
    // which is why those helpers have to be public.
    std::function<void(IntegrationLogPositions& test)> run;
    // The class name as the log gives it, which need not be the name of the source file: the row
    // for Common finds its statements in CommonConsent.cpp.
    const char* file;
    const char* function;
    std::vector<CorvaneTest::WritingStatement> statements;  // sources below the application's folder
};

void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

// A signed-in JDOE with links to the test server; the logging switches on in
// the configuration, which the session reads as it goes.
class IntegrationLogPositions : public LinkCommandsTest, public testing::WithParamInterface<PositionRow> {
public:
    void SetUp() override
    {
        // The base has to set up first; the settings are then written before the capture starts,
        // so the operation runs with logging already on.
        LinkCommandsTest::SetUp();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        CorvaneTest::logEverythingTo(logFolder);
    }

    LinkDocumentLookup lookUpCheckOutLink()
    {
        // Built at run time, because the link has to name the test server of this run. It asks for
        // a check-out of version 2 of document 1234, which is why the look-up also logs check-out
        // steps.
        const QString link = "cvl:dms=" + server.serverName() +
                             "&&lib=LIB&&num=1234&&ver=2&&verb=Corvane.cvCommands.WFileCheckoutCmd";
        // Off the main thread, which stays free to show the sign-in window.
        return CorvaneTest::completesWhileServingEvents(
            60s, [&] { return LinkDocumentName::getfilenamesFromSupportedCommands(link, actions); });
    }

    using LinkCommandsTest::signInFailsWith;

    // Worked out while the fixture is constructed, before SetUp, so the home folder of the test
    // must already exist by then.
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    ProductStartUpActions actions;
};

// The program stands at index 0, which puts the application at argument 3 and the path at argument
// 4, where a save reads its document name.
const QStringList kSaveOfAWordDocument{"corvane-integration", "Save", "x", "Word", "/home/u/Corvane/Report.docx"};

constexpr auto kLookUp = "Delegate/LinkDocumentName.cpp";
// The opening of the reset's definition. The two statements of the reset row carry it besides
// their file and text; the other rows do without it.
constexpr auto kResetStart = "void ActionFlags::resetAppleScriptFlag";

// The first text of a statement is how the message starts in the log, the second the file and the
// third what to find in the source. The first and third can differ: a message put together
// elsewhere is placed at the statement that passes it on, as with the refused sign-in and "return
// terminating(*refusal);".
const PositionRow kPositionRows[] = {
    {"LinkLookUp",
     [](IntegrationLogPositions& test) {
         // The name was found and the flag is false; the stopped sign-in in the next row gives an
         // empty name and true.
         EXPECT_EQ(test.lookUpCheckOutLink(), (LinkDocumentLookup{"Report.docx", false}));
     },
     "LinkDocumentName",
     "getfilenamesFromSupportedCommands",
     {{"\"**Action - ", kLookUp, "\"**Action - \""},
      {"\"Found action tag as ", kLookUp, "\"Found action tag as \""},
      {"\"docID not empty\"", kLookUp, "\"docID not empty\""},
      // Written by the sign-in check that the look-up runs.
      {"\"Get logged in user...\"", kLookUp, "\"Get logged in user...\""},
      {"\"Checking document is already checked out or not...\"", kLookUp, "\"Checking document is already checked"},
      {"\"Checking-OUT document...\"", kLookUp, "\"Checking-OUT document...\""}}},
    {"LinkLookUpWithTheSignInStopped",
     [](IntegrationLogPositions& test) {
         // Has to be arranged before the look-up, which runs the sign-in check on its way.
         test.signInFailsWith(Global::ModalResponseStop);
         EXPECT_EQ(test.lookUpCheckOutLink(), (LinkDocumentLookup{"", true}));
     },
     "LinkDocumentName",
     "getfilenamesFromSupportedCommands",
     {{"\"Get logged in user...\"", kLookUp, "\"Get logged in user...\""},
      {"\"Token expired. Re-authenticating session...\"", kLookUp, "\"Token expired. Re-authenticating session"},
      // The refusal is logged where the look-up ends.
      {"\"##Login failed or User cancelled it.", kLookUp, "return terminating(*refusal);"}}},
    {"FlagsOfASaveReset",
     [](IntegrationLogPositions&) {
         // No flag was set before; the reset is expected to log both of its steps all the same.
         const Common common(std::int32_t(kSaveOfAWordDocument.size()), kSaveOfAWordDocument);
         ActionFlags(common, kSaveOfAWordDocument).resetAppleScriptFlag(Mode::Save, "Word");
     },
     "ActionFlags",
     "resetAppleScriptFlag",
     {{"\"**Setting execution action flag\"", "Delegate/ActionFlags.cpp", "\"**Setting execution action flag\"",
       kResetStart},
      {"\"**Setting current action flag\"", "Delegate/ActionFlags.cpp", "\"**Setting current action flag\"",
       kResetStart}}},
    {"ConsentOfAPartOfASplitClass",
     [](IntegrationLogPositions&) {
         // The answer is expected to be true even though one of the listed lines reports an
         // unknown status.
         EXPECT_TRUE(Common(1, QStringList{"corvane-integration"}).getAuthStatus("com.microsoft.Word"));
     },
     "Common",
     "getAuthStatus",
     {{"\"Begin getAuthStatus\"", "Common/CommonConsent.cpp", "\"Begin getAuthStatus\""},
      {"\"Invoking AEDeterminePermissionToAutomateTarget\"", "Common/CommonConsent.cpp", "\"Invoking AEDetermine"},
      {"\"AuthStatus is unknown\"", "Common/CommonConsent.cpp", "\"AuthStatus is unknown\""},
      {"\"End getAuthStatus\"", "Common/CommonConsent.cpp", "\"End getAuthStatus\""}}},
};

// A line written through a file's small log helper is positioned at the
// statement that calls the helper: the class's file, the operation, and that
// statement's own line, also for the lines of the steps an operation runs.
TEST_P(IntegrationLogPositions, NameTheOperationAndTheCallingStatementsLine)
{
    const PositionRow& row = GetParam();

    row.run(*this);

    // The paths in the rows are relative to the application's folder, one level above the tests,
    // hence the "/../". The sources must be readable there when the test runs.
    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), row.file, row.function,
                                              row.statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

INSTANTIATE_TEST_SUITE_P(Operations, IntegrationLogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
