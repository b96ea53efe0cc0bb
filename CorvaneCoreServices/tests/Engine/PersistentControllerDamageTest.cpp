#include "Engine/PersistentController.h"

#include "Engine/PersistentStore.h"
#include "Engine/StoreFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace StoreFixture;

namespace {

using PersistentControllerDamage = PersistentStoreTest;

qsizetype errorLines(const QString& logs)
{
    return CorvaneTest::loggedContent(logs).count("<ERROR>");
}

}  // namespace

// Pages that go bad while the programs run: the set-up found the file whole,
// and each read that meets a damaged page stops part of the way through.
TEST_F(PersistentControllerDamage, AReadThatStopsPartWayIsAFailureLoggedAtError)
{
    writeStore(primaryStoreFile(), 3000);
    ASSERT_EQ(PersistentStore::state(), PersistentStore::State::Ready);
    damageTablePages(primaryStoreFile(), 3);
    // The failure count reads its index alone.
    damageTablePages(primaryStoreFile(), 3, "CheckOutFilesOwnerStatusAccess");
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);

    struct Read {
        const char* name;
        std::function<bool()> failed;
    };
    const auto noRecords = [](const PersistentRecords& records) { return !records.status && records.data.isEmpty(); };
    const Read reads[] = {
        {"retrieve", [&] { return noRecords(PersistentController::retrieve()); }},
        {"getRetryItems", [&] { return noRecords(PersistentController::getRetryItems()); }},
        {"getAllRecordsFor",
         [&] { return noRecords(PersistentController::getAllRecordsFor("currentstatus", {"Temporary failure"})); }},
        {"fetchFailedFilesCount", [] { return PersistentController::fetchFailedFilesCount() == 0; }},
    };
    for (const Read& read : reads) {
        const qsizetype before = errorLines(logs);
        EXPECT_TRUE(read.failed()) << read.name;
        EXPECT_GT(errorLines(logs), before) << read.name;
    }
    // The listing of a failed read is not the one the agent shows.
    EXPECT_TRUE(PersistentController::checkOutfilesTableData().isEmpty());
    EXPECT_TRUE(presenter->shown().isEmpty());
    EXPECT_EQ(terminator->requests, 0);
}
