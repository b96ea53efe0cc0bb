/*
 * Checks two version-1 downloads whose results are files with fixed contents: the link file made
 * from a document's profile, and the configuration that replaces the local server copy. Both
 * fixtures ask the factory for a client and then compare the result with the bytes on disk.
 * Refused replies get the same attention as good ones, since they must leave no new file and no
 * changed copy behind.
 */
#include "RestV1DownloadSupport.h"

#include "../Session/ConfigurationFixtures.h"
#include "Platform/Folders.h"
#include "Session/CorvaneConfiguration.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace RestV2DownloadSupport;
using namespace ConfigurationFixtures;

namespace {

// ---- Link files ----

class RestV1LinkFile : public RestV1DownloadTest {
protected:
    // An empty format is written first, so that a format chosen by an earlier test cannot shape
    // the names in this one.
    void SetUp() override
    {
        useFormat("");
        RestV1DownloadTest::SetUp();
    }

    static void useFormat(const QString& format)
    {
        writeUser({{"Attachment Filename Format", format}});
        // The configuration is read again after the write; without this the running program would
        // go on with the values it already holds.
        Global::Config().reInitialize();
    }

    // The profile request of the document answers 200 with this body.
    void serveProfile(const QString& documentID, const QByteArray& body)
    {
        // The id is escaped because its dot would otherwise match any character. The final $ keeps
        // the fault off longer routes such as the document's download.
        ASSERT_TRUE(server.addFault({{"path", "/documents/" + QRegularExpression::escape(documentID) + "$"},
                                     {"status", 200},
                                     {"body", QString::fromUtf8(body)}}));
    }

    // Without a client this returns a default-made result, so the caller's checks report the
    // failure instead of a null pointer ending the run.
    DLKFileResult download(const QString& documentID)
    {
        const std::unique_ptr<RestApiProtocol> client = this->client();
        return client ? call([&] { return client->downloadDLKFile(documentID, "SERVER01"); }) : DLKFileResult{};
    }
};

TEST_F(RestV1LinkFile, WritesFourLinesWithoutAFinalLineFeed)
{
    const DLKFileResult result = download("LIB!1234.2");

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.dlkfileFullPath, exportFolder() + "Report.dlk");
    // The document id is split into its parts: LIB!1234.2 gives the database LIB and "1234,2",
    // with a comma between number and version. Byte equality also proves that nothing follows
    // "Latest=Y".
    EXPECT_EQ(contentOf(result.dlkfileFullPath),
              "SERVER01\n!kztdms:0:!session:SERVER01:!database:LIB:!document:1234,2:\n[Version]\nLatest=Y");
    EXPECT_EQ(result.originalfilename, "Report.docx");
    EXPECT_EQ(result.command, "create_link");
    EXPECT_EQ(requests().last().value("path").toString(), "/api/v1/documents/LIB!1234.2");
}

TEST_F(RestV1LinkFile, TakesTheFormattedNameWithItsOwnExtension)
{
    // Number 1234, version 2 and extension docx make "1234_2.docx", whose extension then gives way
    // to dlk, so the link is stored as "1234_2.dlk".
    useFormat("{cvProfileDocNum}_{cvProfileVersion}.{cvProfileExtension}");
    serveProfile("LIB!1234.2",
                 R"({"data":{"name":"Report","extension":"docx","size":17,"document_number":1234,"version":2}})");

    const DLKFileResult result = download("LIB!1234.2");

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_EQ(result.dlkfileFullPath, exportFolder() + "1234_2.dlk");
    EXPECT_TRUE(QFileInfo(result.dlkfileFullPath).isFile());
}

// An id with no '!' or with two is an Error even though its profile is complete. A good id whose
// profile lacks the size or the data object is a Failure.
TEST_F(RestV1LinkFile, RefusalsWriteNoFile)
{
    const struct {
        const char* name;
        QString documentID;
        QByteArray profile;
        ApiReturnState state;
    } rows[] = {
        {"IdWithoutBang", "LIB1234.2", R"({"data":{"name":"Report","extension":"docx","size":17}})",
         ApiReturnState::Error},
        {"IdWithTwoBangs", "LIB!12!34.2", R"({"data":{"name":"Report","extension":"docx","size":17}})",
         ApiReturnState::Error},
        {"ProfileWithoutSize", "LIB!1234.2", R"({"data":{"name":"Report","extension":"docx"}})",
         ApiReturnState::Failure},
        {"NoData", "LIB!1234.2", R"({"items":{}})", ApiReturnState::Failure},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        resetFolders();
        // Folders and faults are cleared for each row, so neither a file nor a profile from the
        // row before can affect the next result.
        clearFaults();
        serveProfile(row.documentID, row.profile);

        const DLKFileResult result = download(row.documentID);

        EXPECT_EQ(result.state, row.state);
        EXPECT_FALSE(result.status);
        EXPECT_TRUE(result.dlkfileFullPath.isEmpty());
        EXPECT_TRUE(entriesOf(exportFolder()).isEmpty()) << entriesOf(exportFolder()).join(", ").toStdString();
    }
}

