/*
 * Follows documents from the version-1 routes onto the disk: a check-out with its side file and
 * hand-over, a read-only fetch on top of an edited file, a large document, and the plain
 * downloads. The tests compare the client's result with the stored file and with the last request
 * that the server recorded. They share the sign-in, folders and operation list of the download
 * fixture.
 */
#include "RestV1DownloadSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>

#include <stdexcept>

using namespace RestV2DownloadSupport;

namespace {

// A misspelt name throws and so fails the test at once, instead of running another operation.
const Operation& operationNamed(const char* name)
{
    for (const Operation& operation : operations()) {
        if (operation.name == std::string(name))
            return operation;
    }
    throw std::logic_error(name);
}

class RestV1Checkout : public RestV1DownloadTest {};

TEST_F(RestV1Checkout, StoresTheDocumentBesideItsSideFileAndTellsTheOtherPrograms)
{
    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    const CheckoutResult result =
        call([&] { return client->checkoutDocument("LIB!1234.2", "Report", "docx", "JDOE", "JDOE"); });

    // A fatal failure inside the helper returns from the helper alone; this wrapper also stops the
    // test before it reads the request log.
    ASSERT_NO_FATAL_FAILURE(expectReportCheckedOut(result));

    // The check-out has to be the last request, so the client may send nothing after it.
    const QJsonObject checkout = requests().last();
    EXPECT_EQ(checkout.value("method").toString(), "POST");
    EXPECT_EQ(checkout.value("path").toString(), "/api/v1/documents/LIB!1234.2/checkout");
    // The space at the end of the comment is part of the expected body.
    EXPECT_EQ(checkout.value("body").toString(), R"({"comment":"Checkout on Mac "})");
    EXPECT_EQ(header(checkout, "X-Auth-Token"), token);
    EXPECT_EQ(header(checkout, "Accept"), "application/json");
    EXPECT_EQ(header(checkout, "Cookie"), std::nullopt);

    const QJsonObject state = server.control("GET", "/_test/documents/LIB!1234").value("data").toObject();
    EXPECT_EQ(state.value("checked_out_by"), "JDOE");
}

TEST_F(RestV1Checkout, AFollowingReadOnlyFetchBacksUpTheEarlierFile)
{
    const QString path = checkoutFolder() + "Report (1234.v2).docx";
    ASSERT_EQ(run(operationNamed("checkoutDocument"), "Report", "docx").state, ApiReturnState::Success);
    // The local edit makes the earlier file differ from the server's bytes, so the following fetch
    // has something to keep before it writes to the same path.
    ASSERT_TRUE(writeFile(path, "edited locally"));

    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    const GetDocumentResult fetched =
        call([&] { return client->getDocument("LIB!1234.2", true, "Report", "docx", "JDOE", "JDOE"); });

    ASSERT_NO_FATAL_FAILURE(expectReadOnlyFetchOver(fetched, path));
    EXPECT_EQ(requests().last().value("path").toString(), "/api/v1/documents/LIB!1234.2/download");
}

TEST_F(RestV1Checkout, ABigDocumentArrivesWhole)
{
    // The added version has 3,145,733 bytes, three mebibytes and five more, so a body cut at a
    // round block size would show in the hash.
    const QJsonObject added = server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", 3 * 1024 * 1024 + 5}})
                                  .value("data")
                                  .toObject();
    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    // Name and extension are empty here, so the test opens the path that the result reports
    // instead of one it works out itself.
    const CheckoutResult result =
        call([&] { return client->checkoutDocument(added.value("id").toString(), "", "", "JDOE", "JDOE"); });
    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    QFile file(result.filepath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    EXPECT_EQ(QString::fromLatin1(hash.result().toHex()), added.value("sha256").toString());
}

// Every download goes to the one v1 route, the attachment's id unused.
TEST_F(RestV1DownloadTest, EveryDownloadFetchesTheDocumentsOwnRoute)
{
    for (const Operation& operation : operations()) {
        // Operations that store a document are left out; their names and side files are covered by
        // the tests above.
        if (operation.storesDocument)
            continue;
        SCOPED_TRACE(operation.name);
        resetFolders();
        const Outcome outcome = run(operation);
        ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
        const QJsonObject request = requests().last();
        EXPECT_EQ(request.value("path").toString(), "/api/v1/documents/" + operation.documentID + "/download");
        EXPECT_EQ(header(request, "Accept"), "*/*");
        EXPECT_TRUE(QFileInfo(outcome.path).isFile());
    }
}

}  // namespace
