#pragma once

#include <functional>
#include <memory>
#include <mutex>

// Every port slot of the process, so that all of them can be put back at once.
class PortSlots {
public:
    // Puts every slot back as a new process has it: the port installed from
    // the start where there is one, none elsewhere. A test program that runs
    // many cases in one process calls it before each case; the programs never do.
    static void putBackAll();

private:
    template <typename Port>
    friend class PortSlot;
    static void enroll(std::function<void()> putBack);
};

// One process-wide slot for a port that a program or a test installs, read
// and replaced from any thread.
template <typename Port>
class PortSlot {
public:
    PortSlot()
    {
        PortSlots::enroll([this] { install(startPort()); });
    }
    PortSlot(const PortSlot&) = delete;
    PortSlot& operator=(const PortSlot&) = delete;

    void install(std::shared_ptr<Port> port)
    {
        {
            const std::lock_guard lock(m_mutex);
            std::swap(m_port, port);
        }
        // The port replaced ends here, outside the lock: it may ask for a slot, this one too.
    }

    // Installs the port the slot holds from the program's start on, for a
    // port installed as the library loads; putting the slots back keeps it.
    void installFromStart(std::shared_ptr<Port> port)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_start = port;
        }
        install(std::move(port));
    }

    std::shared_ptr<Port> installed()
    {
        const std::lock_guard lock(m_mutex);
        return m_port;
    }

private:
    std::shared_ptr<Port> startPort()
    {
        const std::lock_guard lock(m_mutex);
        return m_start;
    }

    std::mutex m_mutex;
    std::shared_ptr<Port> m_port;
    std::shared_ptr<Port> m_start;
};

// The slot of one port type; only the port's own source file asks for it.
template <typename Port>
PortSlot<Port>& portSlot()
{
    static PortSlot<Port> instance;
    return instance;
}
