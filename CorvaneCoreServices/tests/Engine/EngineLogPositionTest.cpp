/*
 * Runs single engine operations with logging switched on and compares the lines they write with
 * the statements in the engine's sources that wrote them. Each table row holds an operation to
 * run, the function name its lines must carry and the log statements it should reach. The
 * statements are quoted as source text instead of line numbers, so code may move within its file,
 * but rewording a quoted log call means changing its row as well.
 */
#include "EngineOpenFixture.h"

#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"

#include <functional>

using namespace EngineOpenFixture;

namespace {

struct PositionRow {
    const char* name;
    std::function<void(CheckInAndCheckOutManager& engine)> run;
    const char* function;
    std::vector<CorvaneTest::WritingStatement> statements;
};

// GoogleTest finds this overload through the row's namespace and prints the row's name in place of
// its raw bytes.
void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

// These paths are relative to the folder above the tests' source directory, which the test hands
// to the comparison as its root.
constexpr auto kCheckOut = "Engine/CheckOutAndDownload.cpp";
constexpr auto kLocalCopy = "Engine/LocalCopyChoice.cpp";
constexpr auto kDecision = "Engine/OpenDocumentDecision.cpp";

// A quoted text without a closing quote, such as "CheckOutDocument : ", is only the start of a
// message whose remainder depends on the run.
const PositionRow kPositionRows[] = {
    {"CheckOut",
     [](CheckInAndCheckOutManager& engine) { EXPECT_TRUE(engine.checkOutDocument(kDocument).status); },
     "checkOutDocument",
     {{"\"Begin CheckOutDocument\"", kCheckOut, "log(QStringLiteral(\"Begin CheckOutDocument\"));"},
      {"\"CheckOutDocument : ", kCheckOut, "log(QStringLiteral(\"CheckOutDocument : \")"},
      {"\"CheckOutDocument Add record\"", kCheckOut, "log(QStringLiteral(\"CheckOutDocument Add record\"));"},
      // The check-out that is recorded ends at the operation's last statement.
      {"\"End CheckOutDocument\"", kCheckOut, "log(QStringLiteral(\"End CheckOutDocument\"));", "kNotRecorded, "}}},
    {"LocalCopyFound",
     [](CheckInAndCheckOutManager& engine) {
         // The copy is written to the path the engine itself works out, so the lookup finds it and
         // ends with the "yes" line this row expects.
         const QString copy = engine.getCheckedOutFilePath(kDocument, "Report", "docx");
         QDir().mkpath(QFileInfo(copy).path());
         ASSERT_TRUE(writeFile(copy, "local edits"));
         EXPECT_TRUE(engine.checkIfFileExistsLocally(kDocument, "Report", "docx"));
     },
     "checkIfFileExistsLocally",
     {{"\"Begin checkIfFileExistsLocally\"", kLocalCopy, "log(QStringLiteral(\"Begin checkIfFileExistsLocally\"));"},
      {"\"End checkIfFileExistsLocally yes ", kLocalCopy,
       "log(QStringLiteral(\"End checkIfFileExistsLocally yes \")"}}},
    {"CheckedOutBySameUser",
     [](CheckInAndCheckOutManager& engine) {
         // Naming the current user as the holder leads to the "yes" ending. That statement picks
         // its text by a condition, so the row quotes the start of the condition and not the
         // message.
         EXPECT_TRUE(engine.CheckifDocumentIsCheckedoutBySameUser({{"in_use_by", Global::UserID()}}));
     },
     "CheckifDocumentIsCheckedoutBySameUser",
     {{"\"Begin CheckifDocumentIsCheckedoutBySameUser\"", kDecision,
       "log(QStringLiteral(\"Begin CheckifDocumentIsCheckedoutBySameUser\"));"},
      {"\"CheckifDocumentIsCheckedoutBySameUser CheckedOutByUser ", kDecision,
       "log(QStringLiteral(\"CheckifDocumentIsCheckedoutBySameUser CheckedOutByUser \")"},
      {"\"End CheckifDocumentIsCheckedoutBySameUser: yes\"", kDecision, "log(same ? QStringLiteral("}}},
};

class EngineLogPositions : public EngineOpen, public testing::WithParamInterface<PositionRow> {};

// The engine's operations are split over several files of one class: their
// lines name that class, the operation and the statement that calls the
// file's log helper.
TEST_P(EngineLogPositions, NameTheClassTheOperationAndTheCallingStatementsLine)
{
    const PositionRow& row = GetParam();
    // The engine reads the logging switches from the configuration as it goes.
    ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    row.run(engine);

    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), "CheckInAndCheckOutManager",
                                              row.function, row.statements,
                                              QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Operations, EngineLogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
