/*
 * Runs the document commands of Common on lists of ids and checks both the returned CommandResult
 * and what the server holds afterwards. The results are parallel lists: entry n of each answers
 * for id n. The hyperlink test stands apart from the fixture, since it only records the arguments
 * with which the insert script is started.
 */
#include "Common/Common.h"
#include "../Commands/LinkCommandsFixture.h"

#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"

using namespace LinkCommandsFixture;

namespace {

using CommonDocumentCommands = LinkCommandsTest;

}  // namespace

TEST_F(CommonDocumentCommands, CheckingOutTwoIdsAnswersForEachInOrder)
{
    const Common common(1, QStringList{"corvane-integration"});

    const CommandResult result = common.checkOutDocument({"LIB!1234.2", "LIB!4711.1"});

    EXPECT_EQ(result.status, (QList<bool>{true, true}));
    EXPECT_EQ(result.message.size(), 2);
    EXPECT_EQ(result.errorDescription.size(), 2);
    ASSERT_EQ(result.downloadDocumentsPath.size(), 2);
    // The name ends in number and version taken from the id, so "LIB!1234.2" gives "(1234.v2)".
    EXPECT_TRUE(result.downloadDocumentsPath[0].endsWith("(1234.v2).docx"));
    EXPECT_TRUE(result.downloadDocumentsPath[1].endsWith("(4711.v1).xlsx"));
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(serverState("LIB!4711").value("checked_out_by").toString(), "JDOE");
}

TEST_F(CommonDocumentCommands, AnEmptyListSendsNothing)
{
    const Common common(1, QStringList{"corvane-integration"});
    // With a download folder already chosen, the empty id list is what leaves the result empty.
    LaunchContext::setSelectedDirectoryforDocumentDownload(home() + "/chosen");

    EXPECT_EQ(common.downloadDocuments({}), CommandResult{});
    EXPECT_EQ(common.checkOutDocument({}), CommandResult{});
    EXPECT_EQ(common.checkInDocument({}), CommandResult{});
    EXPECT_TRUE(requests().isEmpty());
}

TEST(CommonDocumentCommandsHyperlink, TheInsertScriptGetsTheActionOfTheCallingApplication)
{
    ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
    const struct {
        const char* application;
        const char* action;
    } cases[] = {{"Excel", "InsertExcelLink"}, {"Powerpoint", "InsertPowerpointLink"}, {"Pages", "InsertWordLink"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.application);
        const CorvaneTest::RecordingProgram script(Folders::scriptFolder() + "/insert.scpt");
        const Common common(3, QStringList{"corvane-integration", "InsertLink", row.application});

        common.executeHyperlink("Plan: Q1/Q2", "1234", "2", "cvl://dms=h&&lib=LIB&&num=1234&&ver=2", "Plan");

        // The last argument is the document name made fit for a file name: the colon and the slash
        // each become an underscore, so "Plan: Q1/Q2" arrives as "Plan_ Q1_Q2". Pages shares the
        // action of Word.
        EXPECT_EQ(script.arguments(), (QStringList{row.action, "1234", "2", "cvl://dms=h&&lib=LIB&&num=1234&&ver=2",
                                                   "Plan", "Plan_ Q1_Q2"}));
    }
}
