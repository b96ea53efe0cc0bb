#pragma once

#include <memory>
#include <mutex>

// One process-wide slot for a port that a program or a test installs, read
// and replaced from any thread.
template <typename Port>
class PortSlot {
public:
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
