#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// The records through which a sign-in is handed between the programs: the
// app group's "Authorization" and "UserActionWatcherAuthorization" keys, the
// login-window state and the agent's notice. Inter-app messaging installs it
// at start-up; while none is installed no hand-over can start and every answer
// reads as missing.
class SignInRecords {
public:
    static inline const QString authorizationKey = QStringLiteral("Authorization");
    static inline const QString userActionWatcherAuthorizationKey = QStringLiteral("UserActionWatcherAuthorization");

    virtual ~SignInRecords() = default;

    virtual void removeAuthorizationInfo() const = 0;
    virtual void setAuthorizationInfo(std::int32_t value, const QString& key) const = 0;
    // -1 when the key is missing or holds no integer.
    virtual std::int32_t getAuthoriizationInfo() const = 0;
    virtual std::int32_t getUserActionWatcherAuthorizationInfo() const = 0;
    // True when "Authorization" holds the failure value -1 itself, not merely
    // reads as -1 for want of a key. Records that cannot tell the two apart
    // answer false, so that only a grant or the time-out ends a browser wait.
    virtual bool isAuthorizationDenied() const { return false; }
    virtual bool notifyAgentforLoginView(const QString& bundleID) const = 0;
    virtual bool setloginWindowState(const QString& login) const = 0;
    virtual bool getloginWindowState() const = 0;

    static void install(std::shared_ptr<const SignInRecords> records);
    static std::shared_ptr<const SignInRecords> installed();
};

// What the network-login window reports once its modal session has ended.
struct NTLMWindowAnswer {
    long long response = 0;
    bool logIn = false;
    QString userName;
    QString password;
};

// The sign-in windows of this process, each run application-modal on the main
// thread. Each answers the response with which its modal session ended (1 on
// success, -1000 after cancel or close), or none when the window could not be
// made. The user-interface library installs them; while none is installed no
// window can be made.
class SignInWindows {
public:
    virtual ~SignInWindows() = default;

    // The embedded web sign-in.
    virtual std::optional<long long> runCommonLoginWindow() const = 0;
    // The window that starts the sign-in in the browser; 1 once it has been started.
    virtual std::optional<long long> runWebLoginWindow() const = 0;
    virtual std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString& host, const QString& port) const = 0;

    static void install(std::shared_ptr<const SignInWindows> windows);
    static std::shared_ptr<const SignInWindows> installed();
};

// The answer of the refresh-token grant. Only a refusal by the server makes
// the stored tokens worthless; an unreachable server leaves them as they are.
struct AccessTokenRenewal {
    enum class Outcome { Renewed, Rejected, Unreachable };
    Outcome outcome = Outcome::Unreachable;
    QString accessToken;
};

// Renews the access token with the session's refresh token. The login
// subsystem installs it; while none is installed no renewal can be made.
class AccessTokenRenewer {
public:
    virtual ~AccessTokenRenewer() = default;

    virtual AccessTokenRenewal renewAccessToken() const = 0;

    static void install(std::shared_ptr<const AccessTokenRenewer> renewer);
    static std::shared_ptr<const AccessTokenRenewer> installed();
};

// The time of the sign-in waits, so that tests can run minutes of waiting at once.
class SignInClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SignInClock() = default;

    virtual TimePoint now() const = 0;
    virtual void sleepUntil(TimePoint moment) const = 0;

    // The steady clock of the process unless another has been installed.
    static void install(std::shared_ptr<const SignInClock> clock);
    static std::shared_ptr<const SignInClock> installed();
};
