#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs a task on a thread of its own once per interval, the first time one
// interval after the start, for as long as it runs. A stop takes effect at
// once between runs; a run under way is finished first.
class ConfigurationScheduler {
public:
    ConfigurationScheduler() = default;
    ~ConfigurationScheduler();
    ConfigurationScheduler(const ConfigurationScheduler&) = delete;
    ConfigurationScheduler& operator=(const ConfigurationScheduler&) = delete;

    void start(std::chrono::milliseconds interval, std::function<void()> task);
    void stop();

private:
    void run(std::chrono::milliseconds interval, const std::function<void()>& task);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
