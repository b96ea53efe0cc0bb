/*
 * Starts the Corvane web client, asks its running copies to quit, and shows session errors.
 * openCorvaneVellVC launches the installed web shell with the server address and the page path
 * from webShellPath, and opens the browser at the page built by browserPage when the shell is not
 * installed. Global holds the server address and login type that both routes draw on.
 */
#include "Session/Global.h"

#include "Foundation/AlertPresenter.h"
#include "Foundation/ExtendString.h"
#include "Platform/BrowserLauncher.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Platform/RunningPrograms.h"
#include "Session/LoginManagerAccess.h"

#include <array>

namespace {

const QString kWebShellIdentifier = QStringLiteral("com.corvane.Corvane-Vell-2");
constexpr std::array kWebShellIdentifiers{"com.electron.corvane-vell", "com.Corvane.Corvane-Vell-Helper",
                                          "com.corvane.Corvane-Vell-2"};

QString browserPage()
{
    const QString path = Global::TypeOfLogin() == LoginType::Explicit ? QStringLiteral("/login/corvanevell.html")
                                                                      : QStringLiteral("/corvane");
    return "https://" + Global::ServerURL() + path;
}

// The web shell reads the access token from the keychain itself: a command
// line is readable by every user of the machine, so the token's place in the
// launch arguments stays empty.
bool startWebShell()
{
    const QStringList arguments{QStringLiteral("Open"), Global::ServerURL(), QString(), Global::webShellPath()};
    return ProcessRunner::startDetached(InstalledPrograms::executablePath(kWebShellIdentifier), arguments)
        .has_value();
}

bool isWebShell(const QString& bundleIdentifier)
{
    // The comparison is exact and case-sensitive, so a new shell needs its identifier listed with
    // the same capitals.
    return std::any_of(kWebShellIdentifiers.begin(), kWebShellIdentifiers.end(),
                       [&](const char* identifier) { return bundleIdentifier == QLatin1String(identifier); });
}

}  // namespace

QString Global::webShellPath()
{
    const auto loginManager = LoginManagerAccess::installed();
    const bool v2 = loginManager && loginManager->API_Version() == QLatin1String("v2");
    return v2 ? QStringLiteral("/vell/web") : QStringLiteral("/corvane");
}

void Global::openCorvaneVellVC()
{
    if (InstalledPrograms::isInstalled(kWebShellIdentifier))
        startWebShell();
    else
        BrowserLauncher::open(QUrl(browserPage(), QUrl::StrictMode));
}

bool Global::quitCorvaneVellApps(bool quit)
{
    if (!quit)
        return true;
    for (const RunningProgram& program : RunningPrograms::list()) {
        if (isWebShell(program.bundleIdentifier))
            RunningPrograms::requestTermination(program);
    }
    // The result is true with or without a match, so it does not tell whether a shell was running.
    return true;
}

bool Global::KeepInDock()
{
    return true;
}

bool Global::RemoveFromDock()
{
    return true;
}

bool Global::openURLInBrowser(const QUrl& url, const QString& appId)
{
    return BrowserLauncher::open(url, appId);
}

void Global::showErrorMessage(const QString& errorDescription)
{
    AlertDescription alert;
    alert.style = AlertStyle::Critical;
    alert.messageText = QStringLiteral("Corvane Vell");
    alert.informativeText = ExtendString::trimmingFullStops(errorDescription) + " Please check your server settings and try again";
    alert.buttons = {QStringLiteral("OK")};
    alert.bringToFront = true;
    AlertPresenter::presentOnMainThread(alert);
}
