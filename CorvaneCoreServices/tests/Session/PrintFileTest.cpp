/*
 * Runs Global::printFile against shell scripts that take the place of lp and soffice, then reads
 * from their records what was started, with which arguments and on which bytes. The fixture puts
 * the scripts' folder first on the search path, and a test installs just the programs it needs
 * before it prints. Covered are files handed straight to lp, files rendered to PDF first, failures
 * of either program, and programs that are absent.
 */
#include "Session/Global.h"

#include "Platform/PrivateFolder.h"
#include "PrintStandIns.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using CorvaneTest::PrintStandIns;

namespace {

class PrintFile : public testing::Test {
protected:
    // A file of the test's home whose name lp must not read as an option.
    static QString document(const QString& name, const QByteArray& content)
    {
        const QString folder = CorvaneTest::currentHome().home() + "/Docs";
        QDir().mkpath(folder);
        QFile file(folder + '/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        // The file is closed, and its content flushed, when this function returns, so callers get
        // the path of a finished file.
        return file.fileName();
    }

    static QStringList renderingFolders()
    {
        return QDir(PrivateFolder::path()).entryList({"print-*"}, QDir::Dirs | QDir::Hidden);
    }

    // Made anew for each test; it adds the folder to the search path but installs no program yet.
    PrintStandIns tools{CorvaneTest::currentHome().root() + "/tools"};
};

}  // namespace

TEST_F(PrintFile, TypesThePrinterTakesGoToLpAsTheyAre)
{
    tools.installPrint();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {{"-a Contract.pdf", "%PDF-1.4 x"}, {"notes.txt", "plain words\n"}, {"scan.png", "\x89PNG\r\n"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = document(row.name, row.content);
        // A successful print must clear text left from an earlier failure.
        QString failure = "stale";

        EXPECT_TRUE(Global::printFile(path, "Preview", &failure));

        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(tools.printCalls().isEmpty());
        // The title follows -t as an argument of its own, so "-a Contract.pdf" stays a title, and
        // "--" ends the options before the path.
        EXPECT_EQ(tools.printCalls().last().arguments, (QStringList{"-t", row.name, "--", path}));
    }
    EXPECT_EQ(tools.printCalls().size(), 3);
    EXPECT_TRUE(tools.rendererArguments().isEmpty());
}

TEST_F(PrintFile, OtherTypesArePrintedAsTheRenderedPDFWhichIsThenRemoved)
{
    tools.installPrint();
    tools.installRenderer();
    const QString path = document("Report (1234.v2).docx", "PK word");

    EXPECT_TRUE(Global::printFile(path, "Word"));

    const QStringList rendering = tools.rendererArguments();
    ASSERT_EQ(rendering.size(), 6);
    EXPECT_EQ(rendering.mid(0, 4), (QStringList{"--headless", "--convert-to", "pdf", "--outdir"}));
    EXPECT_TRUE(rendering[4].startsWith(PrivateFolder::path() + "/print-")) << rendering[4].toStdString();
    EXPECT_EQ(rendering[5], path);
    const QList<PrintStandIns::PrintCall> calls = tools.printCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments.mid(0, 3), (QStringList{"-t", "Report (1234.v2).docx", "--"}));
    // Only the last extension is replaced: "Report (1234.v2).docx" gives "Report (1234.v2).pdf",
    // where a cut at the first dot would leave "Report (1234".
    EXPECT_EQ(calls[0].arguments[3], rendering[4] + "/Report (1234.v2).pdf");
    // The lp script copied these bytes while it ran, which shows that the PDF was still there when
    // lp read it, although its folder is gone by now.
    EXPECT_EQ(calls[0].content, "PDF of Report (1234.v2)");
    EXPECT_TRUE(renderingFolders().isEmpty());
}

TEST_F(PrintFile, AFailedPrintIsFalseWithLpsErrorText)
{
    // The script puts this text between single quotes, so it must not contain one.
    tools.installPrint(1, "  lp: Error - no default destination available.\n");
    QString failure;

    EXPECT_FALSE(Global::printFile(document("a.pdf", "%PDF"), "Preview", &failure));

    // The leading spaces and the line end are trimmed.
    EXPECT_EQ(failure, "lp: Error - no default destination available.");
}

TEST_F(PrintFile, ARendererThatMakesNoPDFPrintsNothing)
{
    tools.installPrint();
    QFile renderer(CorvaneTest::currentHome().root() + "/tools/soffice");
    renderer.open(QIODevice::WriteOnly);
    // Exits with success but writes nothing, so the failure has to be noticed by the absent PDF
    // and not by the exit status.
    renderer.write("#!/bin/sh\nexit 0\n");
    // Closing writes out the buffered script and ends the write access, with which Linux would
    // refuse to run it.
    renderer.close();
    renderer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString failure;

    EXPECT_FALSE(Global::printFile(document("Budget.xlsx", "PK"), "Excel", &failure));

    EXPECT_EQ(failure, "soffice made no PDF of Budget.xlsx");
    EXPECT_TRUE(tools.printCalls().isEmpty());
    // The folder made for the rendering is removed after a failure as well.
    EXPECT_TRUE(renderingFolders().isEmpty());
}

TEST_F(PrintFile, TheMissingProgramsAreThoseTheTypeNeeds)
{
    // The fixture only adds to the search path, so programs installed on the machine would still
    // be found and the expected lists would not hold.
    if (!QStandardPaths::findExecutable("lp").isEmpty() || !QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "the print programs are installed here";
    const QString pdf = document("a.pdf", "%PDF");
    const QString docx = document("a.docx", "PK");
    EXPECT_EQ(Global::missingPrintPrograms(pdf), QStringList{"lp"});
    EXPECT_EQ(Global::missingPrintPrograms(docx), (QStringList{"soffice", "lp"}));

    tools.installPrint();
    EXPECT_TRUE(Global::missingPrintPrograms(pdf).isEmpty());
    EXPECT_EQ(Global::missingPrintPrograms(docx), QStringList{"soffice"});
    QString failure;
    // With lp present and soffice absent, printFile itself reports the missing renderer.
    EXPECT_FALSE(Global::printFile(docx, "Word", &failure));
    EXPECT_EQ(failure, "soffice is not installed");
}
