#include "Login/LoginManager.h"

#include "Foundation/Constants.h"
#include "Messaging/NotificationController.h"
#include "Platform/LoopbackRedirectListener.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"
#include "Session/SignInPorts.h"

#include <cmath>

// A browser sign-in whose callback address is http on the loopback interface
// (RFC 8252, 7.3) comes back to the program that started it, which listens
// there while the sign-in is pending: no other program is given the address.
// A program that bound the port first gets the code without its verifier,
// which no server exchanges.

namespace {

const QString kTag = QStringLiteral("LM");

// One browser sign-in of the process is pending at a time: a new one ends the
// listener of the one before, which gives its port free.
std::mutex g_listenerMutex;
std::unique_ptr<LoopbackRedirectListener> g_listener;

void replaceListener(std::unique_ptr<LoopbackRedirectListener> listener)
{
    std::unique_ptr<LoopbackRedirectListener> old;
    {
        const std::lock_guard lock(g_listenerMutex);
        old = std::exchange(g_listener, std::move(listener));
    }
    // `old` ends here, outside the lock, waiting for its thread.
}

std::chrono::milliseconds loginTimeout()
{
    const double seconds = Global::Config().LoginTimeOutInterval();
    return std::chrono::milliseconds(std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0);
}

QString page(const QString& text)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
           Constants::CorvaneTitle().toHtmlEscaped() + QStringLiteral("</title></head><body><p>") +
           text.toHtmlEscaped() + QStringLiteral("</p></body></html>\n");
}

// The browser's return to the loopback address: taken by the login manager's
// checks (the address, a pending sign-in, its state, once) as the agent takes
// one of the callback scheme. A return that is not taken while the sign-in is
// still pending leaves the listener waiting for the right one.
LoopbackRedirectListener::Answer answerCallback(LoginManager& manager, const QUrl& callbackURL)
{
    const bool pending = NotificationController::getAuthoriizationInfo() == 0;
    const bool signedIn = manager.takeBrowserCallback(callbackURL);
    const bool taken = signedIn || (pending && NotificationController::getAuthoriizationInfo() != 0);
    if (taken) {
        NotificationCenter::defaultCenter().post(LoginManager::browserSignInEndedNotification,
                                                 {{QStringLiteral("signedIn"), signedIn}});
        return {true, 200,
                page(signedIn ? QStringLiteral("You are signed in. You may close this window.")
                              : QStringLiteral("The sign-in did not complete. You may close this window."))};
    }
    if (!pending)
        return {true, 400, page(QStringLiteral("No sign-in waits for this answer."))};
    return {false, 400, page(QStringLiteral("This answer does not belong to the sign-in under way."))};
}

}  // namespace

QString LoginManager::beginBrowserSignIn()
{
    const QUrl redirect(redirect_uri());
    replaceListener(nullptr);
    // Without browser sign-in the loopback address is the embedded window's,
    // which catches the redirect inside its web view.
    if (Global::isChromeBrowserAuthenticationEnabled() && LoopbackRedirectListener::isLoopbackAddress(redirect)) {
        const std::shared_ptr<LoginManager> self = shared_from_this();
        LoopbackRedirectListener::Started started = LoopbackRedirectListener::listen(
            redirect, [self](const QUrl& callbackURL) { return answerCallback(*self, callbackURL); }, loginTimeout());
        if (!started.listener) {
            CORVANE_LOG(QStringLiteral("Cannot listen for the return of the browser at ") + redirect.toString() +
                            QStringLiteral(": ") + started.failure,
                        LogLevel::Warning, kTag);
            return started.failure;
        }
        CORVANE_LOG(QStringLiteral("Listening for the return of the browser at ") + redirect.toString(), LogLevel::Info,
                    kTag);
        replaceListener(std::move(started.listener));
    }
    NotificationController::setAuthorizationInfo(0, SignInRecords::authorizationKey);
    NotificationController::setAuthorizationInfo(getCodeVerifier(), NotificationController::verifierKey);
    NotificationController::setAuthorizationInfo(ProgramIdentity::bundleIdentifier(),
                                                 NotificationController::appIDKey);
    NotificationController::setAuthorizationInfo(getSignInState(), NotificationController::stateKey);
    return {};
}
