/*
 * Runs the attachment filing calls of the automation object against the test server and checks
 * what was uploaded, recorded, announced and left on disk. A run usually starts from a metadata
 * text that names exported files, goes through a direct driver call or the dispatcher, and is
 * judged by three traces: the server's request log, the result dictionary and the files that
 * remain. These traces are shared state, so tests that run several cases or several rounds clear
 * the earlier ones first. One test calls the record helper directly, without any filing.
 */
#include "AutomationFilingFixture.h"

#include "Automation/AutomationFilingSupport.h"
#include "Support/TestFiles.h"

using namespace AutomationFilingFixture;

namespace {

// Differs from kFolder, so an upload's address shows which of the two folders was used.
const QString kOtherFolder = QStringLiteral("LIB!78");

// The attachment drivers against the test server.
class AutomationAttachmentFiling : public AutomationFilingTest {
protected:
    // The folder of every new-document upload, oldest first.
    QStringList uploadFolders() const
    {
        // Built from the server's request log, so it also counts uploads that were refused, and it
        // covers everything since the log was last cleared.
        QStringList folders;
        for (const QJsonObject& entry : requests()) {
            const QString path = entry.value("path").toString();
            // All three conditions are needed to leave out version uploads and reads. The folder
            // is the last path part but one: "/folders/LIB!77/documents" gives "LIB!77".
            if (entry.value("method").toString() == "POST" && path.endsWith("/documents") && path.contains("/folders/"))
                folders << path.section('/', -2, -2);
        }
        return folders;
    }

    // Chosen files: a name with "missing" in it stands for a file that is not there.
    static QStringList chosen(const QStringList& names)
    {
        // Files that are to exist are created here, with their own name in the content:
        // "first.docx" holds "attachment first.docx" and a line break. A later check can so tell
        // which of the chosen files was uploaded.
        QStringList paths;
        for (const QString& name : names)
            paths << (name.contains("missing") ? home() + "/handed-over/exports/" + name
                                               : exported(name, "attachment " + name.toUtf8() + "\n"));
        return paths;
    }

    // Passes the same map for both folder arguments of the driver. The lambda returns true only
    // because call expects a value; the outcome is read from the results afterwards.
    void selectAndSave(const QVariantMap& folders, const QStringList& files, const QString& button,
                       bool sameDestination, const QString& documentID, const QString& metadata)
    {
        call([&] {
            automation.executeSelectandSaveAttachments(folders, folders, files, button, sameDestination, documentID,
                                                       metadata, {});
            return true;
        });
    }

    // Removes the result file as well, so that a case cannot pass on what the case before it
    // recorded.
    void startOverWithoutResults()
    {
        startOver();
        QFile::remove(AutomationFiles::resultPath());
    }
};

TEST_F(AutomationAttachmentFiling, EveryAttachmentOfTheMetadataBecomesANewDocument)
{
    const QString metadata = metadataFile("{attachment=" + exported("a_corv_Invoice.pdf", "%PDF invoice\n") +
                                          ";}{attachment=" + exported("b_corv_Receipt.pdf", "%PDF receipt\n") + ";}");
    // Marks how many notices there were before the run; mid(shown) later looks only at the new
    // ones.
    const qsizetype shown = notifications->delivered().size();

    call([&] {
        automation.executeSaveAttachments(kFolder, kFolder, metadata, {});
        return true;
    });

    EXPECT_EQ(uploadFolders(), (QStringList{kFolder, kFolder}));
    const QStringList ids = texts(results().value("SuccessfullyUplodedDocuments"));
    // Has to stop the test on a wrong count, because the next check reads the second id.
    ASSERT_EQ(ids.size(), 2);
    // The recorded id ends in a version after a dot, and cutting at the first dot leaves the
    // document's id for the lookup. The content shows that the second attachment went into the
    // second document.
    EXPECT_EQ(versionContent(ids.at(1).section('.', 0, 0), 1), "%PDF receipt\n");
    EXPECT_EQ(texts(results().value("failedDocuments")), QStringList());
    // The engine notifies once, the driver once more.
    EXPECT_EQ(notices().mid(shown).filter("Successfully saved 2 attachment(s)|").size(), 2)
        << notices().mid(shown).join("\n").toStdString();
    // With nothing left to file, both the metadata and its side file are gone.
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
}

TEST_F(AutomationAttachmentFiling, ARefusedAttachmentStaysNamedByTheMetadataUntilASecondRunFilesIt)
{
    const QString invoice = exported("a_corv_Invoice.pdf", "%PDF invoice\n");
    const QString receipt = exported("b_corv_Receipt.pdf", "%PDF receipt\n");
    const QString metadata = metadataFile("{attachment=" + invoice + ";}{attachment=" + receipt + ";}");
    // The fault is good for one request: the first upload, the invoice, gets 403, while the
    // receipt and the whole second run pass.
    ASSERT_TRUE(server.addFault(
        {{"path", "/folders/LIB!77/documents$"}, {"method", "POST"}, {"status", 403}, {"times", 1}}));
    const auto file = [&] {
        call([&] {
            automation.executeSaveAttachments(kFolder, kFolder, metadata, {});
            return true;
        });
    };

    file();

    // The refused attachment was the first of the two and is recorded as "0", not by its file
    // name.
    EXPECT_EQ(texts(results().value("failedDocuments")), QStringList{"0"});
    EXPECT_EQ(CorvaneTest::readBytes(invoice), "%PDF invoice\n");
    EXPECT_FALSE(QFileInfo::exists(receipt));
    // Records are split at ";}", which is why the text behind the last one gives an empty entry.
    // Of "{attachment=invoice;}{attachment=receipt;}" only the first record is left, so the list
    // is that record and "".
    EXPECT_EQ(AutomationFilingSupport::metadataRecords(metadata), (QStringList{"{attachment=" + invoice, ""}));
    EXPECT_TRUE(QFileInfo::exists(sideFile()));

    token = signIn();
    // Without clearing the log, uploadFolders would still count the two uploads of the first run,
    // and the single folder expected below would not match.
    server.control("DELETE", "/_test/requests");
    file();

    // One upload shows that the second run took up only the invoice; the receipt was not filed
    // twice.
    EXPECT_EQ(uploadFolders(), QStringList{kFolder});
    EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(invoice));
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
}

