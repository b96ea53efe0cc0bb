/*
 * Runs a sign-in window on request and hands its outcome back as a plain value. The common login
 * window is reached through WebViews, loaded at the call, while the other two are made here on the
 * stack and are gone once the call returns.
 */
#include "UI/QtSignInWindows.h"

#include "Login/LoginManager.h"
#include "UI/NTLMLoginView.h"
#include "UI/WebLoginViewController.h"
#include "UI/WebViews.h"

std::optional<long long> QtSignInWindows::runCommonLoginWindow() const
{
    const std::shared_ptr<const WebViews> views = WebViews::load();
    // Without the web views the answer is empty, which differs from the number of a window that
    // did run.
    return views ? views->runCommonLoginWindow() : std::nullopt;
}

std::optional<long long> QtSignInWindows::runWebLoginWindow() const
{
    WebLoginViewController window(LoginManager::shared());
    return window.runModally();
}

std::optional<NTLMWindowAnswer> QtSignInWindows::runNTLMLoginWindow(const QString& host, const QString& port) const
{
    NTLMLoginView sheet;
    sheet.setHost(host);
    sheet.setPort(port);
    const long long response = sheet.runModally();
    return NTLMWindowAnswer{response, sheet.Action() == NTLMAction::LogIn, sheet.UserName(), sheet.Password()};
}

void QtSignInWindows::install() { SignInWindows::install(std::make_shared<QtSignInWindows>()); }
