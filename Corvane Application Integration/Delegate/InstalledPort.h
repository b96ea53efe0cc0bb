#pragma once

#include <memory>
#include <mutex>

// One process-wide installation of a port: the product's own unless another
// was installed; installing none puts the product's back.
template <typename Port>
class InstalledPort {
public:
    static std::shared_ptr<Port> get()
    {
        static const auto product = std::make_shared<Port>();
        const std::lock_guard lock(mutex());
        return current() ? current() : product;
    }
    static void set(std::shared_ptr<Port> port)
    {
        const std::lock_guard lock(mutex());
        current() = std::move(port);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Port>& current()
    {
        static std::shared_ptr<Port> port;
        return port;
    }
};
