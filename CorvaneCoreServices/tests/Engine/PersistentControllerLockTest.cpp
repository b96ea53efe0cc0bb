#include "Engine/PersistentController.h"

#include "Engine/StoreFixture.h"
#include "Support/TestProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <signal.h>

using namespace StoreFixture;
using namespace std::chrono_literals;
using CorvaneTest::TestProcess;

namespace {

using Clock = std::chrono::steady_clock;

QString setUpLockFile()
{
    return primaryStoreFile() + "-setup.lock";
}

// Another program of the suite that holds the store ("write") or is stopped
// in the middle of its set-up ("set-up", then SIGSTOP).
std::unique_ptr<TestProcess> holdFromAnotherProgram(const QString& how, const QString& file, bool stopped)
{
    QDir().mkpath(QFileInfo(primaryStoreFile()).absolutePath());
    auto holder = std::make_unique<TestProcess>(CorvaneTest::builtProgram("corvane-store-holder"), QStringList{how, file});
    EXPECT_FALSE(holder->waitForLine("held", 30s).isEmpty()) << holder->standardError().toStdString();
    if (stopped) {
        EXPECT_EQ(::kill(pid_t(holder->processId()), SIGSTOP), 0);
    }
    return holder;
}

struct Holder {
    const char* name;
    const char* how;
    std::function<QString()> file;
    bool stopped;
};

void PrintTo(const Holder& holder, std::ostream* out)
{
    *out << holder.name;
}

// Set-up runs once per process, so each holder is a test of its own.
class PersistentControllerHeldStore : public PersistentStoreTest, public testing::WithParamInterface<Holder> {};

}  // namespace

// A store at the current layout needs neither the write lock nor the set-up
// lock: a program starting while another holds them reads and goes on.
TEST_P(PersistentControllerHeldStore, OfTheCurrentLayoutOpensWithoutWaiting)
{
    writeStore(primaryStoreFile(), 10);
    const auto holder = holdFromAnotherProgram(GetParam().how, GetParam().file(), GetParam().stopped);

    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!3.1"));
    const PersistentRecords retries = PersistentController::getRetryItems();
    // Under a second without load; SQLite's busy wait alone would be five.
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_TRUE(retries.status);
    EXPECT_EQ(retries.data.size(), 10);
    EXPECT_TRUE(presenter->shown().isEmpty());
    EXPECT_EQ(terminator->requests, 0);
}

INSTANTIATE_TEST_SUITE_P(PersistentControllerLocks, PersistentControllerHeldStore,
                         testing::Values(Holder{"WriteLock", "write", primaryStoreFile, false},
                                         Holder{"StoppedSetUp", "set-up", setUpLockFile, true}),
                         [](const testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

namespace {

using PersistentControllerLocks = PersistentStoreTest;

}  // namespace

// A store that is busy is no damaged store: the call fails, and once the other
// program lets go the next call sets the store up and saves.
TEST_F(PersistentControllerLocks, ANewLayoutThatMeetsAnotherProgramsWriteLockFailsOnlyThatCall)
{
    auto holder = holdFromAnotherProgram("write", primaryStoreFile(), false);

    EXPECT_FALSE(PersistentController::Save(checkedOut("LIB!1.1")));
    EXPECT_TRUE(presenter->shown().isEmpty());
    EXPECT_EQ(terminator->requests, 0);

    holder.reset();
    EXPECT_TRUE(PersistentController::Save(checkedOut("LIB!1.1")));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
    EXPECT_EQ(DirectReader().scalar("PRAGMA user_version").toInt(), PersistentSchema::SchemaVersion);
}

TEST_F(PersistentControllerLocks, AProgramStoppedInItsSetUpHoldsTheNextOnlyForABoundedWait)
{
    auto holder = holdFromAnotherProgram("set-up", setUpLockFile(), true);

    // On a thread of its own, so that a wait without end fails the test
    // instead of hanging it.
    auto firstUse = std::async(std::launch::async, [] { return PersistentController::Save(checkedOut("LIB!1.1")); });
    const bool ended = firstUse.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the first use of the store waits for the stopped program";
    holder.reset();
    EXPECT_FALSE(firstUse.get());
    EXPECT_TRUE(presenter->shown().isEmpty());
    EXPECT_EQ(terminator->requests, 0);

    EXPECT_TRUE(PersistentController::Save(checkedOut("LIB!1.1")));
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
}
