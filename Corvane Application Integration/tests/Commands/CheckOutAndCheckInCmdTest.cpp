/*
 * Runs the check-out and check-in commands against the test server and compares what they leave in
 * three places: the CommandResult, the checkout folder and the server's own record of the
 * document. Check-in cases first need a document checked out to JDOE, which they get either by
 * running CheckOutCmd or by setting the state through the server's control path. A document with
 * no usable local copy adds nothing to the result and is seen only through a notice.
 */
#include "Commands/CheckInCmd.h"
#include "Commands/CheckOutCmd.h"
#include "LinkCommandsFixture.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"

#include <QJsonDocument>

using namespace LinkCommandsFixture;

namespace {

// noticesWith compares the whole subtitle or text, so this must equal the delivered wording
// exactly, the two full stops included.
const QString kNoLocalCopy = QStringLiteral("Unable to check in the document..File doesn't exist in checkout folder.");

using LinkCommandsCheckOut = LinkCommandsTest;

}  // namespace

TEST_F(LinkCommandsCheckOut, BothDocumentsAreCheckedOutIntoTheCheckoutFolderAndRecorded)
{
    const CommandResult result = run<CheckOutCmd>({"LIB!1234.2", "LIB!4711.1"});

    EXPECT_EQ(result.status, (QList<bool>{true, true})) << result.message.join(", ").toStdString();
    // For a check-out the two text lists are the same, one entry per document in request order.
    EXPECT_EQ(result.errorDescription, result.message);
    ASSERT_EQ(result.downloadDocumentsPath.size(), 2);
    // The local name is built from name, number, version and extension: "LIB!1234.2" gives "Report
    // (1234.v2).docx".
    EXPECT_EQ(result.downloadDocumentsPath[0], checkoutFolder() + "Report (1234.v2).docx");
    EXPECT_EQ(result.downloadDocumentsPath[1], checkoutFolder() + "Budget (4711.v1).xlsx");
    EXPECT_EQ(contentOf(result.downloadDocumentsPath[0]), serverContent("LIB!1234", 2));
    EXPECT_EQ(contentOf(result.downloadDocumentsPath[1]), serverContent("LIB!4711", 1));
    for (const QString document : {"LIB!1234", "LIB!4711"}) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_EQ(serverState(document).value("checked_out_by").toString(), "JDOE");
    }
    // The record is kept under the id with its version, whereas the server state above is asked
    // for by document alone.
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!1234.2"));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!4711.1"));
}

TEST_F(LinkCommandsCheckOut, ARefusedCheckOutStillListsTheEnginesPath)
{
    // The pattern takes the dot plain or percent-encoded and ends at the checkout of 4711.1, so
    // the first document still goes through. The fault must stay in force for the direct engine
    // call further down.
    ASSERT_TRUE(server.addFault({{"path", "4711(\\.|%2E)1/checkout$"}, {"method", "POST"}, {"status", 500}}));

    const CommandResult result = run<CheckOutCmd>({"LIB!1234.2", "LIB!4711.1"});

    EXPECT_EQ(result.status, (QList<bool>{true, false}));
    ASSERT_EQ(result.message.size(), 2);
    EXPECT_FALSE(result.message[1].isEmpty());
    EXPECT_EQ(result.errorDescription, result.message);
    // A refused document keeps its place in the path list, so index 1 still belongs to LIB!4711.
    ASSERT_EQ(result.downloadDocumentsPath.size(), 2);
    // The same refusal met by the engine alone.
    EXPECT_EQ(result.downloadDocumentsPath[1], CheckInAndCheckOutManager().checkOutDocument("LIB!4711.1").filePath);
    EXPECT_TRUE(serverState("LIB!4711").value("checked_out_by").toString().isEmpty());
}

namespace {

class LinkCommandsCheckIn : public LinkCommandsTest {
protected:
    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        // The option is set before the hand-over because a session check reloads the shared
        // credentials, and a setting made afterwards could be lost.
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        Global::handOverSession();
    }
};

}  // namespace

TEST_F(LinkCommandsCheckIn, AChangedLocalCopyReachesTheServerAsANewVersion)
{
    // A real check-out provides both the local copy and the server-side lock that the check-in
    // needs.
    ASSERT_EQ(run<CheckOutCmd>({"LIB!1234.2"}).status, QList<bool>{true});
    const QString localCopy = checkoutFolder() + "Report (1234.v2).docx";
    ASSERT_TRUE(writeFile(localCopy, "Report edited on disk, a little longer\n"));
    server.control("DELETE", "/_test/requests");

    const CommandResult result = run<CheckInCmd>({"LIB!1234.2", "LIB!4711.1"});

    // Two ids went in, but each list holds one entry: LIB!4711 was never checked out here, so it
    // has no local copy and is only counted among the notices below.
    EXPECT_EQ(result, (CommandResult{{true}, {""}, {""}, {""}}));
    // The document starts with two versions, so the new one is number 3.
    EXPECT_EQ(serverContent("LIB!1234", 3), "Report edited on disk, a little longer\n");
    EXPECT_TRUE(serverState("LIB!1234").value("checked_out_by").toString().isEmpty());
    EXPECT_EQ(noticesWith(kNoLocalCopy), 1);
}

