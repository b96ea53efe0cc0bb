/*
 * Runs posted jobs one after another on a single detached thread, which start() or the first
 * post() launches and which then waits on a mutex-guarded queue.
 */
#include "Platform/HandlerCourier.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    [[noreturn]] void serve()
    {
        for (;;) {
            std::unique_lock lock(mutex);
            posted.wait(lock, [this] { return !jobs.empty(); });
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs unlocked, so it may itself post more jobs without a deadlock; a job
            // that blocks holds up those behind it.
            lock.unlock();
            job();
        }
    }
};

// Never destroyed: its thread may still wait on it while the process exits.
Queue& queue()
{
    static Queue* const instance = new Queue;
    return *instance;
}

// Called with the queue's mutex held.
bool ensureRunning(Queue& q)
{
    if (q.running)
        return true;
    try {
        std::thread([&q] { q.serve(); }).detach();
    } catch (const std::system_error&) {
        // The flag stays false, so a later start() or post() tries again.
        return false;
    }
    q.running = true;
    return true;
}

}  // namespace

bool HandlerCourier::start()
{
    Queue& q = queue();
    std::lock_guard guard(q.mutex);
    return ensureRunning(q);
}

bool HandlerCourier::post(std::function<void()> job)
{
    Queue& q = queue();
    {
        std::lock_guard guard(q.mutex);
        // Checked before queuing, so a refused job cannot run later.
        if (!ensureRunning(q))
            return false;
        q.jobs.push_back(std::move(job));
    }
    q.posted.notify_one();
    return true;
}