// A record stays while it names an export that is there and was not filed, and
// then without its pairs of what went; it is kept as written when nothing of it went.
TEST_F(AutomationAttachmentFiling, WhatIsLeftToFileIsWhatTheServerDidNotTakeAndIsStillThere)
{
    const QString refusedMail = exported("refused.eml");
    const QString filedMail = exported("filed.eml");
    // Only the path is made up here, no file is created, so records naming it have an export that
    // is not there.
    const QString gone = home() + "/handed-over/exports/gone.pdf";
    const QString left = exported("x_corv_Left.pdf");
    const QString taken = exported("x_corv_Taken.pdf");
    // The subject holds an equals sign and the headers hold carriage returns. The record has to
    // come back unchanged, so this also guards against rebuilding it from parsed pairs.
    const QString refusedRecord = "{subject=a=b;mailHeaders=\rMessage-ID: <r@x>\r;emailfilePath=" + refusedMail;
    const QStringList records{refusedRecord,
                              "{subject=Filed;emailfilePath=" + filedMail,
                              "{subject=Gone;attachment=" + gone,
                              "{subject=Mixed;attachment=" + taken + ";attachment=" + left + ";attachment=" + gone,
                              "{subject=Nothing to file",
                              "\n"};

    // The first record lost nothing and stays as written. "Filed" went to the server, "Gone" has
    // no file, and the last two name no export, so these four drop out. "Mixed" loses the pair
    // that was taken and the pair that is gone, and keeps its subject and the one file still to be
    // filed.
    EXPECT_EQ(AutomationFilingSupport::recordsLeftToFile(records, {filedMail, taken}),
              (QStringList{refusedRecord, "{subject=Mixed;attachment=" + left}));
}

TEST_F(AutomationAttachmentFiling, TheAttachmentModeOfTheDispatcherFilesIntoTheInputsFolder)
{
    const QString metadata = metadataFile("{attachment=" + exported("a_corv_Invoice.pdf", "%PDF invoice\n") + ";}");

    // The input names the other folder, so an upload into kFolder would mean that the dispatcher
    // had not read it.
    dispatch(Mode::SaveAttachments, metadata, {{"FolderID", kOtherFolder}});

    EXPECT_EQ(uploadFolders(), QStringList{kOtherFolder});
    EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(metadata));
}

TEST_F(AutomationAttachmentFiling, WithoutMetadataNothingIsFiledAndTheUserIsToldOfTheFailure)
{
    const qsizetype shown = notifications->delivered().size();

    call([&] {
        automation.executeSaveAttachments(kFolder, kFolder, home() + "/handed-over/exports/none.txt", {});
        return true;
    });

    EXPECT_TRUE(uploadFolders().isEmpty());
    EXPECT_EQ(texts(results().value("SuccessfullyUplodedDocuments")), QStringList());
    EXPECT_EQ(texts(results().value("failedDocuments")), QStringList());
    // Exactly one new notice is expected here, whereas a successful run gives two.
    EXPECT_EQ(notices().mid(shown), QStringList{"Failed to save attachment(s) |"});
}

