#include "RestV2DownloadSupport.h"

using namespace RestV2DownloadSupport;

namespace {

class RestV2Download : public DownloadServerTest {};

TEST_F(RestV2Download, AnAttachmentIsStoredUnderItsOwnName)
{
    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    const DownloadResult result =
        call([&] { return client->downloadAttachment("1", "LIB!5001.1", home() + "/chosen", "", ""); });

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.fileFullPath, chosenFolder() + "scan.pdf");
    EXPECT_EQ(contentOf(result.fileFullPath), "%PDF-1.4 scanned letter\n");
    // A file of a folder the user chose is the user's, as the files the user saves.
    EXPECT_EQ(CorvaneTest::modeOf(result.fileFullPath), 0644u);
    EXPECT_EQ(result.fileSize, 24u);
    EXPECT_EQ(result.command, "export_copy");
    EXPECT_EQ(result._documentID, "");

    const QJsonObject request = requests().last();
    EXPECT_EQ(request.value("target").toString(), libraryPath("email/LIB!5001.1/attachments/1/download"));
    EXPECT_EQ(header(request, "Set-Cookie"), "X-Auth-Token=" + token + ";");
    EXPECT_EQ(header(request, "X-Auth-Token"), std::nullopt);
    EXPECT_EQ(NotificationController::GetNotification2().command, "");
}

TEST_F(RestV2Download, AnExportGoesToTheExportFolderAndReplacesTheEarlierOne)
{
    ASSERT_TRUE(writeFile(exportFolder() + "Report.docx", "earlier export"));

    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    const DownloadResult result = call([&] { return client->downloadDocument("LIB!1234.2", "", ""); });

    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_EQ(result.fileFullPath, exportFolder() + "Report.docx");
    EXPECT_EQ(contentOf(result.fileFullPath), "Report version 2\n");
    EXPECT_EQ(CorvaneTest::modeOf(result.fileFullPath), 0600u);
    EXPECT_EQ(entriesOf(exportFolder()), QStringList{"Report.docx"});
}

TEST_F(RestV2Download, AServerErrorWithATopLevelMessageNamesTheDocument)
{
    ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"status", 500}, {"body", R"({"message":"Busy"})"}}));
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        const Outcome outcome = run(operation, "Report", "docx");
        EXPECT_EQ(outcome.state, ApiReturnState::Failure);
        EXPECT_EQ(outcome.errorDescription, "Busy");
        EXPECT_EQ(outcome.errorCode, "");
        EXPECT_EQ(outcome.path, "");
        // The check-out's record has no message; the others name the document.
        const QString named = operation.documentID == "LIB!5001.1" ? "#5001.v1 | LIB | Report" : "#1234.v2 | LIB | Report";
        EXPECT_EQ(outcome.message, operation.name == std::string("checkoutDocument") ? "" : named);
    }
}

TEST_F(RestV2Download, AnErrorInsideTheErrorObjectIsReadAsSuch)
{
    ASSERT_TRUE(server.addFault({{"path", "/download$"}, {"status", 500},
                                 {"body", R"({"error":{"code":"E500","detailed_error_message":"Down","code_message":"Later"}})"}}));
    const Outcome outcome = run(operations()[0], "Report", "docx");
    EXPECT_EQ(outcome.state, ApiReturnState::Failure);
    EXPECT_EQ(outcome.errorCode, "E500");
    EXPECT_EQ(outcome.errorDescription, "Down - Later");
    EXPECT_EQ(outcome.message, "");
}

}  // namespace
