#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PositionRow {
    const char* name;
    const char* url;  // what the agent is asked to open
    const char* file;
    const char* function;
    std::vector<CorvaneTest::WritingStatement> statements;  // sources below the agent's folder
};

void PrintTo(const PositionRow& row, std::ostream* out) { *out << row.name; }

constexpr auto kReaderLink = "cvlmenu://readeraction";
constexpr auto kBadgeRequest = "corvApp://com.corvane.vellagent?update_badgecount=true";
constexpr auto kDispatch = "AgentUrlRequests.cpp";

const PositionRow kPositionRows[] = {
    {"LinkWithoutQuery",
     kReaderLink,
     "AgentUrlRequests",
     "openURL",
     {{"\"********************************Begin openURL\"", kDispatch, "logOpen(kBegin);"},
      // The steps for a URL without a query are written under the dispatch.
      {"\"Check whether URL Scheme is cvlmenu or not\"", kDispatch, "\"Check whether URL Scheme is cvlmenu or not\""},
      {"\"Acrobat reader menu action handler...\"", kDispatch, "\"Acrobat reader menu action handler...\""},
      {"\"********************************End openURL\"", kDispatch, "logOpen(kEnd);",
       "openWithoutQuery(link, url, source);"}}},
    {"AgentRequest",
     kBadgeRequest,
     "AgentUrlRequests",
     "openURL",
     {{"\"********************************Begin openURL\"", kDispatch, "logOpen(kBegin);"},
      {"\"URL schema - corvapp. Dumping url - ", kDispatch, "\"URL schema - corvapp. Dumping url - \""},
      {"\"********************************End openURL\"", kDispatch, "logOpen(kEnd);",
       "openAgentRequest(url, params);"}}},
    {"ReaderActionWithoutItsAnswer",
     kReaderLink,
     "AppDelegate",
     "readerMenuAction",
     {{"\"No answer to reader menu actions is installed", "AppDelegateUrls.cpp",
       "logDropped(QStringLiteral(\"reader menu actions\"));"}}},
};

class AgentLogPositions : public testing::TestWithParam<PositionRow> {
protected:
    void SetUp() override
    {
        // The session reads the logging switches from the configuration as it goes.
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        CorvaneTest::logEverythingTo(logFolder);
    }

    const QString logFolder = CorvaneTest::currentHome().root() + "/logs";
    AppDelegate delegate;
};

// A line written through a file's small log helper is positioned at the
// statement that calls the helper: the class's file, the operation, and that
// statement's own line, not the helper's.
TEST_P(AgentLogPositions, NameTheOperationAndTheCallingStatementsLine)
{
    const PositionRow& row = GetParam();

    delegate.open(QString::fromLatin1(row.url));

    CorvaneTest::expectLinesAtTheirStatements(CorvaneTest::loggedContent(logFolder), row.file, row.function,
                                              row.statements, QStringLiteral(QT_TESTCASE_SOURCEDIR "/../"));
}

INSTANTIATE_TEST_SUITE_P(Urls, AgentLogPositions, testing::ValuesIn(kPositionRows),
                         [](const testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

}  // namespace