namespace {

// Documents whose server names would lead out of the checkout folder, both
// checked out to JDOE, so that a check-in of any file would reach the server.
class LinkCommandsCheckInNames : public LinkCommandsTest {
protected:
    // writeDataSet runs before the base class is constructed, so it has to be static and may not
    // touch any member of the fixture.
    LinkCommandsCheckInNames()
        : LinkCommandsTest(CorvaneTest::TestServerFixture::Options{writeDataSet(), {}})
    {
    }

    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        for (const QString document : {"LIB!6000", "LIB!6001"})
            server.control("POST", "/_test/documents/" + document, {{"checked_out_by", "JDOE"}});
        // Cleared last, so that the test sees only the requests the command itself sends.
        server.control("DELETE", "/_test/requests");
    }

    // Clones the first default document under two new ids, each with one version whose name holds
    // a path separator. The default documents stay in the set.
    static QString writeDataSet()
    {
        QFile defaults(CorvaneTest::TestServerFixture::defaultDataSet());
        // A fatal ASSERT needs a function returning void, hence EXPECT here.
        EXPECT_TRUE(defaults.open(QIODevice::ReadOnly));
        QJsonObject data = QJsonDocument::fromJson(defaults.readAll()).object();
        QJsonArray documents = data.value("documents").toArray();
        const QJsonObject report = documents.first().toObject();
        for (const auto& [id, name] : {std::pair{"LIB!6000", "../Escape"}, std::pair{"LIB!6001", "a/b"}}) {
            QJsonObject document = report;
            QJsonObject version = report.value("versions").toArray().first().toObject();
            version.insert("name", name);
            document.insert("id", id);
            document.insert("versions", QJsonArray{version});
            documents.append(document);
        }
        // The array taken out of the object is a copy, so the extended one has to be put back.
        data.insert("documents", documents);
        const QString path = CorvaneTest::currentHome().root() + "/names.json";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(data).toJson());
        return path;
    }
};

}  // namespace

TEST_F(LinkCommandsCheckInNames, NoFileOutsideTheCheckoutFolderIsReadOrUploaded)
{
    // Where the plain join of folder and server name would point.
    const QString escaped = home() + "/Documents/Escape (6000.v1).docx";
    // Both files really exist, so a missing file cannot be the reason that nothing is uploaded.
    const QString nested = checkoutFolder() + "a/b (6001.v1).docx";
    QDir().mkpath(checkoutFolder() + "a");
    ASSERT_TRUE(writeFile(escaped, "not for the server"));
    ASSERT_TRUE(writeFile(nested, "not for the server either"));

    const CommandResult result = run<CheckInCmd>({"LIB!6000.1", "LIB!6001.1"});

    EXPECT_EQ(result, CommandResult{});
    EXPECT_EQ(noticesWith(kNoLocalCopy), 2);
    // Equal counts mean that every logged request was a GET: looking the documents up is allowed,
    // sending anything is not.
    EXPECT_EQ(requestTargets("GET").size(), requests().size()) << requestTargets().join(", ").toStdString();
    EXPECT_EQ(contentOf(escaped), "not for the server");
    EXPECT_EQ(contentOf(nested), "not for the server either");
    // The single version and the check-out to JDOE are as the set-up left them, so no check-in
    // took place.
    EXPECT_EQ(serverState("LIB!6000").value("versions").toArray().size(), 1);
    EXPECT_EQ(serverState("LIB!6000").value("checked_out_by").toString(), "JDOE");
}

TEST_F(LinkCommandsCheckIn, ALinkInPlaceOfTheLocalCopyIsNotCheckedIn)
{
    const QString outside = home() + "/outside.docx";
    ASSERT_TRUE(writeFile(outside, "elsewhere"));
    // The state is set on the server directly, because a real check-out would put a file where the
    // link has to go.
    server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", "JDOE"}});
    ASSERT_TRUE(QFile::link(outside, checkoutFolder() + "Report (1234.v2).docx"));

    const CommandResult result = run<CheckInCmd>({"LIB!1234.2"});

    EXPECT_EQ(result, CommandResult{});
    // A symbolic link is reported just like an absent file, even though its target exists and can
    // be read.
    EXPECT_EQ(noticesWith(kNoLocalCopy), 1);
    EXPECT_EQ(serverState("LIB!1234").value("versions").toArray().size(), 2);
    EXPECT_EQ(contentOf(outside), "elsewhere");
}
