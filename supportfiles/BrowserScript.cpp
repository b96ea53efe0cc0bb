#include "InstalledScripts.h"

#include "Platform/BrowserLauncher.h"

#include <QUrl>

namespace InstalledScripts {

// "open" URL; "reload" URL server; "closeTab" URL server.
int webBrowser(const QString& script, const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("open") && arguments.size() == 2) {
        const QUrl url(arguments[1]);
        if (!BrowserLauncher::isWebAddress(url))
            return fail(Failed, script + ": only http and https addresses are opened");
        if (!BrowserLauncher::open(url))
            return fail(Failed, script + ": the browser " + BrowserLauncher::browserProgram() + " could not be started");
        return Succeeded;
    }
    // No browser lets another program reach its tabs, so there is nothing to reload or close.
    if ((verb == QLatin1String("reload") || verb == QLatin1String("closeTab")) && arguments.size() == 3)
        return Succeeded;
    return fail(WrongArguments, script + ": expected open URL, reload URL server or closeTab URL server");
}

}  // namespace InstalledScripts
