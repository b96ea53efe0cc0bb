/*
 * Checks the helpers that run a function while holding a lock: waiting, trying once, or waiting
 * until a date. The typed tests run for both Lock and RecursiveLock. HeldElsewhere keeps the lock
 * on a second thread so that attempts by the test thread meet a taken lock, and freeForOthers then
 * tells from yet another thread whether the lock is free.
 */
#include "Foundation/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Holds a lock on a thread of its own until released, so the test thread
// meets a lock that somebody else has.
template <typename L>
class HeldElsewhere {
public:
    explicit HeldElsewhere(L& lockable)
        : m_thread([this, &lockable] {
              lockable.lock();
              m_taken.release();
              m_release.acquire();
              lockable.unlock();
          })
    {
        // Waits until the new thread really has the lock, so a test never starts its attempt too
        // early.
        m_taken.acquire();
    }
    ~HeldElsewhere() { release(); }

    void release()
    {
        // After the first release the thread is no longer joinable, so the destructor can follow
        // an explicit release without signalling or joining again.
        if (!m_thread.joinable())
            return;
        m_release.release();
        m_thread.join();
    }

private:
    // Members are built in the order of declaration, so both semaphores must come before the
    // thread that uses them.
    std::binary_semaphore m_taken{0};
    std::binary_semaphore m_release{0};
    std::thread m_thread;
};

// True when a thread other than the caller can take the lock now.
template <typename L>
bool freeForOthers(L& lockable)
{
    // Needs a thread of its own because a RecursiveLock would let its present holder in again. The
    // join comes before the result is read.
    bool taken = false;
    std::thread([&] {
        taken = lockable.tryLock();
        if (taken)
            lockable.unlock();
    }).join();
    return taken;
}

template <typename L>
class LockHelpers : public testing::Test {
protected:
    L lock;
};

using Locks = testing::Types<Lock, RecursiveLock>;
TYPED_TEST_SUITE(LockHelpers, Locks);

TYPED_TEST(LockHelpers, SynchronizedExcludesOtherThreads)
{
    // Deliberately a plain int: without exclusion, increments from the two threads could be lost
    // and the sum fall short of 40000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i)
            synchronized(this->lock, [&] { ++counter; });
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_TRUE(freeForOthers(this->lock));
}

TYPED_TEST(LockHelpers, SynchronizedResultGivesTheValueAndFreesTheLock)
{
    // A unique_ptr cannot be copied, so the helper has to move the result out.
    auto value = synchronizedResult(this->lock, [] { return std::make_unique<int>(7); });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    EXPECT_TRUE(freeForOthers(this->lock));
}

TYPED_TEST(LockHelpers, TrySynchronizedRunsOnAFreeLockOnly)
{
    int runs = 0;
    EXPECT_TRUE(trySynchronized(this->lock, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(freeForOthers(this->lock));

    HeldElsewhere holder(this->lock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(trySynchronized(this->lock, [&] { ++runs; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(runs, 1);

    // A failed attempt must not have unlocked the other thread's hold.
    EXPECT_FALSE(freeForOthers(this->lock));
    holder.release();
    EXPECT_TRUE(freeForOthers(this->lock));
}

TYPED_TEST(LockHelpers, SynchronizedBeforeDateGivesUpAtTheLimit)
{
    int runs = 0;
    EXPECT_TRUE(synchronizedBeforeDate(std::chrono::system_clock::now() + 1s, this->lock, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(freeForOthers(this->lock));

    HeldElsewhere holder(this->lock);
    auto start = std::chrono::steady_clock::now();
    // The date has passed already, so the call must give up on the held lock at once.
    EXPECT_FALSE(synchronizedBeforeDate(std::chrono::system_clock::now() - 1s, this->lock, [&] { ++runs; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(synchronizedBeforeDate(std::chrono::system_clock::now() + 200ms, this->lock, [&] { ++runs; }));
    // Allows 10 ms less than the limit, as the deadline and the measurement use different clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(freeForOthers(this->lock));
}

TYPED_TEST(LockHelpers, SynchronizedBeforeDateTakesALockFreedInTime)
{
    HeldElsewhere holder(this->lock);
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        holder.release();
    });
    bool ran = false;
    EXPECT_TRUE(synchronizedBeforeDate(std::chrono::system_clock::now() + 5s, this->lock, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    // Joined before the end of the scope, as destroying a joinable thread ends the program.
    releaser.join();
    EXPECT_TRUE(freeForOthers(this->lock));
}

TEST(RecursiveLockHelpers, NestOnOneThread)
{
    RecursiveLock lock;
    int depth = 0;
    synchronized(lock, [&] {
        synchronized(lock, [&] {
            EXPECT_TRUE(trySynchronized(lock, [&] { depth = 3; }));
            // A past date does not prevent the run when the lock can be taken at once. It raises
            // depth from 3 to 4.
            EXPECT_TRUE(synchronizedBeforeDate(std::chrono::system_clock::now() - 1s, lock, [&] { ++depth; }));
        });
        // The inner levels are finished but the outer one still holds the lock, so each unlock
        // undoes only one level.
        EXPECT_FALSE(freeForOthers(lock));
    });
    EXPECT_EQ(depth, 4);
    EXPECT_TRUE(freeForOthers(lock));
}

}  // namespace
