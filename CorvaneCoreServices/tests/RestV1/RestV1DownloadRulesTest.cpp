/*
 * Runs the five download and check-out operations of the version-1 client over tables of reply
 * headers, caller's names and failures, and checks the file that each leaves on disk. A row first
 * resets the folders and arranges the server's reply, then the shared operation list carries out
 * the call and returns an outcome with state and path. The server keeps its faults, switches and
 * check-outs between rows, so the helpers here clear or set them again before the next use.
 */
#include "RestV1DownloadSupport.h"


#include <QFileInfo>

using namespace RestV2DownloadSupport;

namespace {

// Every reply of these tables names the file itself, so each operation's name
// follows from the header and the caller alone.
class RestV1DownloadRules : public RestV1DownloadTest {
protected:
    // A check-out the server made stays made; the next row starts from the data set again.
    void startOverAfterCheckout()
    {
        // The order matters: the reset comes first, the sign-in then fetches a token from the
        // restored server, and the switch puts it back to offering version 1 alone.
        server.control("POST", "/_test/reset");
        token = signIn();
        ASSERT_TRUE(server.setSwitches({{"discovery", "v1-only"}}));
    }

    // Arranges the reply for one row. An empty disposition selects the server's utf-8-only header,
    // and another text is sent as given. Faults are cleared first so that the reply of the
    // previous row cannot answer this one.
    void answerWith(const QString& disposition, bool idWithoutBang)
    {
        clearFaults();
        server.setSwitches({{"disposition", disposition.isEmpty() ? "utf8-only" : "plain"}});
        if (idWithoutBang) {
            // For an id without its '!' the complete reply is made up, status and bytes included,
            // so the result does not depend on the server finding such a document.
            ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"status", 200}, {"body", "made-up bytes"},
                                         {"content_type", "application/octet-stream"},
                                         {"add_headers", QJsonObject{{"Content-Disposition", disposition}}}}));
        } else if (!disposition.isEmpty()) {
            ASSERT_TRUE(answerWithDisposition(disposition));
        }
    }
};

// The expected names stand in the order of operations(), because the test picks them by index. A
// changed order there needs the same change in each row.
struct NameRow {
    const char* name;
    QString disposition;  // empty: the server's own utf-8-only form
    QString unicodeFileName;
    bool idWithoutBang;
    // For downloadDocument, downloadDocumentToSpecificPath, downloadAttachment, getDocument, checkoutDocument.
    QStringList names;
};

// A usable name in the header wins over the caller's in getDocument and checkoutDocument, while
// the downloads prefer the caller's. An apostrophe becomes an underscore except in getDocument.
// For "a:b.docx" the part of the id after '!' replaces the base, so LIB!1234.2 gives
// "1234.2.docx"; without a '!' the base stays, with the colon kept by getDocument and turned into
// an underscore by the others.
const NameRow kNameRows[] = {
    {"Plain", R"(attachment; filename="Report.docx")", "", false,
     {"Report.docx", "Report.docx", "Report.docx", "Report (1234.v2).docx", "Report (1234.v2).docx"}},
    {"Utf8OnlyWithTheCallersName", "", "Quarterly", false,
     {"Quarterly.docx", "Quarterly.docx", "Quarterly.docx", "Quarterly (1234.v2).docx", "Quarterly (1234.v2).docx"}},
    {"CallersNameWinsOnlyInTheDownloads", R"(attachment; filename="Report.docx")", "Mine", false,
     {"Mine.docx", "Mine.docx", "Mine.docx", "Report (1234.v2).docx", "Report (1234.v2).docx"}},
    {"Apostrophe", R"(attachment; filename="O'Brien.docx")", "", false,
     {"O_Brien.docx", "O_Brien.docx", "O_Brien.docx", "O'Brien (1234.v2).docx", "O_Brien (1234.v2).docx"}},
    {"ColonWithBangInTheId", R"(attachment; filename="a:b.docx")", "", false,
     {"1234.2.docx", "1234.2.docx", "5001.1.docx", "1234.2 (1234.v2).docx", "1234.2 (1234.v2).docx"}},
    {"ColonWithoutBangInTheId", R"(attachment; filename="a:b.docx")", "", true,
     {"a_b.docx", "a_b.docx", "a_b.docx", "a:b (.v).docx", "a_b (.v).docx"}},
};

TEST_F(RestV1DownloadRules, EachOperationNamesTheFileByItsOwnRules)
{
    for (const NameRow& row : kNameRows) {
        for (size_t i = 0; i < operations().size(); ++i) {
            const Operation& operation = operations()[i];
            SCOPED_TRACE(std::string(row.name) + " / " + operation.name);
            resetFolders();
            answerWith(row.disposition, row.idWithoutBang);
            // The '!' is removed from a copy, since the operation list is shared with the other
            // tests.
            const QString id = row.idWithoutBang ? QString(operation.documentID).remove('!') : operation.documentID;
            const Outcome outcome =
                runWithId(operation, id, row.unicodeFileName, row.unicodeFileName.isEmpty() ? "" : "docx");
            ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
            EXPECT_EQ(outcome.path, operation.folder() + row.names[int(i)]);
            EXPECT_TRUE(QFileInfo(outcome.path).isFile());
        }
    }
}

