#include "Foundation/DesktopSessionValues.h"
#include "Session/BadgePorts.h"
#include "Session/FileSizeDescriber.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"

#include <mutex>
#include <thread>

namespace {

// One process-wide slot per port, read and replaced from any thread.
template <typename Port>
class Slot {
public:
    void install(std::shared_ptr<const Port> port)
    {
        const std::lock_guard lock(m_mutex);
        m_port = std::move(port);
    }

    std::shared_ptr<const Port> installed()
    {
        const std::lock_guard lock(m_mutex);
        return m_port;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const Port> m_port;
};

template <typename Port>
Slot<Port>& slot()
{
    static Slot<Port> instance;
    return instance;
}

}  // namespace

void SharedCredentialsReader::install(std::shared_ptr<const SharedCredentialsReader> reader)
{
    slot<SharedCredentialsReader>().install(std::move(reader));
}

std::shared_ptr<const SharedCredentialsReader> SharedCredentialsReader::installed()
{
    return slot<SharedCredentialsReader>().installed();
}

void LoginManagerAccess::install(std::shared_ptr<const LoginManagerAccess> access)
{
    slot<LoginManagerAccess>().install(std::move(access));
}

std::shared_ptr<const LoginManagerAccess> LoginManagerAccess::installed()
{
    return slot<LoginManagerAccess>().installed();
}

void SharedCredentialsPublisher::install(std::shared_ptr<const SharedCredentialsPublisher> publisher)
{
    slot<SharedCredentialsPublisher>().install(std::move(publisher));
}

std::shared_ptr<const SharedCredentialsPublisher> SharedCredentialsPublisher::installed()
{
    return slot<SharedCredentialsPublisher>().installed();
}

void DownloadDirectoryPublisher::install(std::shared_ptr<const DownloadDirectoryPublisher> publisher)
{
    slot<DownloadDirectoryPublisher>().install(std::move(publisher));
}

std::shared_ptr<const DownloadDirectoryPublisher> DownloadDirectoryPublisher::installed()
{
    return slot<DownloadDirectoryPublisher>().installed();
}

void FailedFilesCounter::install(std::shared_ptr<const FailedFilesCounter> counter)
{
    slot<FailedFilesCounter>().install(std::move(counter));
}

std::shared_ptr<const FailedFilesCounter> FailedFilesCounter::installed()
{
    return slot<FailedFilesCounter>().installed();
}

std::int64_t FailedFilesCounter::currentCount()
{
    const auto counter = installed();
    return counter ? counter->fetchFailedFilesCount() : 0;
}

void AgentBadgeNotifier::install(std::shared_ptr<const AgentBadgeNotifier> notifier)
{
    slot<AgentBadgeNotifier>().install(std::move(notifier));
}

std::shared_ptr<const AgentBadgeNotifier> AgentBadgeNotifier::installed()
{
    return slot<AgentBadgeNotifier>().installed();
}

void FileSizeDescriber::install(std::shared_ptr<const FileSizeDescriber> describer)
{
    slot<FileSizeDescriber>().install(std::move(describer));
}

std::shared_ptr<const FileSizeDescriber> FileSizeDescriber::installed()
{
    return slot<FileSizeDescriber>().installed();
}

void SignInRecords::install(std::shared_ptr<const SignInRecords> port)
{
    slot<SignInRecords>().install(std::move(port));
}

std::shared_ptr<const SignInRecords> SignInRecords::installed()
{
    return slot<SignInRecords>().installed();
}

void SignInWindows::install(std::shared_ptr<const SignInWindows> port)
{
    slot<SignInWindows>().install(std::move(port));
}

std::shared_ptr<const SignInWindows> SignInWindows::installed()
{
    return slot<SignInWindows>().installed();
}

void AccessTokenRenewer::install(std::shared_ptr<const AccessTokenRenewer> port)
{
    slot<AccessTokenRenewer>().install(std::move(port));
}

std::shared_ptr<const AccessTokenRenewer> AccessTokenRenewer::installed()
{
    return slot<AccessTokenRenewer>().installed();
}

namespace {

class SteadyClock : public SignInClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepUntil(TimePoint moment) const override { std::this_thread::sleep_until(moment); }
};

}  // namespace

void SignInClock::install(std::shared_ptr<const SignInClock> clock)
{
    slot<SignInClock>().install(std::move(clock));
}

std::shared_ptr<const SignInClock> SignInClock::installed()
{
    if (auto clock = slot<SignInClock>().installed())
        return clock;
    static const auto steady = std::make_shared<const SteadyClock>();
    return steady;
}

void DesktopSessionValues::install(std::shared_ptr<const DesktopSessionValues> values)
{
    slot<DesktopSessionValues>().install(std::move(values));
}

std::shared_ptr<const DesktopSessionValues> DesktopSessionValues::installed()
{
    return slot<DesktopSessionValues>().installed();
}
