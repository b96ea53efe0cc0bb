#include "RestV2TestSupport.h"

#include "../Session/ConfigurationFixtures.h"
#include "Platform/Folders.h"
#include "Rest/LinkFile.h"
#include "Session/CorvaneConfiguration.h"

#include <QDir>
#include <QRegularExpression>

using namespace RestV2TestSupport;
using namespace ConfigurationFixtures;

namespace {

// ---- The moniker line ----

struct MonikerCase {
    const char* name;
    QString documentID;
    std::optional<QString> moniker;
};

void PrintTo(const MonikerCase& row, std::ostream* out) { *out << row.name; }

const MonikerCase kMonikerCases[] = {
    {"NumberAndVersion", "LIB!1234.2", "!kztdms:0:!session:S1:!database:LIB:!document:1234,2:"},
    {"NoVersion", "LIB!1234", "!kztdms:0:!session:S1:!database:LIB:!document:1234,:"},
    {"TwoDotsKeepTheWholeNumber", "LIB!1234.2.1", "!kztdms:0:!session:S1:!database:LIB:!document:1234.2.1,:"},
    {"NoBang", "LIB1234.2", std::nullopt},
    {"TwoBangs", "LIB!12!34.2", std::nullopt},
};

class RestV2LinkFileMoniker : public testing::TestWithParam<MonikerCase> {};

TEST_P(RestV2LinkFileMoniker, NamesLibraryNumberAndVersion)
{
    EXPECT_EQ(LinkFile::moniker("S1", GetParam().documentID), GetParam().moniker);
}

INSTANTIATE_TEST_SUITE_P(Ids, RestV2LinkFileMoniker, testing::ValuesIn(kMonikerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Link files from the server's profiles ----

class RestV2LinkFile : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        writeUser({{"Attachment Filename Format", ""}});
        Global::Config().reInitialize();
        signIn();
    }

    static QString exportFolder() { return Folders::documents() + "/Corvane/export/"; }

    static QStringList exportedFiles()
    {
        return QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The profile request of the document answers 200 with this body.
    void serveProfile(const QString& documentID, const QByteArray& body)
    {
        ASSERT_TRUE(server.addFault({{"path", "/documents/" + QRegularExpression::escape(documentID) + "$"},
                                     {"status", 200},
                                     {"body", QString::fromUtf8(body)}}));
    }

    DLKFileResult download(const QString& documentID, const QString& servername)
    {
        return call([&] { return client()->downloadDLKFile(documentID, servername); });
    }
};

TEST_F(RestV2LinkFile, WritesTheFourLinesOfTheGoldenFile)
{
    const DLKFileResult result = download("LIB!1234.2", "SERVER01");

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.dlkfileFullPath, exportFolder() + "Report.dlk");
    EXPECT_EQ(bytesOf(result.dlkfileFullPath), bytesOf(CORVANE_RESTV2_GOLDEN_DIR "/Report.dlk"));
    EXPECT_EQ(result.originalfilename, "Report.docx");
    EXPECT_EQ(result.originalfileextension, "docx");
    EXPECT_EQ(result.fileSize, double(QByteArray("Report version 2\n").size()));
    EXPECT_EQ(result.command, "create_link");
    EXPECT_EQ(result._documentID, "LIB!1234.2");
    EXPECT_EQ(exportedFiles(), QStringList{"Report.dlk"});
}

TEST_F(RestV2LinkFile, AProfileNameWithSlashAndColonStaysInTheExportFolder)
{
    serveProfile("LIB!1234.2", R"({"data":{"name":"a/b:c","extension":"docx","size":5}})");

    const DLKFileResult result = download("LIB!1234.2", "SERVER01");

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.dlkfileFullPath, exportFolder() + "a_b_c.dlk");
    EXPECT_EQ(exportedFiles(), QStringList{"a_b_c.dlk"});
    EXPECT_EQ(bytesOf(result.dlkfileFullPath).split('\n').value(1),
              "!kztdms:0:!session:SERVER01:!database:LIB:!document:1234,2:");
}

struct RefusalCase {
    const char* name;
    QString documentID;
    QString servername;
    QByteArray profileBody;  // empty: the server's own reply
    bool exportFolderIsAFile;
    ApiReturnState state;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

const QByteArray kCompleteProfile = R"({"data":{"name":"Report","extension":"docx","size":17}})";

const RefusalCase kRefusals[] = {
    {"IdWithoutBang", "LIB1234.2", "SERVER01", kCompleteProfile, false, ApiReturnState::Error},
    {"IdWithTwoBangs", "LIB!12!34.2", "SERVER01", kCompleteProfile, false, ApiReturnState::Error},
    {"ServerNameWithLineFeed", "LIB!1234.2", "SERVER\n01", {}, false, ApiReturnState::Error},
    {"ServerNameWithCarriageReturn", "LIB!1234.2", "SERVER01\r", {}, false, ApiReturnState::Error},
    {"ServerNameWithNul", "LIB!1234.2", QString("SERVER") + QChar(u'\0') + "01", {}, false, ApiReturnState::Error},
    {"ProfileWithoutSize", "LIB!1234.2", "SERVER01", R"({"data":{"name":"Report","extension":"docx"}})", false,
     ApiReturnState::Failure},
    {"SizeAsText", "LIB!1234.2", "SERVER01", R"({"data":{"name":"Report","extension":"docx","size":"17"}})", false,
     ApiReturnState::Failure},
    {"NoData", "LIB!1234.2", "SERVER01", R"({"items":{}})", false, ApiReturnState::Failure},
    {"DataBesideAText", "LIB!1234.2", "SERVER01", R"({"data":{"name":"Report","extension":"docx","size":17},"n":1})",
     false, ApiReturnState::Failure},
    {"ExportFolderIsAFile", "LIB!1234.2", "SERVER01", {}, true, ApiReturnState::Error},
    {"UnknownDocument", "LIB!9999.1", "SERVER01", {}, false, ApiReturnState::Failure},
};

class RestV2LinkFileRefusals : public RestV2LinkFile, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RestV2LinkFileRefusals, WriteNoFileAndDoNotSucceed)
{
    const RefusalCase& row = GetParam();
    if (!row.profileBody.isEmpty())
        serveProfile(row.documentID, row.profileBody);
    if (row.exportFolderIsAFile)
        writeBytes(Folders::documents() + "/Corvane/export", "not a folder");

    const DLKFileResult result = download(row.documentID, row.servername);

    EXPECT_EQ(result.state, row.state);
    EXPECT_FALSE(result.status);
    EXPECT_TRUE(result.dlkfileFullPath.isEmpty());
    EXPECT_FALSE(result.errorDescription.isEmpty());
    EXPECT_TRUE(exportedFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RestV2LinkFileRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
