#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// The number of failed check-ins of the current server and user, as the local
// store keeps it. The store installs the counter; while none is installed no
// failed check-in is known and the count is 0.
class FailedFilesCounter {
public:
    virtual ~FailedFilesCounter() = default;

    virtual std::int64_t fetchFailedFilesCount() const = 0;

    static void install(std::shared_ptr<const FailedFilesCounter> counter);
    static std::shared_ptr<const FailedFilesCounter> installed();
    static std::int64_t currentCount();
};

// Asks the agent to refresh its badge of failed check-ins. Inter-app messaging
// installs it at start-up; while none is installed the agent is not asked.
class AgentBadgeNotifier {
public:
    virtual ~AgentBadgeNotifier() = default;

    virtual bool notifyAgentforRefreshingBadgeCount() const = 0;

    static void install(std::shared_ptr<const AgentBadgeNotifier> notifier);
    static std::shared_ptr<const AgentBadgeNotifier> installed();
};

// The badge the agent keeps for the failed check-ins. The desktop's notices
// have no badge of their own, so the agent installs a display that shows the
// count (its status item), and every count a notice of the agent carries goes
// there too. While none is installed a count travels on the notices alone.
class BadgeDisplay {
public:
    virtual ~BadgeDisplay() = default;

    virtual void showBadgeCount(std::int64_t count) const = 0;

    static void install(std::shared_ptr<const BadgeDisplay> display);
    static std::shared_ptr<const BadgeDisplay> installed();
};
