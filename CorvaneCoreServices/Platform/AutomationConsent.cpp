/*
 * Answers whether another application may be automated, through an installed consent or a default
 * that allows it.
 */
#include "Platform/AutomationConsent.h"

#include "Platform/PortSlot.h"

std::int32_t AutomationConsent::determinePermissionToAutomateTarget(const QString&, bool) const
{
    return Allowed;
}

std::shared_ptr<AutomationConsent> AutomationConsent::installed()
{
    // Made once on the first call and kept, so callers without an installed consent share one
    // object.
    static const auto product = std::make_shared<AutomationConsent>();
    const std::shared_ptr<AutomationConsent> consent = portSlot<AutomationConsent>().installed();
    return consent ? consent : product;
}

void AutomationConsent::install(std::shared_ptr<AutomationConsent> consent)
{
    portSlot<AutomationConsent>().install(std::move(consent));
}
