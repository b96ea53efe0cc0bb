// The engine checks a document out and back in as a new version, once against
// a server that offers both interface versions and once against one that
// offers only version 1: both runs end alike.
#include "../RestV2/RestV2DownloadSupport.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "RestV1/RestApiVersion1.h"

#include <QFileInfo>

using namespace RestV2DownloadSupport;

namespace {

// This is the second version of the document, so a check-in as a new version has to make the
// third.
const QString kDocument = QStringLiteral("LIB!1234.2");
const QByteArray kEdited = "Report version 3, edited in the checkout folder\n";

enum class Discovery { Normal, Version1Only };

void PrintTo(Discovery discovery, std::ostream* out)
{
    *out << (discovery == Discovery::Normal ? "Normal" : "Version1Only");
}

// Runs the same round trip once per discovery mode. The tests get real store rows and a recorded
// request log, and the version-1 client is installed in the factory for both modes.
class RestV1EngineEndToEnd : public DownloadServerTest, public testing::WithParamInterface<Discovery> {
protected:
    void SetUp() override
    {
        DownloadServerTest::SetUp();
        // A failed assertion in the base SetUp returns from that function alone, so this check
        // keeps the rest from running on a half-made fixture.
        if (HasFatalFailure())
            return;
        // As a program runs: without the unit-test marker the store keeps its rows.
        qunsetenv("UnitTest");
        // The factory outlives the test. TearDown therefore installs an empty maker for V1, so
        // that later tests do not inherit this client.
        RestApiVersion1::install();
        if (GetParam() == Discovery::Version1Only) {
            ASSERT_NO_FATAL_FAILURE(signInOverVersion1());
        }
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        // The session is handed over after the sign-in, so that it belongs to the interface
        // version chosen for this run.
        Global::handOverSession();
        // Requests from the set-up are wiped from the log. Otherwise a sign-in or discovery
        // through the other interface would fail the path check at the end of the version-1 run.
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
        DownloadServerTest::TearDown();
    }

    // The login manager learns of the switch at its next discovery; the
    // session then signs in with user name and password and keeps the token
    // it was given, as the sign-in window does.
    void signInOverVersion1()
    {
        ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
        // The manager made before the switch is dropped, and the next shared() call then has to
        // ask the server again. Disposing of it before the switch could let the old answer in.
        LoginManager::dispose();
        ASSERT_EQ(call([] { return LoginManager::shared()->API_Version(); }), "v1");
        // The old token is cleared before the password is set, so the login below depends on the
        // password and not on a token from the base fixture.
        Global::setSAMLToken({});
        Global::setPassword(QStringLiteral("jane-secret"));
        const LoginResult login = call([] {
            CorvaneRestApiServices facade(URLSession::shared());
            return facade.Login();
        });
        ASSERT_EQ(login.state, ApiReturnState::Success) << login.errorDescription.toStdString();
        ASSERT_FALSE(login.token.isEmpty());
        Global::setSAMLToken(login.token);
    }

    // A later save of the file in its editor: new bytes and a later modification time.
    static void edit(const QString& path)
    {
        ASSERT_TRUE(writeFile(path, kEdited));
        // The file is opened for reading and writing because setFileTime() needs an open file, and
        // opening it for writing alone would truncate the bytes just written.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A step of 60 seconds makes the change visible even where file times are coarse or the
        // test runs within a single second.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    }

    QJsonObject serverDocument() const
    {
        return server.control("GET", "/_test/documents/LIB!1234").value("data").toObject();
    }
};

TEST_P(RestV1EngineEndToEnd, ACheckedOutDocumentComesBackAsTheNextVersion)
{
    // Check-out and check-in each use an engine of their own. What the second needs to know about
    // the first must come from the stored rows and files, not from members of the object.
    const OpenDocumentResult checkedOut = call([] {
        CheckInAndCheckOutManager engine;
        return engine.checkOutDocument(kDocument);
    });
    ASSERT_TRUE(checkedOut.status) << checkedOut.message.toStdString();
    const QString path = checkoutFolder() + "Report (1234.v2).docx";
    ASSERT_EQ(checkedOut.filePath, path);
    const NotificationController::LinkNotification handedOver = NotificationController::GetNotification2();
    EXPECT_EQ(handedOver.command, "open");
    EXPECT_EQ(handedOver.filepath, path);
    EXPECT_EQ(handedOver.documentid, kDocument);
    EXPECT_EQ(serverDocument().value("checked_out_by").toString(), "JDOE");
    // The row must exist now so that its absence after the check-in proves a removal and not a row
    // that was missing from the start.
    ASSERT_TRUE(PersistentController::isDocumentIDExistsInCache(kDocument));

    edit(path);
    const EngineStatus checkedIn = call([&] {
        CheckInAndCheckOutManager engine;
        return engine.checkInDocument(kDocument, path);
    });

    ASSERT_TRUE(checkedIn.status) << checkedIn.message.toStdString();
    const QJsonObject document = serverDocument();
    const QJsonArray versions = document.value("versions").toArray();
    // The check-in adds one version to the two that were there. The assertion also guards last(),
    // which must not be called on an empty array.
    ASSERT_EQ(versions.size(), 3);
    const QJsonObject added = versions.last().toObject();
    EXPECT_EQ(QByteArray::fromBase64(added.value("content_base64").toString().toLatin1()), kEdited);
    // The version is named "Report", so the "(1234.v2)" of the local file name must not reach the
    // server.
    EXPECT_EQ(added.value("name").toString(), "Report");
    EXPECT_EQ(added.value("extension").toString(), "docx");
    EXPECT_EQ(added.value("profile").toObject().value("author").toString(), "JDOE");
    EXPECT_TRUE(document.value("checked_out_by").toString().isEmpty());
    EXPECT_TRUE(document.value("locked_by").toString().isEmpty());
    // After the check-in neither the document nor its hidden side file may remain, and the
    // document and its lock are free again on the server.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(checkoutFolder() + ".Report (1234.v2).prf"));
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(kDocument));

    // The two runs differ in the route alone: the library path of the newer interface, or the
    // version-1 tree.
    const QString tree = GetParam() == Discovery::Normal ? libraryPath({}) : QStringLiteral("/api/v1/");
    QStringList uploads;
    for (const QJsonObject& entry : requests())
        if (entry.value("method").toString() == "POST" && entry.value("path").toString().endsWith("/versions"))
            uploads << entry.value("path").toString();
    // Comparing the whole list also catches a second upload, which would create a further version.
    EXPECT_EQ(uploads, QStringList{tree + "documents/LIB!1234.2/versions"});
    if (GetParam() == Discovery::Version1Only) {
        for (const QJsonObject& entry : requests()) {
            const QString requested = entry.value("path").toString();
            // Besides the version-1 tree, the plain "/api" request of the discovery is allowed.
            EXPECT_TRUE(requested == "/api" || requested.startsWith("/api/v1/")) << requested.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RestV1EngineEndToEnd, testing::Values(Discovery::Normal, Discovery::Version1Only),
                         [](const auto& info) {
                             return std::string(info.param == Discovery::Normal ? "Normal" : "Version1Only");
                         });

}  // namespace
