#pragma once

#include <QString>

#include <memory>

// What the session state asks of the shared login manager. The login
// subsystem installs it at start-up; while none is installed there is no base
// URL, and the session's own server answers.
class LoginManagerAccess {
public:
    virtual ~LoginManagerAccess() = default;

    // The host of the login manager's base URL, or the session's server when it has none.
    virtual QString getServerName() const = 0;

    static void install(std::shared_ptr<const LoginManagerAccess> access);
    static std::shared_ptr<const LoginManagerAccess> installed();
};
