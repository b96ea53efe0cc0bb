/*
 * Follows a checkout from the request that goes out to the file that comes back, against a test
 * server. The fixture signs in and empties the folders before each test. Two tests go through the
 * facade and leave the stored results to shared expectation helpers, while the large-document test
 * uses the factory's client and compares hashes.
 */
#include "RestV2DownloadSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringEncoder>

using namespace RestV2DownloadSupport;

namespace {

class RestV2CheckoutThroughFacade : public DownloadServerTest {};

TEST_F(RestV2CheckoutThroughFacade, StoresTheDocumentBesideItsSideFileAndTellsTheOtherPrograms)
{
    const CheckoutResult result = call([] {
        CorvaneRestApiServices facade(URLSession::shared());
        return facade.CheckoutDocument("LIB!1234.2", "Report", "docx", "JDOE", "JDOE");
    });

    // A fatal assertion inside the helper only returns from the helper. This wrapper also ends the
    // test, so the request checks don't run after a failed checkout.
    ASSERT_NO_FATAL_FAILURE(expectReportCheckedOut(result));

    const QJsonObject checkout = requests().last();
    EXPECT_EQ(checkout.value("method").toString(), "POST");
    EXPECT_EQ(checkout.value("target").toString(), libraryPath("documents/LIB!1234.2/checkout"));
    EXPECT_EQ(header(checkout, "X-Auth-Token"), token);
    EXPECT_EQ(header(checkout, "Accept"), "application/json");
    EXPECT_EQ(header(checkout, "Content-Type"), "application/json");
    EXPECT_EQ(header(checkout, "Cookie"), std::nullopt);
    EXPECT_EQ(header(checkout, "Set-Cookie"), std::nullopt);
    const QJsonObject body = QJsonDocument::fromJson(checkout.value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.keys(), (QStringList{"appname", "comments", "due_date"}));
    EXPECT_EQ(body.value("comments"), "Checkout on Mac");
    EXPECT_EQ(body.value("appname"), "Vell for Mac");
    // Whole seconds and a zone are both required: "2024-05-01T09:30:00+02:00" and a trailing "Z"
    // match, a time without offset or with fractions doesn't.
    const QRegularExpression localDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    EXPECT_TRUE(localDate.match(body.value("due_date").toString()).hasMatch()) << body.value("due_date").toString().toStdString();

    const QJsonObject state = server.control("GET", "/_test/documents/LIB!1234").value("data").toObject();
    EXPECT_EQ(state.value("checked_out_by"), "JDOE");
}

TEST_F(RestV2CheckoutThroughFacade, AFollowingReadOnlyFetchBacksUpTheEarlierFile)
{
    const QString path = checkoutFolder() + "Report (1234.v2).docx";
    // Index 4 is checkoutDocument, so this depends on the order of operations(). The checkout
    // creates the file, and overwriting it gives the later backup bytes that differ from the
    // server's.
    ASSERT_EQ(run(operations()[4], "Report", "docx").state, ApiReturnState::Success);
    ASSERT_TRUE(writeFile(path, "edited locally"));

    const GetDocumentResult fetched = call([] {
        CorvaneRestApiServices facade(URLSession::shared());
        return facade.GetDocument("LIB!1234.2", true, "Report", "docx", "JDOE", "JDOE");
    });

    ASSERT_NO_FATAL_FAILURE(expectReadOnlyFetchOver(fetched, path));
}

TEST_F(RestV2CheckoutThroughFacade, ABigDocumentArrivesWhole)
{
    // The size is 3145733 bytes; the extra five leave a short last piece for any reader working in
    // even blocks. The added version is the third, hence "v3" in the expected name.
    const QJsonObject added =
        server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", 3 * 1024 * 1024 + 5}}).value("data").toObject();
    const std::unique_ptr<RestApiProtocol> client = this->client();
    ASSERT_TRUE(client);
    const CheckoutResult result =
        call([&] { return client->checkoutDocument(added.value("id").toString(), "", "", "JDOE", "JDOE"); });
    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_EQ(result.filepath, checkoutFolder() + "Report (1234.v3).docx");
    QFile file(result.filepath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The hash catches pieces that are swapped or altered, which the size check below would let
    // through.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    EXPECT_EQ(QString::fromLatin1(hash.result().toHex()), added.value("sha256").toString());
    EXPECT_EQ(result.fileSize, 3u * 1024 * 1024 + 5);
}

}  // namespace
