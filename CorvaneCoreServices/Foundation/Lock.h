#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

// Mutual exclusion between the threads of one process. The helpers hold the
// lock exactly while the critical section runs, on the caller's thread; they
// keep no state, so the caller chooses the lock. A critical section that takes
// the same `Lock` again deadlocks: nesting needs a `RecursiveLock`.

using LockDeadline = std::chrono::system_clock::time_point;

template <typename L>
concept Lockable = requires(L& lockable) {
    lockable.lock();
    lockable.unlock();
};

// Takes the lock only if it is free at once.
template <typename L>
concept TryLockable = Lockable<L> && requires(L& lockable) {
    { lockable.tryLock() } -> std::convertible_to<bool>;
};

// Waits for the lock until a deadline.
template <typename L>
concept BeforeDateLockable = Lockable<L> && requires(L& lockable, LockDeadline limit) {
    { lockable.lockBefore(limit) } -> std::convertible_to<bool>;
};

namespace LockDetail {

template <typename Mutex>
class TimedLock {
public:
    TimedLock() = default;
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    // A deadline already past still takes a free lock, as a plain try would.
    bool lockBefore(LockDeadline limit) { return m_mutex.try_lock_until(limit); }

private:
    Mutex m_mutex;
};

}  // namespace LockDetail

// Taken once at a time; the thread that holds it must not take it again.
class Lock : public LockDetail::TimedLock<std::timed_mutex> {};
// May be taken again by the thread that holds it; freed after as many unlocks.
class RecursiveLock : public LockDetail::TimedLock<std::recursive_timed_mutex> {};

template <Lockable L, std::invocable F>
void synchronized(L& lockable, F&& criticalSection)
{
    std::lock_guard<L> guard(lockable);
    std::invoke(std::forward<F>(criticalSection));
}

template <Lockable L, std::invocable F>
std::invoke_result_t<F> synchronizedResult(L& lockable, F&& criticalSection)
{
    std::lock_guard<L> guard(lockable);
    return std::invoke(std::forward<F>(criticalSection));
}

// Runs the critical section only when the lock is free at once; tells whether it ran.
template <TryLockable L, std::invocable F>
bool trySynchronized(L& lockable, F&& criticalSection)
{
    if (!lockable.tryLock())
        return false;
    std::lock_guard<L> guard(lockable, std::adopt_lock);
    std::invoke(std::forward<F>(criticalSection));
    return true;
}

// Runs the critical section when the lock is taken before `limit`; tells whether it ran.
template <BeforeDateLockable L, std::invocable F>
bool synchronizedBeforeDate(LockDeadline limit, L& lockable, F&& criticalSection)
{
    if (!lockable.lockBefore(limit))
        return false;
    std::lock_guard<L> guard(lockable, std::adopt_lock);
    std::invoke(std::forward<F>(criticalSection));
    return true;
}
