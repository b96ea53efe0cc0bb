/*
 * Pins down what the engine's AddRecord leaves in the persistent store, and how names and ids are
 * cut out of paths and document ids. Rows are written by a direct AddRecord call or through the
 * fixture's checkOutLocalCopy, then read back field by field. The last test depends on its order:
 * it asks for the cached file name before a check-out and again after it.
 */
#include "EngineFixture.h"

using namespace EngineFixture;

namespace {

class EngineCheckInRecords : public EngineTest {};

}  // namespace

TEST_F(EngineCheckInRecords, AddRecordWritesTheCheckOutOnceAndNeverUpdates)
{
    checkOutLocalCopy(Access_Level::fullAccess);
    EXPECT_EQ(row(PersistentAttribute::docid).toString(), "123");
    EXPECT_EQ(row(PersistentAttribute::database).toString(), "LIB");
    EXPECT_EQ(row(PersistentAttribute::version).toString(), "1");
    EXPECT_EQ(row(PersistentAttribute::documentname).toString(), "Report");
    EXPECT_EQ(row(PersistentAttribute::userid).toString(), StoreFixture::User);
    EXPECT_EQ(row(PersistentAttribute::server).toString(), StoreFixture::Server);
    EXPECT_EQ(row(PersistentAttribute::fullfilepath).toString(), localCopy);
    EXPECT_EQ(row(PersistentAttribute::filesize).toDouble(), double(Original.size()));
    // Compared in whole seconds, so a fraction of a second in the stored time makes no difference.
    EXPECT_EQ(row(PersistentAttribute::lastModifiedDate).toDateTime().toSecsSinceEpoch(), CheckedOutAt);
    EXPECT_EQ(row(PersistentAttribute::currentstate).toString(), "DOWNLOAD");
    EXPECT_EQ(row(PersistentAttribute::currentstatus).toString(), "SUCCESS");
    EXPECT_EQ(row(PersistentAttribute::lastaction).toString(), "CHECKOUT");
    EXPECT_EQ(row(PersistentAttribute::accesspermission).toString(), "full_access");
    EXPECT_EQ(row(PersistentAttribute::mappingcode).toLongLong(), 3001);
    EXPECT_EQ(row(PersistentAttribute::subStateStatus).toString(), "");

    // Same document, but another holder and lesser access: had the row been updated, RROE and
    // read-only access would replace ServerHolder and full_access below.
    engine->AddRecord(DocumentID, localCopy, "RROE", "RROE", "Checkout", false, Access_Level::readOnly);
    EXPECT_EQ(row(PersistentAttribute::author).toString(), ServerHolder);
    EXPECT_EQ(row(PersistentAttribute::currentstatus).toString(), "SUCCESS");
    EXPECT_EQ(row(PersistentAttribute::accesspermission).toString(), "full_access");
}

TEST_F(EngineCheckInRecords, AFailedCheckOutIsRecordedAsFailed)
{
    const QString path = StoreFixture::makeFile("Other.docx");
    engine->AddRecord("123", path, "JDOE", "JDOE", "Checkout", false, Access_Level::unknown);
    EXPECT_EQ(PersistentController::GetState("123", PersistentAttribute::currentstatus).toString(), "FAILED");
    EXPECT_EQ(PersistentController::GetState("123", PersistentAttribute::mappingcode).toLongLong(), 3000);
    // A bare "123" carries neither library nor version; docid stays empty, though the row is found
    // under that same id.
    EXPECT_EQ(PersistentController::GetState("123", PersistentAttribute::docid).toString(), "");
    EXPECT_EQ(PersistentController::GetState("123", PersistentAttribute::documentname).toString(), "Other.docx");
}

TEST_F(EngineCheckInRecords, NamesComeFromTheFileAndTheId)
{
    // Only a closing "(number.vN)" group is cut, together with the extension and the spaces around
    // the name, so "(final)" stays. Without such a group the name keeps its extension.
    const std::pair<const char*, const char*> fileNames[] = {
        {"/x/Report (final) (123.v1).docx", "Report (final)"},
        {"/x/Report.docx", "Report.docx"},
        {"/x/(123.v1).docx", ""},
        {"/x/ Budget  (12.v2).xlsx", "Budget"},
    };
    for (const auto& [path, name] : fileNames)
        EXPECT_EQ(engine->getFileNameOnly(path), name) << path;
    EXPECT_EQ(engine->getFormattedDocid("LIB!123.2"), "#123.v2");
    // Without a version after the dot there is no short form, and the result is empty.
    EXPECT_EQ(engine->getFormattedDocid("LIB!123"), "");

    // Nothing is recorded for the document yet, so the action comes back without a file name.
    EXPECT_EQ(engine->constructActionWithFilename(DocumentID, "Checkin"), "Checkin");
    EXPECT_EQ(engine->getFileNameFromCacheData(DocumentID), "");
    checkOutLocalCopy();
    EXPECT_EQ(engine->constructActionWithFilename(DocumentID, "Checkin"), "Checkin for Report (123.v1).docx");
    EXPECT_EQ(engine->getFileNameFromCacheData(DocumentID), "Report (123.v1).docx");
}