TEST_F(AutomationAttachmentFiling, TheFirstChosenFileBecomesTheNewVersionAndNoFileFilesNothing)
{
    // The folder map is empty in both cases: a new version goes to the document named by its id
    // and needs no folder.
    const struct {
        const char* name;
        QStringList files;
        QString status;
        QString newDocumentID;
    } cases[] = {
        {"ThreeFiles", {"first.docx", "second.docx", "third.docx"}, "YES", "LIB!1234.3"},
        {"NoFile", {}, "NO", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOverWithoutResults();
        const QString metadata = metadataFile("{attachment=x;}");

        selectAndSave({}, chosen(c.files), "NewVersion", false, Source, metadata);

        const QVariantMap recorded = results();
        EXPECT_EQ(recorded.value("Status").toString(), c.status);
        EXPECT_EQ(recorded.value("NewDocumentID").toString(), c.newDocumentID);
        // A message is recorded only with the failure; on success the key must be missing
        // altogether.
        EXPECT_EQ(recorded.value("Message").isValid(), c.status == "NO");
        // The list holds one empty dictionary rather than being empty, in both outcomes.
        EXPECT_EQ(recorded.value("FailedCheckinDocList").toList(), QVariantList{QVariantMap()});
        const QJsonArray versions = onServer("LIB!1234").value("versions").toArray();
        // The document starts with two versions. Three chosen files still add just one, so the
        // count becomes 3 and not 5.
        EXPECT_EQ(versions.size(), c.files.isEmpty() ? 2 : 3);
        if (!c.files.isEmpty()) {
            EXPECT_EQ(versionContent("LIB!1234", 3), "attachment first.docx\n");
        }
        // Shows that the second and third file did not become new documents instead.
        EXPECT_TRUE(uploadFolders().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(metadata));
    }
}

TEST_F(AutomationAttachmentFiling, NewDocumentsGoToTheFoldersOfTheMapAsChosen)
{
    // The folder map is a QVariantMap, whose entries enumerate in key order.
    const struct {
        const char* name;
        QVariantMap folders;
        QStringList files;
        // When true, every file goes to the folder of the smallest key: with "b" and "a" in the
        // map that is the folder of "a". When false, the first file goes with the first key, the
        // second with the second, and so on.
        bool sameDestination;
        // In the order of the requests. A file that is not there sends none, but it still uses up
        // its place in the map: in "TwoFailedFiles" the only upload is the second file, into the
        // folder of "b".
        QStringList uploadedInto;
        // Files beyond the end of the map are neither filed nor failed: three files with one
        // folder give 1 filed and no failed name.
        int filed;
        QStringList failedNames;
    } cases[] = {
        {"OneDestinationIsTheFirstKeysFolder", {{"b", kOtherFolder}, {"a", kFolder}}, {"one.pdf", "two.pdf", "three.pdf"},
         true, {kFolder, kFolder, kFolder}, 3, {}},
        {"MapShorterThanTheFiles", {{"a", kFolder}}, {"one.pdf", "two.pdf", "three.pdf"}, false, {kFolder}, 1, {}},
        {"MapLongerThanTheFiles", {{"a", kOtherFolder}, {"b", kFolder}, {"c", kFolder}}, {"one.pdf", "two.pdf"}, false,
         {kOtherFolder, kFolder}, 2, {}},
        {"TwoFailedFiles", {{"a", kFolder}, {"b", kFolder}, {"c", kOtherFolder}},
         {"missing-one.pdf", "fine.pdf", "missing-two.pdf"}, false, {kFolder}, 1,
         {"missing-one.pdf", "missing-two.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOverWithoutResults();
        const QStringList files = chosen(c.files);

        selectAndSave(c.folders, files, "NewDocument", c.sameDestination, QString(), metadataFile("{;}"));

        EXPECT_EQ(uploadFolders(), c.uploadedInto);
        const QVariantMap recorded = results();
        EXPECT_EQ(texts(recorded.value("SuccessfullyUplodedDocuments")).size(), c.filed);
        EXPECT_EQ(texts(recorded.value("failedDocuments")), c.failedNames);
        QStringList failedPaths;
        for (const QString& path : files)
            if (path.contains("missing"))
                failedPaths << path;
        // The error messages are keyed by full path, while failedDocuments holds bare names. Map
        // keys come sorted, so the two missing files of a case must be listed in alphabetical
        // order for this comparison to hold.
        EXPECT_EQ(recorded.value("errorMessage").toMap().keys(), failedPaths);
        // The session outlives the filing: the other programs go on using it.
        EXPECT_TRUE(pathsOfRequests().filter("revoke").isEmpty());
    }
}

TEST_F(AutomationAttachmentFiling, AButtonOtherThanTheTwoOnlyRemovesTheMetadata)
{
    QFile::remove(AutomationFiles::resultPath());
    const QString metadata = metadataFile("{attachment=x;}");

    // The button text is compared with its case, so "newdocument" does not count as "NewDocument"
    // although files and a folder are given.
    selectAndSave({{"a", kFolder}}, chosen({"one.pdf"}), "newdocument", true, QString(), metadata);

    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(sideFile()));
    EXPECT_TRUE(uploadFolders().isEmpty());
    // The result file was removed beforehand, so its absence proves that this run recorded
    // nothing, not even a failure.
    EXPECT_FALSE(QFileInfo::exists(AutomationFiles::resultPath()));
}

}  // namespace
