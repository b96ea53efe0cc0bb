#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Every port slot of the process, so that all of them can be emptied at once.
class PortSlots {
public:
    // Takes every installed port out of its slot, as a new process starts
    // with none. A test program that runs many cases in one process calls it
    // before each case; the programs never do.
    static void uninstallAll();

private:
    template <typename Port>
    friend class PortSlot;
    static void enroll(std::function<void()> uninstall);
};

// One process-wide slot for a port that a program or a test installs, read
// and replaced from any thread.
template <typename Port>
class PortSlot {
public:
    PortSlot()
    {
        PortSlots::enroll([this] { install(nullptr); });
    }
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;

    void install(std::shared_ptr<Port> port)
    {
        const std::lock_guard lock(m_mutex);
        m_port = std::move(port);
    }

    std::shared_ptr<Port> installed()
    {
        const std::lock_guard lock(m_mutex);
        return m_port;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Port> m_port;
};

// The slot of one port type; only the port's own source file asks for it.
template <typename Port>
PortSlot<Port>& portSlot()
{
    static PortSlot<Port> instance;
    return instance;
}
