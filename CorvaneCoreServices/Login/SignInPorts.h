#pragma once

#include <QString>

#include <memory>

// The answers of the sign-in windows' modal runs.
enum class ModalResponse : long long { OK = 1, cancel = 0, stop = -1000, abort = -1001 };

// Renews the access token from the refresh token. The token grants install it
// at start-up; while none is installed no token is renewed.
class TokenRenewalPort {
public:
    virtual ~TokenRenewalPort() = default;

    // The new access token, already stored in the session and handed over; the
    // empty text when the renewal failed.
    virtual QString renewAccessToken() const = 0;

    static void install(std::shared_ptr<const TokenRenewalPort> port);
    static std::shared_ptr<const TokenRenewalPort> installed();
};

// Brings up the sign-in window the program uses and waits for its end. The
// user interface installs it; while none is installed no window can open and
// the answer is stop.
class SignInWindowPort {
public:
    virtual ~SignInWindowPort() = default;

    // A successful sign-in leaves its token in the shared credentials.
    virtual ModalResponse showSignIn() const = 0;

    static void install(std::shared_ptr<const SignInWindowPort> port);
    static std::shared_ptr<const SignInWindowPort> installed();
};

namespace SignInPrompt {

// Gets a new session for a program whose token is missing or refused: first a
// renewal, which needs no window and answers OK when it gave a token, else the
// sign-in window. Reloads the session from the shared credentials afterwards.
ModalResponse showLoginDialog();

}  // namespace SignInPrompt
