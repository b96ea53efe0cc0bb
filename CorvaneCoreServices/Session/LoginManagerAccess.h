#pragma once

#include <QString>

#include <memory>
#include <optional>

// What the session state asks of the shared login manager. The login
// subsystem installs it at start-up; while none is installed there is no base
// URL, and the session's own server answers.
class LoginManagerAccess {
public:
    virtual ~LoginManagerAccess() = default;

    // The host of the login manager's base URL, or the session's server when it has none.
    virtual QString getServerName() const = 0;
    // The latest REST API version the server offered ("v1" or "v2"), none before a
    // successful discovery. Asking may create the login manager, which reads the
    // session and may ask the server: never call it while loading the settings.
    virtual std::optional<QString> API_Version() const = 0;

    static void install(std::shared_ptr<const LoginManagerAccess> access);
    static std::shared_ptr<const LoginManagerAccess> installed();
};
