#pragma once

#include <QString>

class HelperClient;

// Starts the privileged helper with the administrator's authorization. Asking
// for it and starting the helper are one step, so nothing runs as root that
// an administrator did not allow for this start. Whether the authorization was
// given shows only afterwards: the helper answers, or the start ends without
// a word and its exit status says why.
class AdminAuthorizer {
public:
    virtual ~AdminAuthorizer() = default;

    // Starts `helper` for `client`; false, and why, when nothing could be started.
    virtual bool startAuthorized(HelperClient& client, const QString& helper, QString* error) = 0;
    // Whether the exit status of a start that ended without a word means the
    // authorization was refused or the question dismissed.
    virtual bool refused(int exitStatus) const = 0;
};

// pkexec, through the suite's polkit action for the installed helper: the
// desktop's authentication agent asks for an administrator's password.
class PkexecAuthorizer : public AdminAuthorizer {
public:
    bool startAuthorized(HelperClient& client, const QString& helper, QString* error) override;
    bool refused(int exitStatus) const override;
};
