/*
 * Connects the session code to implementations supplied from elsewhere, through one slot per
 * interface type. An install moves its shared pointer into the slot, and the matching installed
 * asks that same slot, so callers test the result for null before using it. The lookups for the
 * credentials and the failed-files count make that test themselves and answer with empty texts or
 * zero. The clock differs: it falls back to a steady one, so it can be used without an install.
 */
#include "Foundation/DesktopSessionValues.h"
#include "Platform/PortSlot.h"
#include "Session/BadgePorts.h"
#include "Session/FileSizeDescriber.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"

#include <thread>

// The type argument, const included, must stay the same as in installed(): without the const it
// would name another instantiation of portSlot, and the two calls would no longer meet.
void SharedCredentialsReader::install(std::shared_ptr<const SharedCredentialsReader> reader)
{
    portSlot<const SharedCredentialsReader>().install(std::move(reader));
}

std::shared_ptr<const SharedCredentialsReader> SharedCredentialsReader::installed()
{
    return portSlot<const SharedCredentialsReader>().installed();
}

SharedCredentials SharedCredentialsReader::read()
{
    // One lookup serves both the test and the call, and the local pointer keeps this reader alive
    // until its answer is complete, even if another is installed meanwhile.
    const auto reader = installed();
    return reader ? reader->GetUserCredentials2() : SharedCredentials{};
}

void LoginManagerAccess::install(std::shared_ptr<const LoginManagerAccess> access)
{
    portSlot<const LoginManagerAccess>().install(std::move(access));
}

std::shared_ptr<const LoginManagerAccess> LoginManagerAccess::installed()
{
    return portSlot<const LoginManagerAccess>().installed();
}

void SharedCredentialsPublisher::install(std::shared_ptr<const SharedCredentialsPublisher> publisher)
{
    portSlot<const SharedCredentialsPublisher>().install(std::move(publisher));
}

std::shared_ptr<const SharedCredentialsPublisher> SharedCredentialsPublisher::installed()
{
    return portSlot<const SharedCredentialsPublisher>().installed();
}

void DownloadDirectoryPublisher::install(std::shared_ptr<const DownloadDirectoryPublisher> publisher)
{
    portSlot<const DownloadDirectoryPublisher>().install(std::move(publisher));
}

std::shared_ptr<const DownloadDirectoryPublisher> DownloadDirectoryPublisher::installed()
{
    return portSlot<const DownloadDirectoryPublisher>().installed();
}

void FailedFilesCounter::install(std::shared_ptr<const FailedFilesCounter> counter)
{
    portSlot<const FailedFilesCounter>().install(std::move(counter));
}

std::shared_ptr<const FailedFilesCounter> FailedFilesCounter::installed()
{
    return portSlot<const FailedFilesCounter>().installed();
}

// Zero has two meanings, no failed files or no counter installed; a caller that must tell them
// apart has to ask installed() itself.
std::int64_t FailedFilesCounter::currentCount()
{
    const auto counter = installed();
    return counter ? counter->fetchFailedFilesCount() : 0;
}

void AgentBadgeNotifier::install(std::shared_ptr<const AgentBadgeNotifier> notifier)
{
    portSlot<const AgentBadgeNotifier>().install(std::move(notifier));
}

std::shared_ptr<const AgentBadgeNotifier> AgentBadgeNotifier::installed()
{
    return portSlot<const AgentBadgeNotifier>().installed();
}

void BadgeDisplay::install(std::shared_ptr<const BadgeDisplay> display)
{
    portSlot<const BadgeDisplay>().install(std::move(display));
}

std::shared_ptr<const BadgeDisplay> BadgeDisplay::installed()
{
    return portSlot<const BadgeDisplay>().installed();
}

void FileSizeDescriber::install(std::shared_ptr<const FileSizeDescriber> describer)
{
    portSlot<const FileSizeDescriber>().install(std::move(describer));
}

std::shared_ptr<const FileSizeDescriber> FileSizeDescriber::installed()
{
    return portSlot<const FileSizeDescriber>().installed();
}

void SignInRecords::install(std::shared_ptr<const SignInRecords> port)
{
    portSlot<const SignInRecords>().install(std::move(port));
}

std::shared_ptr<const SignInRecords> SignInRecords::installed()
{
    return portSlot<const SignInRecords>().installed();
}

void SignInWindows::install(std::shared_ptr<const SignInWindows> port)
{
    portSlot<const SignInWindows>().install(std::move(port));
}

std::shared_ptr<const SignInWindows> SignInWindows::installed()
{
    return portSlot<const SignInWindows>().installed();
}

void AccessTokenRenewer::install(std::shared_ptr<const AccessTokenRenewer> port)
{
    portSlot<const AccessTokenRenewer>().install(std::move(port));
}

std::shared_ptr<const AccessTokenRenewer> AccessTokenRenewer::installed()
{
    return portSlot<const AccessTokenRenewer>().installed();
}

namespace {

// Steady time does not jump when the system's clock is set, so a deadline made from now() plus a
// wait keeps its length.
class SteadyClock : public SignInClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    // Returns at once for a moment already past. Because the moment is absolute, a loop's own work
    // does not lengthen its rhythm: rounds due at 1 s and 2 s stay there even if each works for
    // 200 ms.
    void sleepUntil(TimePoint moment) const override { std::this_thread::sleep_until(moment); }
};

}  // namespace

void SignInClock::install(std::shared_ptr<const SignInClock> clock)
{
    portSlot<const SignInClock>().install(std::move(clock));
}

std::shared_ptr<const SignInClock> SignInClock::installed()
{
    // Asked anew on each call, so a clock installed later serves the next caller, while one who
    // kept the earlier pointer goes on with the earlier clock.
    if (auto clock = portSlot<const SignInClock>().installed())
        return clock;
    // Made once, by the first call that finds no installed clock; the language makes this
    // initialisation thread-safe.
    static const auto steady = std::make_shared<const SteadyClock>();
    return steady;
}

void DesktopSessionValues::install(std::shared_ptr<const DesktopSessionValues> values)
{
    // Unlike the other ports, this one is installed while a namespace-scope constant is
    // initialised, so the call must not rely on statics of other source files being constructed
    // already.
    portSlot<const DesktopSessionValues>().installFromStart(std::move(values));
}

std::shared_ptr<const DesktopSessionValues> DesktopSessionValues::installed()
{
    return portSlot<const DesktopSessionValues>().installed();
}
