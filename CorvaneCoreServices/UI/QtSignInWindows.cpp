#include "UI/QtSignInWindows.h"

#include "Login/LoginManager.h"
#include "UI/CommonLoginViewController.h"
#include "UI/NTLMLoginView.h"
#include "UI/WebLoginViewController.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

namespace {

// The caller goes on only once the closed window has been taken off the screen.
template <typename Window>
long long runModally(Window& window)
{
    window.setModalWindow(true);
    const int response = window.exec();
    window.close();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return response;
}

}  // namespace

std::optional<long long> QtSignInWindows::runCommonLoginWindow() const
{
    CommonLoginViewController window(LoginManager::shared());
    return runModally(window);
}

std::optional<long long> QtSignInWindows::runWebLoginWindow() const
{
    WebLoginViewController window(LoginManager::shared());
    return runModally(window);
}

std::optional<NTLMWindowAnswer> QtSignInWindows::runNTLMLoginWindow(const QString& host, const QString& port) const
{
    NTLMLoginView sheet;
    sheet.setHost(host);
    sheet.setPort(port);
    const long long response = runModally(sheet);
    return NTLMWindowAnswer{response, sheet.Action() == NTLMAction::LogIn, sheet.UserName(), sheet.Password()};
}

void QtSignInWindows::install() { SignInWindows::install(std::make_shared<QtSignInWindows>()); }
