/*
 * Tests saveAndSync, which sends a file saved in an editor to the server while the document stays
 * checked out. A run queries the document, replaces the version's file and locks it again, and
 * each test compares the requests the server saw, the row, the files left on disk and the notices.
 * Most tests use a test server with faults set on it, and one uses a scripted server for an answer
 * that the wire cannot give. The tracked copy must survive in every outcome, while the handed-over
 * copy goes once the replace was taken.
 */
#include "EngineFixture.h"
#include "EngineSaveFixture.h"

using namespace EngineSaveFixture;

namespace {

// Differs from what the server holds at first, so finding it in version 2 proves that the replace
// took place.
const QByteArray kSaved = "Report saved in the editor\n";
const QString kQuery = "GET LIB!1234.2";
const QString kReplace = "PUT LIB!1234.2/file";
const QString kLock = "POST LIB!1234.2/lock";

class EngineSaveAndSync : public EngineSaveTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the save writes to localCopy, which this class does
        // not set itself.
        EngineSaveTest::SetUp();
        saveInTheEditor();
    }

    // The application saved into the tracked copy and handed over a copy of it.
    void saveInTheEditor()
    {
        // A fatal assertion leaves only this method and not the test that called it.
        ASSERT_TRUE(writeFile(localCopy, kSaved));
        temporary = handedOver(".corvCopy_" + SourceName, kSaved);
    }

    bool sync(const QString& document = Source)
    {
        return call([&] { return engine.saveAndSync(document, temporary, localCopy, SourceName); });
    }

    QString rowText(PersistentAttribute attribute) const { return row(Source, attribute).toString(); }

    QString temporary;
};

// One outcome: how the server is set, what it must see, and what the row and files are afterwards.
struct SyncCase {
    const char* name;
    std::function<void(CorvaneTest::TestServerFixture&)> arrange;
    // Compared as a whole list, so a missing, extra or misplaced request fails the case.
    QStringList calls;
    bool synced;          // the row reads "synced" / "saveandsync" afterwards
    QString status;       // its status then
    bool replacedOnServer;
    bool temporaryRemoved;
    // Not the same as synced: when the lock is refused the file is already on the server and the
    // row says synced, yet the call reports false.
    bool result;
    QString notice;       // a notice whose text starts so, or none
};

TEST_F(EngineSaveAndSync, OutcomesFollowTheQueryTheReplaceAndTheLock)
{
    // Each case gets further than the last: the query fails, the query shows no check-out, the
    // replace fails, the lock fails, all succeed. Before the replace is taken, the row and the
    // handed-over copy stay as they were. From then on the row reads synced and the copy is
    // removed, even if the lock fails.
    const QList<SyncCase> cases = {
        {"QueryFails",
         [](CorvaneTest::TestServerFixture& server) {
             // The pattern accepts the exclamation mark plain or encoded as %21. The $ at the end
             // limits the fault to the query, since the replace goes to /file and the lock to
             // /lock below the same path.
             server.addFault({{"path", "/documents/LIB(!|%21)1234\\.2$"}, {"method", "GET"}, {"status", 503}});
         },
         {kQuery}, false, "", false, false, false, ""},
        {"NotCheckedOut",
         [](CorvaneTest::TestServerFixture& server) { server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", ""}}); },
         {kQuery}, false, "", false, false, false, "Save and sync failed-Unable to sync changes due to conflicts."},
        {"ReplaceRefused",
         [](CorvaneTest::TestServerFixture& server) { server.addFault({{"path", "/file$"}, {"status", 500}}); },
         {kQuery, kReplace}, false, "", false, false, false, ""},
        {"RelockRefused",
         [](CorvaneTest::TestServerFixture& server) { server.addFault({{"path", "/lock$"}, {"method", "POST"}, {"status", 500}}); },
         {kQuery, kReplace, kLock}, true, "Temporary failure", true, true, false, "Save and sync failed-"},
        {"ReplacedAndLocked", [](CorvaneTest::TestServerFixture&) {}, {kQuery, kReplace, kLock}, true, "Success", true, true, true, ""},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        saveInTheEditor();
        // Set after the new check-out and save, so the fault meets the requests of the sync.
        c.arrange(server);
        const qsizetype earlierNotices = notices().size();

        EXPECT_EQ(sync(), c.result);

        EXPECT_EQ(documentCalls(), c.calls);
        EXPECT_EQ(rowText(PersistentAttribute::currentstate) == "synced", c.synced);
        // A sync that stopped early must leave the last action at the check-out.
        EXPECT_EQ(rowText(PersistentAttribute::lastaction), c.synced ? "saveandsync" : "CHECKOUT");
        if (c.synced) {
            EXPECT_EQ(rowText(PersistentAttribute::currentstatus), c.status);
            EXPECT_EQ(row(Source, PersistentAttribute::filesize).toULongLong(), quint64(kSaved.size()));
            // Whole seconds are compared, so a fraction lost in the row does no harm.
            EXPECT_EQ(row(Source, PersistentAttribute::lastModifiedDate).toDateTime().toSecsSinceEpoch(),
                      QFileInfo(localCopy).lastModified().toSecsSinceEpoch());
        }
        EXPECT_EQ(versionContent("LIB!1234", 2) == kSaved, c.replacedOnServer);
        EXPECT_EQ(!QFileInfo::exists(temporary), c.temporaryRemoved);
        EXPECT_TRUE(QFileInfo::exists(localCopy));
        EXPECT_TRUE(QFileInfo::exists(sideFileOf(localCopy)));
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(notices().mid(earlierNotices).filter("|" + c.notice).size(), 1)
                << notices().join("\n").toStdString();
        }
    }
}