// ---- The configuration download ----

class RestV1Configuration : public RestV1DownloadTest {
protected:
    // The three files get different FirmID values, ADMIN, OLD and OLDER, so a copy that lands in
    // the wrong place shows up. Their bytes are read back after writing, because the tests compare
    // whole files and not parsed values.
    void SetUp() override
    {
        RestV1DownloadTest::SetUp();
        writeAdministrators({{"FirmID", "ADMIN"}});
        administratorsBytes = bytesOf(administratorsFile());
        writePlist(serverCopy().rootConfigPath, QVariantMap{{"FirmID", "OLD"}});
        writePlist(serverCopy().rootConfigBackupPath, QVariantMap{{"FirmID", "OLDER"}});
        copyBytes = bytesOf(serverCopy().rootConfigPath);
        backupBytes = bytesOf(serverCopy().rootConfigBackupPath);
    }

    static RootlevelConfigurationFilePath serverCopy() { return Global::getServerConfigurationFilePath(); }

    StatusResult download()
    {
        const std::unique_ptr<RestApiProtocol> client = this->client();
        return client ? call([&] { return client->downloadConfig(); }) : StatusResult{};
    }

    // The contents of the three files before the download, which the tests hold against what is on
    // disk afterwards.
    QByteArray administratorsBytes;
    QByteArray copyBytes;
    QByteArray backupBytes;
};

const QString kGoodPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>FirmID</key>\n\t<string>SERVER</string>\n</dict>\n</plist>\n";

TEST_F(RestV1Configuration, ReplacesTheServerCopyAndKeepsThePreviousOne)
{
    server.control("POST", "/_test/settings_file", {{"content", kGoodPlist}});

    const StatusResult result = download();

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_EQ(bytesOf(serverCopy().rootConfigPath), kGoodPlist.toUtf8());
    // The former copy moves into the backup, so OLD replaces OLDER there, while the
    // administrators' file is left as it was.
    EXPECT_EQ(bytesOf(serverCopy().rootConfigBackupPath), copyBytes);
    EXPECT_EQ(bytesOf(administratorsFile()), administratorsBytes);
    const QJsonObject request = requests().last();
    EXPECT_EQ(request.value("path").toString(), "/api/v1/config/OfficeIntegration/com.corvane.configuration");
    EXPECT_EQ(header(request, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(header(request, "Accept"), "*/*");
}

// A reply with status 200 is not enough. The body must be a readable property list and the header
// must carry a file name, as the last row shows with a good body under a bare "attachment".
TEST_F(RestV1Configuration, ABodyThatIsNoConfigurationLeavesBothCopies)
{
    const QJsonObject named{{"Content-Disposition", "attachment; filename=\"com.corvane.configuration.plist\""}};
    const struct {
        const char* name;
        QString body;
        QJsonObject headers;
    } rows[] = {
        {"HtmlPage", "<html><body>Please sign in</body></html>", named},
        {"TruncatedPlist", kGoodPlist.left(60), named},
        {"HeaderWithoutFileName", kGoodPlist, {{"Content-Disposition", "attachment"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the fault of the previous row could still answer for the same path.
        clearFaults();
        ASSERT_TRUE(server.addFault({{"path", "/config/OfficeIntegration/com.corvane.configuration$"},
                                     {"status", 200},
                                     {"body", row.body},
                                     {"content_type", "application/octet-stream"},
                                     {"add_headers", row.headers}}));

        const StatusResult result = download();

        EXPECT_EQ(result.state, ApiReturnState::Error);
        EXPECT_FALSE(result.status);
        EXPECT_EQ(bytesOf(serverCopy().rootConfigPath), copyBytes);
        // The backup is checked too, because a download that rotated the copies before judging the
        // body would already have lost OLDER.
        EXPECT_EQ(bytesOf(serverCopy().rootConfigBackupPath), backupBytes);
        EXPECT_EQ(bytesOf(administratorsFile()), administratorsBytes);
    }
}

}  // namespace
