#pragma once

#include <QString>

#include <memory>

// What the desktop helpers read of the session state. The session installs it
// as the library loads, so the helpers answer from the session from the start.
class DesktopSessionValues {
public:
    virtual ~DesktopSessionValues() = default;

    // The "Checkout Documents In Home Directory" switch of the user's configuration.
    virtual bool checkoutDocumentsInHomeDirectory() const = 0;
    // The name under which the running program presents itself.
    virtual QString applicationName() const = 0;

    // Installed from the start: a test program that puts the process's ports
    // back between cases keeps these values.
    static void install(std::shared_ptr<const DesktopSessionValues> values);
    static std::shared_ptr<const DesktopSessionValues> installed();
};
