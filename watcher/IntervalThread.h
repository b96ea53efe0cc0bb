#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Runs a task on a thread of its own once per interval, the first time one
// interval after the start (or after `first`), for as long as it runs. Runs never overlap and a
// period missed while one runs is not made up. A stop takes effect at once
// between runs and in the task's pauses; other work of a run is finished first.
class IntervalThread {
public:
    IntervalThread() = default;
    ~IntervalThread();
    IntervalThread(const IntervalThread&) = delete;
    IntervalThread& operator=(const IntervalThread&) = delete;

    void start(std::chrono::milliseconds interval, std::function<void()> task,
               std::optional<std::chrono::milliseconds> first = std::nullopt);
    void stop();
    // A stop that does not wait for the thread; hasEnded() tells when it has.
    void requestStop();
    bool hasEnded() const { return m_ended; }
    // For the task: waits `duration`, false at once when the thread is being stopped.
    bool pause(std::chrono::milliseconds duration);
    bool isStopping();

private:
    void run(std::chrono::milliseconds first, std::chrono::milliseconds interval, const std::function<void()>& task);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_ended{true};
    std::thread m_thread;
};
