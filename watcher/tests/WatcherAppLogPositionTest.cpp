#include "WatcherTestSupport.h"

#include "SyncConfiguration.h"

#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <functional>
#include <vector>

namespace {

// A line the operation writes through its file's log helper: how its message
// begins (in its quoted form), and the text of the first line of the statement that calls the
// helper (the first below a line holding `after`, where the text repeats).
struct Statement {
    const char* messageStart;
    const char* text;
    const char* after = "";
};

struct PositionRow {
    const char* name;
    std::function<void()> run;
    const char* source;  // below the watcher's folder
    const char* file;
    const char* function;
    std::vector<Statement> statements;
};

void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

void writeConfiguration(const QString& path, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(PropertyList::writeXmlFile(path, values).isEmpty());
}

constexpr auto kSyncStart = "bool SyncConfiguration::syncConfigfiles()";

const PositionRow kPositionRows[] = {
    {"ConfigurationMerged",
     [] {
         writeConfiguration(Global::getRootlevelConfigurationFilePath().rootConfigPath, {{"Z", 26}});
         writeConfiguration(Global::getConfigurationFilePath(), {{"A", 5}});
         EXPECT_TRUE(SyncConfiguration().syncConfigfiles());
     },
     "SyncConfiguration.cpp",
     "SyncConfiguration",
     "syncConfigfiles",
     {{"\"Begin Sync", "log(QStringLiteral(\"Begin Sync\"));", kSyncStart},
      {"\"Get User level config file", "\"Get User level config file"},
      // Written inside the function that edits the file, a lambda of the operation.
      {"\"Saving newly added keys", "\"Saving newly added keys"},
      {"\"Successfully synced root level", "\"Successfully synced root level"},
      {"\"End Sync", "log(QStringLiteral(\"End Sync\"));", kSyncStart}}},
    {"NoRootConfiguration",
     [] { EXPECT_FALSE(SyncConfiguration().syncConfigfiles()); },
     "SyncConfiguration.cpp",
     "SyncConfiguration",
     "syncConfigfiles",
     {{"\"Begin Sync", "log(QStringLiteral(\"Begin Sync\"));", kSyncStart},
      {"\"Return  :: ", "\"Return  :: \""}}},
};

class WatcherAppLogPositions : public testing::TestWithParam<PositionRow> {
protected:
    void SetUp() override { Global::installPorts(); }
};

// A line written through a file's small log helper is positioned at the
// statement that calls the helper: the class's file, the operation, and that
// statement's own line, not the helper's.
TEST_P(WatcherAppLogPositions, NameTheOperationAndTheCallingStatementsLine)
{
    const PositionRow& row = GetParam();
    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    CorvaneTest::logEverythingTo(logFolder);

    row.run();

    std::vector<CorvaneTest::WritingStatement> statements;
    for (const Statement& statement : row.statements)
        statements.push_back({statement.messageStart, row.source, statement.text, statement.after});
    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), row.file, row.function,
                                              statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

INSTANTIATE_TEST_SUITE_P(Operations, WatcherAppLogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
