#include "Platform/AutomationConsent.h"

#include <mutex>

namespace {

struct Installation {
    std::mutex mutex;
    std::shared_ptr<AutomationConsent> consent;
};

Installation& installation()
{
    static Installation current;
    return current;
}

}  // namespace

std::int32_t AutomationConsent::determinePermissionToAutomateTarget(const QString&, bool) const
{
    return Allowed;
}

std::shared_ptr<AutomationConsent> AutomationConsent::installed()
{
    static const auto product = std::make_shared<AutomationConsent>();
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    return current.consent ? current.consent : product;
}

void AutomationConsent::install(std::shared_ptr<AutomationConsent> consent)
{
    Installation& current = installation();
    const std::lock_guard lock(current.mutex);
    current.consent = std::move(consent);
}
