/*
 * Runs each of the five storing operations against each kind of failure and checks that nothing
 * half-finished stays behind. For every pair, check() rebuilds the folders and the server's
 * switches, puts an earlier file at the target, lets the row arrange its fault and only then runs
 * the operation. Failures come from the server's reply or from obstacles placed in the file
 * system. Where a row's obstacle concerns only backups or side files, the plain downloads are
 * expected to succeed.
 */
#include "RestV2DownloadSupport.h"

#include "Foundation/Constants.h"

using namespace RestV2DownloadSupport;

namespace {

// The name each operation gives the default reply ("Report.docx", the attachment "scan.pdf").
QString storedName(const Operation& operation)
{
    // The two operations that store a document put its number and version in the name. The others
    // keep the reply's name, and the attachment is recognised by its id.
    if (operation.storesDocument)
        return QStringLiteral("Report (1234.v2).docx");
    return operation.documentID == "LIB!5001.1" ? QStringLiteral("scan.pdf") : QStringLiteral("Report.docx");
}

QString sideFileOf(const Operation& operation)
{
    return operation.folder() + ".Report (1234.v2).prf";
}

// Rows are filled by position, so the order of the fields matters. An empty `named` means that the
// error text isn't checked.
struct FailureRow {
    const char* name;
    // Puts the fault in place; the earlier file of the operation already lies at its path.
    std::function<void(CorvaneTest::TestServerFixture&, const Operation&)> arrange;
    // The downloads keep no backup and write no side file: they store their file their own way.
    bool downloadsStore = false;
    // Texts the error description holds.
    std::function<QString(const Operation&)> named;
    // The server's own route answers (a forced status replaces it).
    bool routeRuns = true;
};

class RestV2DownloadFailures : public DownloadServerTest {
protected:
    void check(const FailureRow& row, const Operation& operation)
    {
        SCOPED_TRACE(std::string(row.name) + " / " + operation.name);
        // The previous pair may have left a plain file in place of a folder, a fault or a changed
        // disposition, so all three are put back first.
        resetFolders();
        clearFaults();
        server.setSwitches({{"disposition", "plain"}});
        const QString path = operation.folder() + storedName(operation);
        // Must come before arrange(), which may remove the whole folder and put a file in its
        // place.
        ASSERT_TRUE(writeFile(path, "earlier bytes"));
        row.arrange(server, operation);

        const Outcome outcome = run(operation);

        if (row.downloadsStore && !operation.storesDocument) {
            EXPECT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
            return;
        }
        EXPECT_EQ(outcome.state, ApiReturnState::Error);
        EXPECT_FALSE(outcome.status);
        EXPECT_EQ(outcome.path, "");
        if (row.named) {
            EXPECT_TRUE(outcome.errorDescription.contains(row.named(operation)))
                << outcome.errorDescription.toStdString();
        }
        // The earlier file may be gone, as when TargetCannotBeWritten removes its folder. If a
        // file is there, it must hold the old bytes and no part of the reply.
        const std::optional<QByteArray> left = contentOf(path);
        EXPECT_TRUE(!left || *left == "earlier bytes") << left->toStdString();
        const QStringList entries = entriesOf(operation.folder());
        EXPECT_TRUE(entries.filter(Global::FILENAME_PREFIX).isEmpty()) << entries.join(", ").toStdString();
        // isFile() rather than exists(), because SideFileCannotBeWritten puts a directory at this
        // very path.
        EXPECT_FALSE(QFileInfo(sideFileOf(operation)).isFile());
        EXPECT_EQ(NotificationController::GetNotification2().command, "");
        // A check-out the server made stays made; releasing it is the engine's part.
        if (operation.name == std::string("checkoutDocument")) {
            const QJsonObject state = server.control("GET", "/_test/documents/LIB!1234").value("data").toObject();
            EXPECT_EQ(state.value("checked_out_by").toString(), row.routeRuns ? "JDOE" : "");
            // Drops the checkout just made, so that the next row starts with a free document, and
            // signs in anew after the reset.
            server.control("POST", "/_test/reset");
            token = signIn();
        }
    }
};

void putPlainFileAt(const QString& folder)
{
    // cleanPath() strips the trailing slash, so the former folder path can be opened as a file.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(writeFile(QDir::cleanPath(folder), "a file where the folder should be"));
}

// The obstacles work by type: a plain file stands where a folder is needed, or a directory where
// the side file should go. The connection row stops after 5 bytes, short of the report's 17.
const FailureRow kRows[] = {
    {"ConnectionClosedMidBody",
     [](CorvaneTest::TestServerFixture& server, const Operation&) {
         ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"truncate_after_bytes", 5}}));
     },
     false, [](const Operation& o) { return o.folder(); }},
    {"SuccessWithoutContentDisposition",
     [](CorvaneTest::TestServerFixture& server, const Operation&) { ASSERT_TRUE(server.setSwitches({{"disposition", "none"}})); },
     false, [](const Operation&) { return Constants::RESTAPIFAILURE(); }},
    {"UnauthorizedWithAnHtmlBody",
     [](CorvaneTest::TestServerFixture& server, const Operation&) {
         ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"status", 401},
                                       {"body", "<html><body>Sign in</body></html>"}, {"content_type", "text/html"}}));
     },
     false, {}, false},
    {"TargetCannotBeWritten", [](CorvaneTest::TestServerFixture&, const Operation& o) { putPlainFileAt(o.folder()); }, false,
     [](const Operation& o) { return QDir::cleanPath(o.folder()); }},
    {"BackupCannotBeTaken",
     [](CorvaneTest::TestServerFixture&, const Operation&) { putPlainFileAt(checkoutFolder() + "backup"); }, true,
     [](const Operation& o) { return o.folder() + storedName(o); }},
    {"SideFileCannotBeWritten",
     [](CorvaneTest::TestServerFixture&, const Operation& o) { ASSERT_TRUE(QDir().mkpath(sideFileOf(o))); }, true,
     [](const Operation& o) { return sideFileOf(o); }},
};

TEST_F(RestV2DownloadFailures, LeaveNoPartialFileSideFileOrHandOver)
{
    // An ASSERT that fails in check() ends only that pair; the loops go on with the next one.
    for (const FailureRow& row : kRows) {
        for (const Operation& operation : operations())
            check(row, operation);
    }
}

}  // namespace