// The names hold parent steps, a slash, a bare ".." or an encoded zero character, either in the
// header or from the caller. The operation still has to succeed, with the file directly in its own
// folder.
TEST_F(RestV1DownloadRules, HostileNamesStayInsideTheirFolder)
{
    const std::pair<QString, QString> rows[] = {
        {R"(attachment; filename="../../x.docx")", ""}, {R"(attachment; filename="a/b.docx")", ""},
        {R"(attachment; filename="..")", ""},          {R"(attachment; filename="a%00b.docx")", ""},
        {"", "../up/x"},
    };
    for (const auto& [disposition, callersName] : rows) {
        for (const Operation& operation : operations()) {
            SCOPED_TRACE((disposition + callersName).toStdString() + " / " + operation.name);
            resetFolders();
            answerWith(disposition, false);
            const Outcome outcome = run(operation, callersName, callersName.isEmpty() ? "" : "docx");
            ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
            const QFileInfo stored(outcome.path);
            EXPECT_TRUE(stored.isFile()) << outcome.path.toStdString();
            // absolutePath() has no slash at its end, so cleanPath() takes it off the folder
            // before the two are compared.
            EXPECT_EQ(stored.absolutePath(), QDir::cleanPath(operation.folder()));
            EXPECT_FALSE(stored.fileName().contains(QChar(0)));
        }
    }
}

// With "Report.docx" taken, the name gains the number and version, "Report (1234v2).docx"; with
// that taken too, a counter starting at 2 follows. Neither existing file may be overwritten.
TEST_F(RestV1DownloadRules, ACollisionCountsOnAndKeepsBothEarlierFiles)
{
    ASSERT_TRUE(writeFile(chosenFolder() + "Report.docx", "first"));
    ASSERT_TRUE(writeFile(chosenFolder() + "Report (1234v2).docx", "second"));

    const Outcome outcome = run(operations()[1], "Report", "docx");

    ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
    EXPECT_EQ(outcome.path, chosenFolder() + "Report (1234v2) (2).docx");
    EXPECT_EQ(contentOf(chosenFolder() + "Report.docx"), "first");
    EXPECT_EQ(contentOf(chosenFolder() + "Report (1234v2).docx"), "second");
}

// A failure and the way to bring it about. The arranging function receives the operation because
// the folder to spoil depends on it.
struct FailureRow {
    const char* name;
    std::function<void(CorvaneTest::TestServerFixture&, const Operation&)> arrange;
    bool downloadsStore;  // the downloads take no backup, so they succeed
};

// Puts a file where a folder is expected, so that creating anything below that path fails. Without
// cleanPath() a slash at the end would still name a folder. The function returns void because
// ASSERT_TRUE needs that, and a failure in it ends this helper but not the calling test.
void putPlainFileAt(const QString& folder)
{
    QDir(folder).removeRecursively();
    ASSERT_TRUE(writeFile(QDir::cleanPath(folder), "a file where the folder should be"));
}

const FailureRow kFailureRows[] = {
    {"ConnectionClosedMidBody",
     [](CorvaneTest::TestServerFixture& server, const Operation&) {
         ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"truncate_after_bytes", 5}}));
     },
     false},
    {"SuccessWithoutContentDisposition",
     [](CorvaneTest::TestServerFixture& server, const Operation&) {
         ASSERT_TRUE(server.setSwitches({{"disposition", "none"}}));
     },
     false},
    {"TargetCannotBeWritten", [](CorvaneTest::TestServerFixture&, const Operation& o) { putPlainFileAt(o.folder()); },
     false},
    {"BackupCannotBeTaken",
     [](CorvaneTest::TestServerFixture&, const Operation&) { putPlainFileAt(checkoutFolder() + "backup"); }, true},
};

TEST_F(RestV1DownloadRules, AFailureLeavesNoPartialFileSideFileOrHandOver)
{
    for (const FailureRow& row : kFailureRows) {
        for (const Operation& operation : operations()) {
            SCOPED_TRACE(std::string(row.name) + " / " + operation.name);
            resetFolders();
            clearFaults();
            // The row without a header leaves the disposition switch at "none", so it is set back
            // for each operation.
            server.setSwitches({{"disposition", "plain"}});
            // The earlier file must lie exactly where the operation would store its own, otherwise
            // the test could not show that a failure spares it. LIB!5001.1 therefore needs a name
            // of its own.
            const QString stored = operation.storesDocument ? QStringLiteral("Report (1234.v2).docx")
                                   : operation.documentID == "LIB!5001.1" ? QStringLiteral("5001.docx")
                                                                           : QStringLiteral("Report.docx");
            const QString path = operation.folder() + stored;
            ASSERT_TRUE(writeFile(path, "earlier bytes"));
            // This comes after the earlier file is written: arranging a blocked target removes the
            // whole folder, and with it that file.
            row.arrange(server, operation);

            const Outcome outcome = run(operation);

            // The downloads take no backup and succeed here, so the checks for a failure do not
            // apply to them.
            if (row.downloadsStore && !operation.storesDocument) {
                EXPECT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
                continue;
            }
            EXPECT_EQ(outcome.state, ApiReturnState::Error);
            EXPECT_FALSE(outcome.status);
            EXPECT_EQ(outcome.path, "");
            const std::optional<QByteArray> left = contentOf(path);
            // A missing file is accepted for the row that removes its folder. Where a file is
            // left, its bytes must be the earlier ones, not part of the new document.
            EXPECT_TRUE(!left || *left == "earlier bytes");
            EXPECT_TRUE(entriesOf(operation.folder()).filter(Global::FILENAME_PREFIX).isEmpty());
            EXPECT_FALSE(QFileInfo(operation.folder() + ".Report (1234.v2).prf").isFile());
            EXPECT_EQ(NotificationController::GetNotification2().command, "");
            // The server may have recorded the check-out although the client reported an error,
            // which would change what the next row meets. The name is compared as a std::string
            // because comparing two char pointers would compare addresses.
            if (operation.name == std::string("checkoutDocument"))
                startOverAfterCheckout();
        }
    }
}

}  // namespace
