/*
 * Runs a task on one thread whose waits, pauses and stop share one mutex, condition variable and
 * flag. run() alternates waiting and working, requestStop() wakes a wait, and stop() also joins.
 */
#include "IntervalThread.h"

IntervalThread::~IntervalThread() { stop(); }

void IntervalThread::start(std::chrono::milliseconds interval, std::function<void()> task,
                           std::optional<std::chrono::milliseconds> first)
{
    // Assigning to a std::thread that is still joinable would terminate the process.
    stop();
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
    m_ended = false;
    m_thread = std::thread([this, first = first.value_or(interval), interval, task = std::move(task)] {
        run(first, interval, task);
    });
}

void IntervalThread::requestStop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void IntervalThread::stop()
{
    requestStop();
    // The task must not call stop() itself, since a thread cannot join itself; requestStop() is
    // for that.
    if (m_thread.joinable())
        m_thread.join();
}

void IntervalThread::run(std::chrono::milliseconds first, std::chrono::milliseconds interval,
                         const std::function<void()>& task)
{
    std::unique_lock lock(m_mutex);
    for (std::chrono::milliseconds wait = first; !m_wake.wait_for(lock, wait, [this] { return m_stopping; });
         wait = interval) {
        // Released during the task, because pause(), isStopping() and requestStop() take the same
        // mutex.
        lock.unlock();
        task();
        lock.lock();
    }
    m_ended = true;
}

bool IntervalThread::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

bool IntervalThread::isStopping()
{
    const std::lock_guard lock(m_mutex);
    return m_stopping;
}
