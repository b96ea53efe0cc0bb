/*
 * Checks which file name each storing operation derives from the reply's Content-Disposition, the
 * caller's name and the document id. Tables of names are run through every operation, with folders
 * emptied and faults cleared between runs so that one result can't influence the next. Further
 * tests cover names that try to leave the folder or are too long, collisions with earlier files,
 * and documents without an extension. For stored documents the side file's name is checked as
 * well, since it is derived from the stored path.
 */
#include "RestV2DownloadSupport.h"

#include "Platform/SafeFileName.h"

using namespace RestV2DownloadSupport;

namespace {

// The id an operation is called with: its own, or the same without its "!".
QString idFor(const Operation& operation, bool withoutBang)
{
    // The removal works on a temporary copy, so the shared operation keeps its id: "LIB!1234.2"
    // gives "LIB1234.2".
    return withoutBang ? QString(operation.documentID).remove('!') : operation.documentID;
}

// `names` runs parallel to operations(), so a change of order there must be made in each row too.
struct NameRow {
    const char* name;
    QString disposition;  // empty: the server's own utf-8-only form
    QString unicodeFileName;
    QString unicodeFileExt;
    bool idWithoutBang;
    // The stored name for downloadDocument, downloadDocumentToSpecificPath,
    // downloadAttachment, getDocument and checkoutDocument.
    QStringList names;
};

// For "a:b.docx" the id decides the result. With "LIB!1234.2" the part after the "!" becomes the
// name, "1234.2.docx"; without a "!" the colon turns into "_" and the number and version are
// empty, giving "a_b (.v).docx". getDocument differs from the others by keeping the apostrophe,
// and the colon when the id has no "!".
const NameRow kNameRows[] = {
    {"PlainForm", R"(attachment; filename="Report.docx")", "", "", false,
     {"Report.docx", "Report.docx", "Report.docx", "Report (1234.v2).docx", "Report (1234.v2).docx"}},
    {"Utf8OnlyWithTheCallersName", "", "Quarterly Report", "docx", false,
     {"Quarterly Report.docx", "Quarterly Report.docx", "Quarterly Report.docx", "Quarterly Report (1234.v2).docx",
      "Quarterly Report (1234.v2).docx"}},
    {"Apostrophe", R"(attachment; filename="O'Brien.docx")", "", "", false,
     {"O_Brien.docx", "O_Brien.docx", "O_Brien.docx", "O'Brien (1234.v2).docx", "O_Brien (1234.v2).docx"}},
    {"ColonWithBangInTheId", R"(attachment; filename="a:b.docx")", "", "", false,
     {"1234.2.docx", "1234.2.docx", "5001.1.docx", "1234.2 (1234.v2).docx", "1234.2 (1234.v2).docx"}},
    {"ColonWithoutBangInTheId", R"(attachment; filename="a:b.docx")", "", "", true,
     {"a_b.docx", "a_b.docx", "a_b.docx", "a:b (.v).docx", "a_b (.v).docx"}},
    {"Accents", "", QStringLiteral("R\u00E9sum\u00E9"), "docx", false,
     {QStringLiteral("R\u00E9sum\u00E9.docx"), QStringLiteral("R\u00E9sum\u00E9.docx"),
      QStringLiteral("R\u00E9sum\u00E9.docx"), QStringLiteral("R\u00E9sum\u00E9 (1234.v2).docx"),
      QStringLiteral("R\u00E9sum\u00E9 (1234.v2).docx")}},
};

class RestV2DownloadNames : public DownloadServerTest {
protected:
    // The reply carries `disposition`; an id without "!" names no stored
    // document, so the reply is then made up whole.
    void answerWith(const NameRow& row)
    {
        // Faults of the previous row would otherwise still add their header to this reply.
        clearFaults();
        server.setSwitches({{"disposition", row.disposition.isEmpty() ? "utf8-only" : "plain"}});
        if (row.idWithoutBang) {
            // The forced status and body replace the server's own route, so the download succeeds
            // although the id matches no document.
            ASSERT_TRUE(server.addFault({{"path", "/(download|checkout)$"}, {"status", 200}, {"body", "made-up bytes"},
                                         {"content_type", "application/octet-stream"},
                                         {"add_headers", QJsonObject{{"Content-Disposition", row.disposition}}}}));
        } else if (!row.disposition.isEmpty()) {
            ASSERT_TRUE(answerWithDisposition(row.disposition));
        }
    }
};

TEST_F(RestV2DownloadNames, EachOperationNamesTheFileByItsOwnRules)
{
    for (const NameRow& row : kNameRows) {
        // The index is needed to pair the operation with its column in `names`.
        for (size_t i = 0; i < operations().size(); ++i) {
            const Operation& operation = operations()[i];
            SCOPED_TRACE(std::string(row.name) + " / " + operation.name);
            // Two operations store in the chosen folder under the same name, so a file left by the
            // first would make the second take a collision name.
            resetFolders();
            answerWith(row);
            const Outcome outcome = runWithId(operation, idFor(operation, row.idWithoutBang), row.unicodeFileName,
                                              row.unicodeFileExt);
            ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
            EXPECT_EQ(outcome.path, operation.folder() + row.names[int(i)]);
            EXPECT_TRUE(QFileInfo(outcome.path).isFile());
        }
    }
}

struct HostileRow {
    const char* name;
    QString disposition;  // empty: the server's own utf-8-only form
    QString unicodeFileName;
};

// The percent sequences stand for a NUL, a carriage return with line feed, and U+202E in UTF-8.
// The last row's name is 300 letters plus ".docx", 305 bytes in all.
const HostileRow kHostileRows[] = {
    {"ClimbsOut", R"(attachment; filename="../../x.docx")", ""},
    {"HoldsASlash", R"(attachment; filename="a/b.docx")", ""},
    {"IsDotDot", R"(attachment; filename="..")", ""},
    {"HoldsANul", R"(attachment; filename="a%00b.docx")", ""},
    {"HoldsCrLf", R"(attachment; filename="a%0D%0Ab.docx")", ""},
    // Shows as "reportxcod.exe": the override reads "exe.docx" right to left.
    {"HoldsADirectionOverride", R"(attachment; filename="report%E2%80%AEexe.docx")", ""},
    {"CallersNameHoldsASlash", "", "../up/x"},
    {"ThreeHundredBytes", QStringLiteral("attachment; filename=\"%1.docx\"").arg(QString(300, 'n')), ""},
};

TEST_F(RestV2DownloadNames, HostileNamesStayInsideTheirFolderAndFitIt)
{
    for (const HostileRow& row : kHostileRows) {
        for (const Operation& operation : operations()) {
            SCOPED_TRACE(std::string(row.name) + " / " + operation.name);
            resetFolders();
            clearFaults();
            server.setSwitches({{"disposition", row.disposition.isEmpty() ? "utf8-only" : "plain"}});
            if (!row.disposition.isEmpty()) {
                ASSERT_TRUE(answerWithDisposition(row.disposition));
            }

            // The extension is passed only along with a caller's name; otherwise both are empty
            // and the reply's name is used.
            const Outcome outcome = run(operation, row.unicodeFileName, row.unicodeFileName.isEmpty() ? "" : "docx");

            ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
            const QFileInfo stored(outcome.path);
            EXPECT_TRUE(stored.isFile()) << outcome.path.toStdString();
            // Compares the parent of the stored file with the expected folder, so a name that
            // added a subfolder or climbed out fails here.
            EXPECT_EQ(stored.absolutePath(), QDir::cleanPath(operation.folder()));
            // The limit counts UTF-8 bytes, not characters, and includes the number and version
            // that the document operations add.
            EXPECT_LE(stored.fileName().toUtf8().size(), SafeFileName::kMaximumBytes);
            EXPECT_FALSE(stored.fileName().contains(QChar(0)) || stored.fileName().contains('\n') ||
                         stored.fileName().contains('\r') || stored.fileName().contains(QChar(0x202E)));
            // These are the places "../../x.docx" would reach: the home folder from the checkout
            // folder, and Documents from the export folder below it.
            EXPECT_FALSE(QFileInfo::exists(home() + "/x.docx") || QFileInfo::exists(home() + "/Documents/x.docx"));
            if (operation.storesDocument) {
                // The side file's name adds a leading dot and ".prf" to the base, so its length is
                // checked separately.
                const QString sideFile = Global::profileSideFilePath(operation.folder(), outcome.path);
                EXPECT_TRUE(QFileInfo(sideFile).isFile()) << sideFile.toStdString();
                EXPECT_LE(QFileInfo(sideFile).fileName().toUtf8().size(), SafeFileName::kMaximumBytes);
            }
        }
    }
}

// The collision name follows the name the download took: the caller's, or
// without one the reply's.
TEST_F(RestV2DownloadNames, ACollisionKeepsBothEarlierFiles)
{
    // Index 1 is downloadDocumentToSpecificPath, which stores in the chosen folder.
    const Operation& toFolder = operations()[1];
    for (const char* callersName : {"Report", ""}) {
        SCOPED_TRACE(callersName);
        resetFolders();
        ASSERT_TRUE(writeFile(chosenFolder() + "Report.docx", "first"));
        // Takes the second choice as well. "Report.docx" is in use, then "Report (1234v2).docx",
        // so the download has to end at "Report (1234v2) (2).docx". This form has no dot before
        // the "v", unlike the names of stored documents.
        ASSERT_TRUE(writeFile(chosenFolder() + "Report (1234v2).docx", "second"));

        // An empty caller's name goes with an empty extension, so the second pass takes the
        // reply's name and must reach the same path.
        const Outcome outcome = run(toFolder, callersName, *callersName ? "docx" : "");

        ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
        EXPECT_EQ(outcome.path, chosenFolder() + "Report (1234v2) (2).docx");
        EXPECT_EQ(contentOf(outcome.path), "Report version 2\n");
        EXPECT_EQ(contentOf(chosenFolder() + "Report.docx"), "first");
        EXPECT_EQ(contentOf(chosenFolder() + "Report (1234v2).docx"), "second");
    }
}

// A name without extension ends in the dot before the empty extension; its
// side file's name does not, and a side file of the form that earlier
// versions wrote goes once the document is stored again.
TEST_F(RestV2DownloadNames, ADocumentWithoutExtensionHasTheSideFileOfItsBase)
{
    for (const Operation& operation : operations()) {
        if (!operation.storesDocument)
            continue;
        SCOPED_TRACE(operation.name);
        resetFolders();
        clearFaults();
        ASSERT_TRUE(answerWithDisposition(R"(attachment; filename="noext")"));
        // The older form appended ".prf" to the full name "noext (1234.v2).", which gives two dots
        // in a row. The current form drops the trailing dot first.
        const QString earlier = operation.folder() + ".noext (1234.v2)..prf";
        ASSERT_TRUE(Global::WritePRF(earlier, "LIB!1234.2"));

        const Outcome outcome = run(operation);

        ASSERT_EQ(outcome.state, ApiReturnState::Success) << outcome.errorDescription.toStdString();
        EXPECT_EQ(outcome.path, operation.folder() + "noext (1234.v2).");
        EXPECT_EQ(Global::profileSideFilePath(operation.folder(), outcome.path),
                  operation.folder() + ".noext (1234.v2).prf");
        QString documentID;
        // Reading the id back shows that the new side file was really written, not that the
        // earlier one was merely removed.
        Global::ReadPRF(operation.folder() + ".noext (1234.v2).prf", documentID);
        EXPECT_EQ(documentID, "LIB!1234.2");
        EXPECT_FALSE(QFileInfo::exists(earlier));
    }
}

}  // namespace
