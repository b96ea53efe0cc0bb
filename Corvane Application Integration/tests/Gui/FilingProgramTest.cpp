#include "FilingWindowFixture.h"
#include "IntegrationProgram.h"

#include "Platform/Folders.h"
#include "Platform/UserDefaults.h"

#include <QRegularExpression>

namespace {

using namespace FilingWindowFixture;

struct FilingLaunch {
    const char* name;
    // After the program; "<document>" stands for the user's document.
    QStringList arguments;
    // The dialog request as the server received it, after "?".
    QString query;
    // The title, before " [<server>]".
    QString title;
};

void PrintTo(const FilingLaunch& row, std::ostream* out)
{
    *out << row.name;
}

class FilingProgramLaunch : public FilingProgram, public testing::WithParamInterface<FilingLaunch> {};

TEST_P(FilingProgramLaunch, AsksTheServersDialogWithTheSessionAndEndsOnCancelLeavingNothing)
{
    const FilingLaunch& c = GetParam();
    const QString document = userDocument("Report (1234.v2).docx");
    QStringList arguments = c.arguments;
    arguments.replaceInStrings("<document>", document);
    ASSERT_TRUE(NotificationController::setExplicitServiceMenuAction("1"));
    reply({{"via", "message"}, {"body", QJsonObject{{"type", "cancel"}}}});

    EXPECT_EQ(program->run(arguments), 0) << log().toStdString();

    const QList<QJsonObject> dialogs = dialogRequests();
    ASSERT_EQ(dialogs.size(), 1) << log().toStdString();
    EXPECT_EQ(dialogs[0].value("target").toString(), "/dialogs/file-picker/index.html?" + c.query);
    EXPECT_EQ(header(dialogs[0], "Cookie"), "X-Auth-Token=" + token);
    EXPECT_TRUE(log().contains("Window title - " + c.title + " [" + server.serverName() + "]")) << log().toStdString();
    EXPECT_FALSE(UserDefaults(NotificationController::serviceMenuActionSuiteName)
                     .dictionaryRepresentation()
                     .contains("ExplicitServiceMenuAction"));
    EXPECT_EQ(copiesBeside(document), QStringList());
    EXPECT_EQ(CorvaneTest::readBytes(document), "the user's edit");
    program->expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Launches, FilingProgramLaunch,
    testing::Values(
        FilingLaunch{"OpenFromWord",
                     {"Open", "Word"},
                     "protocol=wkwebview&multiselect=false&mode=open&types=document,document_shortcut&actions=open"
                     "&typefilters=All%20Word%20Documents%20(*.docx,*.docm,*.dotx,*.dotm,*.doc,*.dot,*.htm,*.html,"
                     "*.rtf,*.mht,*.mhtml,*.xml,*.odt)@0%7CWORDX,WORD2007,DOCM,DOTX,DOTM,WORD,DOT,HTM,HTML,RTF,MHT,"
                     "MHTML,XML,ODT&defaultfilter=0",
                     "Open Document"},
        FilingLaunch{"UploadOfACheckedOutDocument",
                     {"UploadDocument", "<document>"},
                     "protocol=wkwebview&multiselect=false&mode=save&types=folder,folder_shortcut&actions=Save"
                     "&filename=Report&typefilters=Word%20Documents(*.docx)@1%7CWORDX&dfindex=1&start=Recent%20Matters",
                     "Upload file: Report.docx"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
