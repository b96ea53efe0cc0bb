#include "ConfigurationScheduler.h"

ConfigurationScheduler::~ConfigurationScheduler() { stop(); }

void ConfigurationScheduler::start(std::chrono::milliseconds interval, std::function<void()> task)
{
    stop();
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
    m_thread = std::thread([this, interval, task = std::move(task)] { run(interval, task); });
}

void ConfigurationScheduler::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ConfigurationScheduler::run(std::chrono::milliseconds interval, const std::function<void()>& task)
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, interval, [this] { return m_stopping; })) {
        lock.unlock();
        task();
        lock.lock();
    }
}
