/*
 * Checks an address, chooses the program for it and starts that program detached, with the address
 * as its one argument.
 */
#include "Platform/BrowserLauncher.h"

#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"

bool BrowserLauncher::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

QString BrowserLauncher::browserProgram()
{
    const QString configured = qEnvironmentVariable("CORVANE_BROWSER");
    return configured.isEmpty() ? QStringLiteral("xdg-open") : configured;
}

bool BrowserLauncher::open(const QUrl& url, const QString& bundleIdentifier)
{
    if (!isWebAddress(url))
        return false;
    QString program = browserProgram();
    if (!bundleIdentifier.isEmpty()) {
        // A named program that is not installed ends in false; there is no fallback to the
        // browser.
        if (!InstalledPrograms::isInstalled(bundleIdentifier))
            return false;
        program = InstalledPrograms::executablePath(bundleIdentifier);
    }
    // Fully encoded, so a space in the path reaches the program as %20.
    return ProcessRunner::startDetached(program, {url.toString(QUrl::FullyEncoded)}).has_value();
}
