#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// Whether this program may drive another application by automation events.
// The desktop consent of other systems does not exist on Linux: nothing can
// refuse, so the product's consent answers "allowed" always. Tests install
// another answer to reach the refusal roads.
class AutomationConsent {
public:
    static constexpr std::int32_t Allowed = 0;
    static constexpr std::int32_t EventNotPermitted = -1743;
    static constexpr std::int32_t EventWouldRequireUserConsent = -1744;
    static constexpr std::int32_t ProcessNotFound = -600;

    virtual ~AutomationConsent() = default;

    // The status for the application with the bundle identifier: Allowed or
    // one of the codes above. `askUserIfNeeded` lets the consent ask the user.
    virtual std::int32_t determinePermissionToAutomateTarget(const QString& bundleIdentifier,
                                                             bool askUserIfNeeded) const;

    // The product's consent unless another was installed; none puts it back.
    static std::shared_ptr<AutomationConsent> installed();
    static void install(std::shared_ptr<AutomationConsent> consent);
};
