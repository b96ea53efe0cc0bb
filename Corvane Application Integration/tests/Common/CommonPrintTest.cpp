/*
 * Checks the way from document ids to print jobs and to the history entries on the server.
 * Substitute print and rendering programs record what they are given, while state, docId and err
 * of the result hold one entry for each id handled. An unsupported type or a failed job yields an
 * entry with its error, but a missing application ends the run early.
 */
#include "CommonActionsFixture.h"

#include "Foundation/Constants.h"
#include "Session/PrintStandIns.h"

#include <QJsonArray>
#include <QStandardPaths>

using namespace CommonActionsFixture;
using CorvaneTest::PrintStandIns;

namespace {

class CommonPrint : public CommonActionsTest {
protected:
    // The number of history entries the server holds for the document, which grows by one for a
    // recorded print.
    qsizetype printHistoryOf(const QString& document) const
    {
        return serverState(document).value("history").toArray().size();
    }

    QStringList alertTexts() const
    {
        QStringList texts;
        for (const AlertDescription& alert : alerts->shown())
            texts << alert.informativeText;
        return texts;
    }

    // Installs nothing by itself: each test chooses which programs exist and how they answer.
    PrintStandIns tools{CorvaneTest::currentHome().root() + "/tools"};
};

}  // namespace

TEST_F(CommonPrint, EachSupportedDocumentIsPrintedAndRecorded)
{
    tools.installPrint();
    tools.installRenderer();

    // A zip, a PDF and a Word document. The unsupported one stands first to show that the run goes
    // on after it.
    const Common::PrintResult result = common.printDocument({"LIB!4901.1", "LIB!4800.1", "LIB!1234.2"});

    EXPECT_EQ(result.state, (QList<bool>{false, true, true}));
    EXPECT_EQ(result.docId, (QStringList{"LIB!4901.1", "LIB!4800.1", "LIB!1234.2"}));
    EXPECT_EQ(result.err, (QStringList{Constants::UnsupportedDoc(), "", ""}));
    const QList<PrintStandIns::PrintCall> calls = tools.printCalls();
    // Three ids but two jobs: calls[0] belongs to the second id and calls[1] to the third.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arguments.value(0), "-t");
    EXPECT_TRUE(calls[0].arguments.value(1).endsWith(".pdf")) << calls[0].arguments.join(", ").toStdString();
    // A PDF is printed byte for byte as the server holds it.
    EXPECT_EQ(calls[0].content, serverContent("LIB!4800", 1));
    EXPECT_TRUE(calls[1].arguments.value(1).endsWith(".docx")) << calls[1].arguments.join(", ").toStdString();
    // The job keeps the ".docx" title, but the bytes printed are the PDF that the renderer made
    // from the document.
    EXPECT_TRUE(calls[1].content.startsWith("PDF of ")) << calls[1].content.toStdString();
    EXPECT_EQ(printHistoryOf("LIB!4800"), 1);
    EXPECT_EQ(printHistoryOf("LIB!1234"), 1);
    EXPECT_EQ(printHistoryOf("LIB!4901"), 0);
    EXPECT_EQ(alertTexts(), QStringList{"Error Printing - Unsupported document type : zip. There was a problem "
                                        "processing the document."});
    // The files fetched and rendered for printing are removed again once the run is over.
    EXPECT_TRUE(entriesOf(exportFolder()).isEmpty()) << entriesOf(exportFolder()).join(", ").toStdString();
}

TEST_F(CommonPrint, APrintThatFailsIsReportedAndNotRecorded)
{
    tools.installPrint(1, "lp: Error - The printer or class does not exist.\n");

    const Common::PrintResult result = common.printDocument({"LIB!4800.1"});

    EXPECT_EQ(result.state, QList<bool>{false});
    // The error is the program's own output without its final line break.
    EXPECT_EQ(result.err, QStringList{"lp: Error - The printer or class does not exist."});
    EXPECT_EQ(printHistoryOf("LIB!4800"), 0);
    EXPECT_TRUE(alertTexts().isEmpty());
}

TEST_F(CommonPrint, AHistoryTheServerRefusesDoesNotUndoThePrint)
{
    tools.installPrint();
    // The print has already happened when the server refuses the entry, so the state stays true
    // and only the history lacks it.
    ASSERT_TRUE(server.addFault({{"path", "/history$"}, {"method", "POST"}, {"status", 500}}));

    const Common::PrintResult result = common.printDocument({"LIB!4800.1"});

    EXPECT_EQ(result.state, QList<bool>{true});
    EXPECT_EQ(tools.printCalls().size(), 1);
    EXPECT_EQ(printHistoryOf("LIB!4800"), 0);
}

TEST_F(CommonPrint, AMissingProgramStopsTheRunAndNamesTheApplication)
{
    // The renderer is left out on purpose, but an installed LibreOffice would be found in its
    // place and the case could not arise.
    if (!QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice is installed here";
    tools.installPrint();

    const Common::PrintResult result = common.printDocument({"LIB!1234.2", "LIB!4800.1"});

    // The lists stop at the failing id, so they can be shorter than the ids passed in, and a
    // caller has to match them through docId.
    EXPECT_EQ(result.state, QList<bool>{false});
    EXPECT_EQ(result.docId, QStringList{"LIB!1234.2"});
    EXPECT_EQ(result.err, QStringList{Constants::failedtoLaunchApp()});
    EXPECT_EQ(alertTexts(), QStringList{"Unable to print file as Microsoft Word is unavailable. Install it and try "
                                        "again."});
    EXPECT_TRUE(tools.printCalls().isEmpty());
    // The second document could be printed without the renderer, yet it is not even requested.
    EXPECT_TRUE(documentRequests().filter("4800").isEmpty()) << documentRequests().join(", ").toStdString();
}

TEST_F(CommonPrint, ApplicationsAreShownByTheirNames)
{
    EXPECT_EQ(Common::getAppName(ApplicationType::Word), "Microsoft Word");
    EXPECT_EQ(Common::getAppName(ApplicationType::Powerpoint), "Microsoft PowerPoint");
    EXPECT_EQ(Common::getAppName(ApplicationType::Keynote), "Keynote");
}
