/*
 * Holds the ports for token renewal and for the sign-in window, one slot per port type, and uses
 * them to answer a request for sign-in. A silent renewal is tried first, and the window opens only
 * if that brings no token.
 */
#include "Login/SignInPorts.h"

#include "Session/Global.h"

#include <mutex>

namespace {

template <typename Port>
struct PortSlot {
    std::mutex mutex;
    std::shared_ptr<const Port> port;

    static PortSlot& instance()
    {
        static PortSlot slot;
        return slot;
    }

    static void install(std::shared_ptr<const Port> port)
    {
        PortSlot& slot = instance();
        const std::lock_guard lock(slot.mutex);
        // The swap leaves the old port in the parameter, which outlives the lock, so its
        // destructor never runs with the mutex held.
        slot.port.swap(port);
    }

    static std::shared_ptr<const Port> installed()
    {
        PortSlot& slot = instance();
        const std::lock_guard lock(slot.mutex);
        // The copy keeps the port alive for its caller even if another is installed meanwhile.
        return slot.port;
    }
};

ModalResponse renewOrSignIn()
{
    if (const auto renewal = TokenRenewalPort::installed(); renewal && !renewal->renewAccessToken().isEmpty())
        return ModalResponse::OK;
    const auto window = SignInWindowPort::installed();
    return window ? window->showSignIn() : ModalResponse::stop;
}

}  // namespace

void TokenRenewalPort::install(std::shared_ptr<const TokenRenewalPort> port)
{
    PortSlot<TokenRenewalPort>::install(std::move(port));
}

std::shared_ptr<const TokenRenewalPort> TokenRenewalPort::installed()
{
    return PortSlot<TokenRenewalPort>::installed();
}

void SignInWindowPort::install(std::shared_ptr<const SignInWindowPort> port)
{
    PortSlot<SignInWindowPort>::install(std::move(port));
}

std::shared_ptr<const SignInWindowPort> SignInWindowPort::installed()
{
    return PortSlot<SignInWindowPort>::installed();
}

ModalResponse SignInPrompt::showLoginDialog()
{
    const ModalResponse response = renewOrSignIn();
    // Read again after either way of signing in, and also when the answer was stop.
    Global::GetUserCredentials();
    return response;
}