TEST_F(EngineSaveAndSync, ADeclaredRecordIsNeverUploaded)
{
    // Checked out to the user, so that the refusal can come only from the record and not from a
    // missing check-out.
    server.control("POST", "/_test/documents/LIB!4800", {{"checked_out_by", "JDOE"}});

    EXPECT_FALSE(sync("LIB!4800.1"));

    EXPECT_EQ(documentCalls(), QStringList{"GET LIB!4800.1"});
    EXPECT_EQ(notices().filter("Failed to Save and Sync document-Save and Sync cannot be performed as the document "
                               "is declared as a record.").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(temporary));
}

TEST_F(EngineSaveAndSync, TheHandedOverCopyOfAnUntrackedFileStays)
{
    // A working path that no row points at. The upload still reaches the server and the source's
    // row reads "Success", but the handed-over copy is left in place.
    const QString untracked = handedOver("Report.docx", kSaved);

    EXPECT_TRUE(call([&] { return engine.saveAndSync(Source, temporary, untracked, "Report.docx"); }));

    EXPECT_EQ(versionContent("LIB!1234", 2), kSaved);
    EXPECT_TRUE(QFileInfo::exists(temporary));
    EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Success");
}

// A replace that the server takes without success cannot come over the wire; the scripted server answers so.
class EngineSaveAndSyncScripted : public EngineFixture::EngineTest {};

// A caller that hands the tracked working file itself as the file to upload
// gets it synced and keeps it: it is still open in its editor.
TEST_F(EngineSaveAndSync, TheWorkingFileHandedAsItsOwnCopyStays)
{
    // The upload file and the working file are one path here, so the usual removal of the
    // handed-over copy would delete the document the user is editing.
    EXPECT_TRUE(call([&] { return engine.saveAndSync(Source, localCopy, localCopy, SourceName); }));

    EXPECT_EQ(versionContent("LIB!1234", 2), kSaved);
    EXPECT_TRUE(QFileInfo::exists(localCopy));
    EXPECT_EQ(rowText(PersistentAttribute::currentstatus), "Success");
}

TEST_F(EngineSaveAndSyncScripted, AReplaceTakenWithoutSuccessIsATemporaryFailure)
{
    const QString copy = checkOutLocalCopy();
    const QString temporary = copy + ".saved";
    ASSERT_TRUE(writeFile(temporary, EngineFixture::Edited));
    // The state is Success but the answer carries an error text. Unlike a refused replace, which
    // leaves the row alone, this one is recorded as synced with a temporary failure, and the
    // handed-over copy is removed.
    server->setFault("replaceOriginal", {ApiReturnState::Success, "", "The file was not taken"});

    EXPECT_FALSE(engine->saveAndSync(EngineFixture::DocumentID, temporary, copy, "Report.docx"));

    // No lock is asked for after a replace that did not succeed.
    EXPECT_EQ(server->operations(), (QStringList{"isDocumentCheckedOut", "replaceOriginal"}));
    EXPECT_EQ(row(PersistentAttribute::currentstate).toString(), "synced");
    EXPECT_EQ(row(PersistentAttribute::currentstatus).toString(), "Temporary failure");
    EXPECT_EQ(row(PersistentAttribute::lastaction).toString(), "saveandsync");
    EXPECT_FALSE(QFileInfo::exists(temporary));
}

}  // namespace
