#include "Session/BadgePorts.h"
#include "Session/FileSizeDescriber.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"

#include <mutex>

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
